#include "backend/sidecar_watcher.h"

#include "backend/startup_texts.h"
#include "backend/text.h"

namespace veltrane::backend {
namespace {

std::string describe_end(const platform::ChildEvent& event) {
  const auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("none"); };
  return "exit code " + part(event.exit_code) + ", signal " + part(event.signal);
}

}  // namespace

bool mentions_port_conflict(const std::string& line) {
  const std::string lower = ascii_lower(line);
  for (const char* phrase :
       {"address already in use", "eaddrinuse", "only one usage of each socket address"}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

void SidecarWatcher::on_event(const platform::ChildEvent& event) {
  using Kind = platform::ChildEvent::Kind;
  switch (event.kind) {
    case Kind::Stdout:
      log_(LogLevel::Info, "[sidecar:stdout] " + std::string(trim_end(utf8_lossy(event.data))));
      return;
    case Kind::Stderr: {
      const std::string line(trim_end(utf8_lossy(event.data)));
      log_(LogLevel::Warn, "[sidecar:stderr] " + line);
      if (!port_conflict_ && mentions_port_conflict(line)) {
        port_conflict_ = true;
        fatal_(texts::kPortConflictTitle, texts::kPortConflictText);
      }
      return;
    }
    case Kind::Error:
      return;
    case Kind::Terminated: {
      log_(LogLevel::Error, "Sidecar terminated: " + describe_end(event));
      const long long seconds = whole_seconds(spawned_, clock_.now());
      if (seconds < 5 && !port_conflict_) {
        fatal_(texts::kEarlyExitTitle,
               texts::kEarlyExitTextStart + std::to_string(seconds) + texts::kEarlyExitTextEnd);
      }
      return;
    }
  }
}

}  // namespace veltrane::backend
