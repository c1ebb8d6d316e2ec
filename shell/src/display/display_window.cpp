/*
 * Builds what a display window needs from an open request: its label, its page address, the
 * start-up script naming the backend, and a plan of monitor, mode and frame. plan_display_window
 * is the centre: it asks the environment's monitor_infos and monitor_geometry callbacks to turn
 * the request's selector into a placement, derives full-screen, decorations and transparency from
 * that, and checks whether the chosen monitor sits under the main window. It also composes the
 * info line and, when a selector did not resolve, the warning text.
 */
#include "display/display_window.h"

#include "display/text.h"

namespace veltrane::display {
namespace {

// Only ASCII letters, digits, underscore and hyphen pass, so any non-ASCII code point is replaced
// in the label.
bool is_label_char(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

std::string percent_encode(const std::string& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high and low nibble each become one hex digit, so a space (0x20) becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string yes_no(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string display_window_label(const std::string& session,
                                 const std::optional<std::string>& channel) {
    // A missing channel becomes "main", so session "a b" with no channel gives raw "display-a
    // b-main" and the label "display-a-b-main".
    const std::string raw = "display-" + session + "-" + (channel ? *channel : "main");
    std::string label;
    for (size_t pos = 0; pos < raw.size();) {
        const char32_t c = next_code_point(raw, pos);
        // Each value next_code_point returns yields exactly one character, and the cast keeps only
        // values is_label_char accepted, which are all ASCII.
        label += is_label_char(c) ? static_cast<char>(c) : '-';
    }
    return label;
}

std::string display_page_url(const std::string& session, const std::optional<std::string>& channel,
                             const std::optional<std::string>& theme,
                             std::optional<bool> send_background) {
    std::string url = "/display/?session=" + percent_encode(session);
    // An empty channel or theme is left out of the address.
    if (channel && !channel->empty()) url += "&channel=" + percent_encode(*channel);
    if (theme && !theme->empty()) url += "&theme=" + percent_encode(*theme);
    // Only an explicit false adds the parameter; nullopt and true add nothing.
    if (send_background == false) url += "&bg=0";
    return url;
}

std::string backend_url_script(const std::string& backend_url) {
    // ASCII-only JSON is a valid JavaScript string literal for any input.
    const std::string literal =
        nlohmann::json(backend_url).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return "window.__VELTRANE_BACKEND_URL__ = " + literal + ";";
}

nlohmann::ordered_json to_json(const OpenDisplayResult& result) {
    nlohmann::ordered_json j;
    j["fell_back_to_window"] = result.fell_back_to_window;
    j["monitor_name"] = result.monitor_name ? nlohmann::ordered_json(*result.monitor_name)
                                            : nlohmann::ordered_json(nullptr);
    j["covers_control_window"] = result.covers_control_window;
    return j;
}

bool covers_control_window(const platform::ScreenRect& monitor,
                           const std::optional<WindowFrame>& main_window) {
    // Without a known position, or on a monitor with zero width or height, the answer is false.
    if (!main_window || !main_window->position || monitor.width == 0 || monitor.height == 0)
        return false;
    // 64-bit values keep x plus width from overflowing. With no size known, the top-left corner is
    // the point tested; position (100, 50) with size (800, 600) tests (500, 350).
    int64_t cx = main_window->position->first, cy = main_window->position->second;
    if (main_window->size) {
        cx += main_window->size->first / 2;
        cy += main_window->size->second / 2;
    }
    return monitor.x <= cx && cx < int64_t{monitor.x} + monitor.width && monitor.y <= cy &&
           cy < int64_t{monitor.y} + monitor.height;
}

PlannedDisplay plan_display_window(const OpenDisplayRequest& request,
                                   const std::string& backend_url,
                                   const DisplayEnvironment& environment) {
    PlannedDisplay out;
    DisplayWindowPlan& plan = out.plan;
    plan.label = display_window_label(request.session, request.channel);
    plan.page_url = display_page_url(request.session, request.channel, request.theme,
                                     request.send_background);
    plan.backend_url = backend_url;

    // An empty selector counts as none, so it neither resolves nor triggers the fallback flag.
    const bool selector_given = request.monitor && !request.monitor->empty();
    std::optional<uint64_t> resolved_index;
    size_t listed = 0;
    if (selector_given) {
        const std::vector<MonitorInfo> infos = environment.monitor_infos();
        listed = infos.size();
        resolved_index = resolve_monitor_selector(infos, *request.monitor);
        // A selector can resolve to an index whose geometry is absent; the request then still
        // counts as fallen back to a window.
        if (resolved_index) plan.monitor = environment.monitor_geometry(*resolved_index);
    }
    const bool resolved = plan.monitor.has_value();
    out.result.fell_back_to_window = selector_given && !resolved;
    out.result.monitor_name = resolved ? plan.monitor->name : std::nullopt;

    // With no explicit choice, the window goes full-screen exactly when a monitor was resolved; an
    // explicit true is kept even without one.
    plan.fullscreen = request.fullscreen.value_or(resolved);
    plan.decorations = !plan.fullscreen;
    plan.transparent = request.send_background == false;
    out.result.covers_control_window =
        resolved && plan.fullscreen &&
        covers_control_window(plan.monitor->desktop, environment.main_window_frame());

    std::optional<std::string> position, size;
    if (resolved) {
        // The position comes from the desktop rectangle, while the size uses the monitor's own
        // width and height.
        position = "(" + std::to_string(plan.monitor->desktop.x) + ", " +
                   std::to_string(plan.monitor->desktop.y) + ")";
        size = "(" + std::to_string(plan.monitor->width) + ", " +
               std::to_string(plan.monitor->height) + ")";
    }
    auto some = [](const std::optional<std::string>& v) {
        return v ? "Some(" + *v + ")" : std::string("None");
    };
    out.info_line = "open_display_window '" + plan.label +
                    "': requested=" + show_optional(request.monitor) +
                    " resolved_index=" + show_optional_number(resolved_index) +
                    " monitor=" + show_optional(out.result.monitor_name) +
                    "          mode=" + (plan.fullscreen ? "project" : "window") +
                    " decorations=" + yes_no(plan.decorations) +
                    " transparent=" + yes_no(plan.transparent) + " position=" + some(position) +
                    " size=" + some(size) +
                    "          fell_back_to_window=" + yes_no(out.result.fell_back_to_window) +
                    " covers_control_window=" + yes_no(out.result.covers_control_window);
    // listed counts what monitor_infos returned, and stays 0 when no selector was given.
    if (out.result.fell_back_to_window)
        out.warning = "open_display_window '" + plan.label + "': screen target " +
                      show_optional(request.monitor) + " did not resolve against " +
                      std::to_string(listed) +
                      "              enumerated display(s) — opening as a window instead";
    return out;
}

}  // namespace veltrane::display
