/*
 * Logs each sidecar output line after lossy UTF-8 decoding and trimming: stdout at info, stderr at
 * warn. A stderr line naming a port conflict before the service first answers healthy raises one
 * fatal error. An exit within five seconds of spawning raises another, unless a port conflict was
 * already reported.
 */
#include "backend/sidecar_watcher.h"

#include "backend/startup_texts.h"
#include "backend/text.h"

namespace veltrane::backend {
bool mentions_port_conflict(const std::string& line) {
  const std::string lower = ascii_lower(line);
  // The phrases are lowercase, so matching against the lowered line ignores case.
  for (const char* phrase :
       {"address already in use", "eaddrinuse", "only one usage of each socket address"}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

void SidecarWatcher::on_stdout(std::string_view line) {
  log_(LogLevel::Info, "[sidecar:stdout] " + std::string(trim_end(utf8_lossy(line))));
}

void SidecarWatcher::on_stderr(std::string_view raw) {
  const std::string line(trim_end(utf8_lossy(raw)));
  log_(LogLevel::Warn, "[sidecar:stderr] " + line);
  // port_conflict_ limits this to one report. A null started_ counts as not started yet.
  if (!port_conflict_ && !(started_ && started_()) && mentions_port_conflict(line)) {
    port_conflict_ = true;
    fatal_(texts::kPortConflictTitle, texts::kPortConflictText);
  }
}

void SidecarWatcher::on_terminated(std::optional<int> exit_code, std::optional<int> signal) {
  const auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("none"); };
  log_(LogLevel::Error, "Sidecar terminated: exit code " + part(exit_code) + ", signal " + part(signal));
  const long long seconds = whole_seconds(spawned_, clock_.now());
  // Skipped after a port conflict so one failure does not open two dialogs.
  if (seconds < 5 && !port_conflict_) {
    fatal_(texts::kEarlyExitTitle,
           texts::kEarlyExitTextStart + std::to_string(seconds) + texts::kEarlyExitTextEnd);
  }
}

}  // namespace veltrane::backend
