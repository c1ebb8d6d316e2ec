#pragma once
// Start-up windows and failures, on the application handle: what the health loop and the sidecar
// watcher call when start-up ends one way or the other.

#include <chrono>
#include <memory>
#include <string>

#include "backend/data_reset.h"
#include "backend/log.h"
#include "framework/app.h"
#include "platform/processes.h"

namespace veltrane::backend {

// ---- the bodies the setup hook and the command table call, on the system's processes ----

// Frees port 8000, prepares the data directory, spawns the sidecar and registers SidecarChild.
Status start_backend(fw::App& app);
// Detached task: waits for runtime.json, then runs the health loop.
void discover_backend_url(fw::App& app, std::chrono::steady_clock::time_point shell_start);
// Detached task of development mode: the health loop against a given URL.
void run_dev_backend_health_check(fw::App& app, std::string url);
// dismiss_splash, asynchronous: closes the splash and shows "main"; answers null.
Result<fw::Json> dismiss_splash(fw::App& app);
// reset_app_data, synchronous: stops the service, deletes data, then exits (answers null) or
// restarts (answer dropped).
Result<fw::Json> reset_app_data(fw::App& app, bool wipe_models, bool wipe_all, bool quit);

// ---- the same on given parts ----

// Frees the service port, prepares and seeds the data directory, spawns the sidecar with the
// service's environment, registers SidecarChild and starts watching the child.
Status start_backend(fw::App& app, platform::Processes& processes);

// Quits (null) or restarts; once the pages have answered the closing event, stops the sidecar and
// the service and deletes what was asked.
Result<fw::Json> reset_app_data(fw::App& app, std::shared_ptr<platform::Processes> processes,
                                const ResetRequest& request);

// Forwards to the application log.
Log app_log();

// Logs the failure, closes the splash and shows a modal error; dismissing it exits with code 1.
// Returns at once.
void report_fatal_startup_error(fw::App& app, const std::string& title, const std::string& text);

// On the GUI thread once the service is healthy: builds "main", then closes the splash and shows it.
void on_backend_healthy(fw::App& app, const std::string& url);
void create_main_window(fw::App& app, const std::string& url);
void close_splash_and_show_main(fw::App& app);

}  // namespace veltrane::backend
