#pragma once
// The display-window and monitor commands on the running application: the bodies the program's
// command table calls (on the system's monitors, with the default timings), and the same on given
// monitor sources and timings.
#include "display/display_window.h"
#include "display/fullscreen_switch.h"
#include "framework/app.h"

#include <chrono>

namespace veltrane::display {

// ---- the bodies of the command table ----
// list_monitors, asynchronous: JSON array of {name, index, width, height, is_primary}.
Result<fw::Json> list_monitors(fw::App& app);
// open_display_window, asynchronous: {fell_back_to_window, monitor_name, covers_control_window}.
Result<fw::Json> open_display_window(fw::App& app, const OpenDisplayRequest& request);
// close_display_window and exit_display_fullscreen, asynchronous: true when a window was closed /
// restored, false when there was none.
Result<fw::Json> close_display_window(fw::App& app, const std::string& session,
                                      const std::optional<std::string>& channel);
Result<fw::Json> exit_display_fullscreen(fw::App& app, const std::string& session,
                                         const std::optional<std::string>& channel);

// ---- the same on given parts ----
struct DisplayCommandSettings {
    platform::MonitorSource& monitors;  // used on the GUI thread only
    platform::WindowStates& windows;    // used on the GUI thread only
    std::chrono::milliseconds reply_limit{kBuildReplyLimitMs};
    SwitchTimings switching{};
};

Result<fw::Json> list_monitors(fw::App& app, const DisplayCommandSettings& settings);
Result<fw::Json> open_display_window(fw::App& app, const OpenDisplayRequest& request,
                                     const DisplayCommandSettings& settings);
// Answers true once the window no longer exists; an error when it is still there after `limit`.
Result<fw::Json> close_display_window(fw::App& app, const std::string& session,
                                      const std::optional<std::string>& channel,
                                      std::chrono::milliseconds limit);
// Open and exit answer once the windowing system reports the window in the mode asked for, or an
// error text when it does not within the switch limit.
Result<fw::Json> exit_display_fullscreen(fw::App& app, const std::string& session,
                                         const std::optional<std::string>& channel,
                                         const DisplayCommandSettings& settings);

// Forwards this area's records to the application log.
void log_to_app(LogLevel level, const std::string& text);

}  // namespace veltrane::display
