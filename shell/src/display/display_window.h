#pragma once
// What a display window is: its label, its page address, and the plan for building or re-placing
// it on a chosen monitor.
#include "display/monitors.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::display {

inline constexpr const char* kDisplayWindowTitle = "Veltrane — Display";
inline constexpr int kDisplayWindowWidth = 1280, kDisplayWindowHeight = 720;
inline constexpr int kDisplayWindowMinWidth = 640, kDisplayWindowMinHeight = 360;
inline constexpr int kBuildReplyLimitMs = 5000;
inline constexpr const char* kDefaultBackendUrl = "http://localhost:8000";
inline constexpr const char* kBuildTimeoutError = "timed out waiting for main-thread webview build";
inline constexpr const char* kCloseTimeoutError = "the display window did not close in time";

// "display-<session>-<channel>" with every character outside A-Z a-z 0-9 _ - turned into one "-".
std::string display_window_label(const std::string& session,
                                 const std::optional<std::string>& channel);

// "/display/?session=…[&channel=…][&theme=…][&bg=0]", each value percent-encoded so it cannot
// add or change parameters.
std::string display_page_url(const std::string& session, const std::optional<std::string>& channel,
                             const std::optional<std::string>& theme,
                             std::optional<bool> send_background);

// The start-up script that tells the page where the analysis service is, the URL written as a
// JavaScript string literal.
std::string backend_url_script(const std::string& backend_url);

// The arguments of `open_display_window`.
struct OpenDisplayRequest {
    std::string session;
    std::optional<std::string> channel, theme, monitor;
    std::optional<bool> fullscreen, send_background;
};

struct OpenDisplayResult {
    bool fell_back_to_window = false;
    std::optional<std::string> monitor_name;
    bool covers_control_window = false;
};
nlohmann::ordered_json to_json(const OpenDisplayResult& result);

// Outer position and size of the main window in desktop coordinates, as far as they can be read.
struct WindowFrame {
    std::optional<std::pair<int32_t, int32_t>> position;
    std::optional<std::pair<uint32_t, uint32_t>> size;
};

// Whether the centre of the main window lies on the monitor (desktop coordinates).
bool covers_control_window(const platform::ScreenRect& monitor,
                           const std::optional<WindowFrame>& main_window);

// What the GUI thread does for one request.
struct DisplayWindowPlan {
    std::string label;
    std::string page_url;
    std::string backend_url;
    // The target monitor, present when the selector resolved to a placement. Windows are moved
    // to `desktop`'s top-left corner and, when built full-screen, sized to it.
    std::optional<MonitorGeometry> monitor;
    bool fullscreen = false;
    bool decorations = true;
    bool transparent = false;
};

// What the GUI thread tells the planner; gathered there in one go.
struct DisplayEnvironment {
    std::function<std::vector<MonitorInfo>()> monitor_infos;
    std::function<std::optional<MonitorGeometry>(uint64_t)> monitor_geometry;
    std::function<std::optional<WindowFrame>()> main_window_frame;
};

struct PlannedDisplay {
    DisplayWindowPlan plan;
    OpenDisplayResult result;
    std::string info_line;
    std::optional<std::string> warning;
};

PlannedDisplay plan_display_window(const OpenDisplayRequest& request,
                                   const std::string& backend_url,
                                   const DisplayEnvironment& environment);

}  // namespace veltrane::display
