#pragma once
// The display-window and monitor commands on the running application. The program's command
// table calls the bodies in app/bodies.h, which use the system's monitors and these timings.
#include "display/display_window.h"
#include "display/fullscreen_switch.h"
#include "framework/app.h"

#include <chrono>

namespace veltrane::display {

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
