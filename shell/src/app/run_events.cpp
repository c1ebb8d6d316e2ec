// Run events, second launches and the shared helpers of the entry.
#include "app/shell.h"

namespace veltrane {

// rfind from position 0 can only match at the start, so this is a prefix test: "display-" alone
// counts, "Display-1" does not.
bool is_display_label(const std::string& label) { return label.rfind("display-", 0) == 0; }

// Escapes quotes and backslashes inside each item, so {a, b"c} gives ["a", "b\"c"] and an empty
// list gives [].
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

void on_run_event(fw::App& app, const fw::RunEvent& event) {
  switch (event.kind) {
    case fw::RunEvent::Kind::CloseRequested:
      // Display windows go with the main window.
      if (event.label != "main") return;
      for (const std::string& label : app.window_labels())
        if (is_display_label(label)) (void)app.close_window(label);
      return;
    case fw::RunEvent::Kind::ExitRequested: {
      auto sidecar = app.state<fw::SidecarChild>();
      if (!sidecar) return;
      std::unique_lock<std::mutex> lock(sidecar->mu);
      // Moves the child out of the shared state under its mutex, so it is killed at most once; a
      // failed kill is only logged.
      std::unique_ptr<fw::ChildProcess> child = std::move(sidecar->child);
      if (!child) return;
      log::info("Stopping sidecar (pid " + std::to_string(child->pid()) + ")");
      if (Status s = child->kill(); !s) log::warn("Failed to kill sidecar: " + s.error());
      return;
    }
  }
}

void on_secondary_instance(fw::App& app, const std::vector<std::string>& args, const std::string&) {
  log::info("single-instance: secondary launch with args " + debug_list(args));
  // A second launch only brings the main window forward; its arguments are logged but never acted
  // on.
  if (!app.has_window("main")) return;
  (void)app.show_window("main");
  (void)app.focus_window("main");
}

}  // namespace veltrane
