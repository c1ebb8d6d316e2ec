#pragma once
// The program's entry points into the framework: building and running the application, the setup
// hook, the run-event and second-launch callbacks, and the command table.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/invocation.h"
#include "platform/threads.h"

namespace veltrane {

namespace config {
struct AppContext;
}

// Builds and runs the application; ends the process with its exit code. `build_context` builds the
// compiled application context (the embedded one when empty; a test gives its own) on a thread of
// `threads` (the process's own when not given) with an 8 MiB stack.
int run(int argc, char** argv, std::function<config::AppContext()> build_context = nullptr,
        platform::Threads& threads = platform::process_threads());

Status setup_app(fw::App& app);
void on_run_event(fw::App& app, const fw::RunEvent& event);
void on_secondary_instance(fw::App& app, const std::vector<std::string>& args, const std::string& cwd);
// Answers false for a name that is not one of the ten commands.
bool dispatch_command(const fw::Invocation& call);

// ---- pieces of the above, for tests ----

// Where the backend comes from. Environment values as read (null: unset).
struct BackendPlan {
  bool skip_sidecar = false;
  std::string url;  // development mode only
};
BackendPlan backend_plan(const char* skip_sidecar, const char* dev_backend_url);

// "display-" followed by anything, the empty rest included; case-sensitive.
bool is_display_label(const std::string& label);

// The ten command names, in table order. Their arguments: app/command_args.h.
std::vector<std::string> command_names();

// Rust-like list form used in the log: ["a", "b"].
std::string debug_list(const std::vector<std::string>& items);

}  // namespace veltrane
