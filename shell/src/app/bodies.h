#pragma once
// The bodies the command table and the setup hook call. The command table (commands.cpp) reads and
// checks each command's arguments before any body runs; a body answers its result as JSON (null for
// none) or an error text for the page. Asynchronous bodies run on a worker thread, synchronous ones
// on the thread that delivered the call (the GUI thread).
#include <chrono>
#include <optional>
#include <string>

#include "app/command_args.h"
#include "framework/app.h"

namespace veltrane {

using fw::App;
using fw::Json;
using CommandResult = Result<Json>;

// ---- supervision and readiness (veltrane_backend) ----
// Frees port 8000, prepares the data directory, spawns the sidecar and registers SidecarChild.
Status start_backend(App& app);
// Detached task: waits for runtime.json, then runs the health loop.
void discover_backend_url(App& app, std::chrono::steady_clock::time_point shell_start);
// Detached task of development mode: the health loop against a given URL.
void run_dev_backend_health_check(App& app, std::string url);

// Asynchronous: closes the splash and shows "main"; answers null.
CommandResult dismiss_splash(App& app);
// Synchronous: stops the service, deletes data, then exits (answers null) or restarts (answer dropped).
CommandResult reset_app_data(App& app, bool wipe_models, bool wipe_all, bool quit);

// ---- monitors, display windows, virtual camera (veltrane_display, veltrane_camera) ----
// Asynchronous: JSON array of {name, index, width, height, is_primary}.
CommandResult list_monitors(App& app);

// Asynchronous: {fell_back_to_window, monitor_name, covers_control_window}.
CommandResult open_display_window(App& app, const OpenDisplayRequest& request);
// Asynchronous: true when a window was closed / restored, false when there was none.
CommandResult close_display_window(App& app, const std::string& session, const std::optional<std::string>& channel);
CommandResult exit_display_fullscreen(App& app, const std::string& session, const std::optional<std::string>& channel);
// Asynchronous: {registered, declined, message}; never an error.
CommandResult register_virtual_camera(App& app);
CommandResult unregister_virtual_camera(App& app);

// ---- system links (this folder) ----
// Synchronous: null, or "only http(s) URLs are allowed" / the start failure.
CommandResult open_external_url(App& app, const std::string& url);
// Synchronous: null, or the start failure.
CommandResult open_microphone_settings(App& app);

}  // namespace veltrane
