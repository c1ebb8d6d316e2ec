/*
 * Turns the screens reported by the system, or failing that by the toolkit, into monitor records,
 * cleans their names, resolves user selectors to indexes, and writes the JSON for the monitor
 * list. Monitors reads its source on every call and prefers the system list, using the toolkit
 * list only when the system list is empty; an index is the position in whichever list was used.
 * The shared MonitorReport keeps the last list of names and logs only when it changes.
 */
#include "display/monitors.h"

#include "display/text.h"

namespace veltrane::display {
namespace {

// An empty view passes; callers check for emptiness before relying on this.
bool all_ascii_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only A-Z are folded; other bytes, including UTF-8 bytes, compare exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// One leading '+' is accepted, so "+2" gives 2; a sign alone, "-1" or any other character gives
// nullopt.
std::optional<uint64_t> parse_index(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !all_ascii_digits(digits)) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // This rejects any digit that would carry value * 10 + d past UINT64_MAX instead of
        // wrapping.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

MonitorGeometry geometry_from(const platform::ScreenInfo& screen) {
    MonitorGeometry g;
    g.name = clean_monitor_name(screen.name);
    g.x = screen.physical.x;
    g.y = screen.physical.y;
    g.width = screen.physical.width;
    g.height = screen.physical.height;
    // A scale of zero or below is taken as 1.0.
    g.scale = screen.scale > 0 ? screen.scale : 1.0;
    g.primary = screen.primary;
    g.desktop = screen.desktop;
    return g;
}

}  // namespace

nlohmann::ordered_json to_json(const MonitorInfo& info) {
    nlohmann::ordered_json j;
    j["name"] = info.name ? nlohmann::ordered_json(*info.name) : nlohmann::ordered_json(nullptr);
    j["index"] = info.index;
    j["width"] = info.width;
    j["height"] = info.height;
    j["is_primary"] = info.is_primary;
    return j;
}

nlohmann::ordered_json to_json(const std::vector<MonitorInfo>& infos) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const MonitorInfo& info : infos) list.push_back(to_json(info));
    return list;
}

std::optional<std::string> clean_monitor_name(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const std::string_view trimmed = trim_unicode_space(*name);
    // A name that is blank after trimming, or made only of digits, counts as no name.
    if (trimmed.empty() || all_ascii_digits(trimmed)) return std::nullopt;
    static constexpr std::string_view device_prefix = "\\\\.\\display";
    if (trimmed.size() >= device_prefix.size()) {
        std::string head(trimmed.substr(0, device_prefix.size()));
        for (char& c : head) c = ascii_lower(c);
        // Names whose first characters, lowercased, equal device_prefix count as no name too.
        if (head == device_prefix) return std::nullopt;
    }
    // The original, untrimmed name is returned, not the trimmed view.
    return name;
}

std::optional<uint64_t> resolve_monitor_selector(const std::vector<MonitorInfo>& monitors,
                                                 const std::string& selector) {
    const std::string_view wanted = trim_unicode_space(selector);
    if (wanted.empty()) return std::nullopt;
    // Names are tried before the "index:" form, so a monitor whose name equals the selector wins;
    // only the selector is trimmed, not the monitor's name.
    for (const MonitorInfo& m : monitors)
        if (m.name && equal_ignoring_ascii_case(*m.name, wanted)) return m.index;
    static constexpr std::string_view prefix = "index:";
    if (wanted.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::optional<uint64_t> index = parse_index(wanted.substr(prefix.size()));
    if (!index) return std::nullopt;
    // A parsed index is returned only when a listed monitor carries it.
    for (const MonitorInfo& m : monitors)
        if (m.index == *index) return index;
    return std::nullopt;
}

std::optional<std::string> MonitorReport::note(const std::vector<MonitorGeometry>& monitors) {
    std::string joined;
    for (const MonitorGeometry& m : monitors) {
        if (!joined.empty()) joined += ", ";
        joined += m.name ? *m.name : "<unnamed>";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The comparison uses names alone, so a list with the same names in the same order but changed
    // geometry produces no line.
    if (last_ == joined) return std::nullopt;
    last_ = joined;
    return "monitor_geometries: the system reports " + std::to_string(monitors.size()) +
           " display(s) [" + joined + "]";
}

MonitorReport& process_monitor_report() {
    // One instance serves the whole process, and its mutex guards last_ across callers.
    static MonitorReport report;
    return report;
}

std::vector<MonitorGeometry> Monitors::system_geometries() {
    std::vector<MonitorGeometry> out;
    for (const platform::ScreenInfo& screen : source_.system_screens())
        out.push_back(geometry_from(screen));
    if (std::optional<std::string> line = report_.note(out); line && log_)
        log_(LogLevel::Info, *line);
    return out;
}

std::vector<MonitorInfo> Monitors::infos() {
    const std::vector<MonitorGeometry> system = system_geometries();
    std::vector<MonitorInfo> out;
    if (!system.empty()) {
        for (size_t i = 0; i < system.size(); ++i)
            out.push_back({system[i].name, i, system[i].width, system[i].height, system[i].primary});
        return out;
    }
    if (log_)
        log_(LogLevel::Warn,
             "monitor_infos: the system reported no monitors; using the toolkit's monitor list");
    const platform::MonitorSource::ToolkitScreens toolkit = source_.toolkit_screens();
    if (toolkit.error) {
        if (log_) log_(LogLevel::Warn, "monitor_infos: toolkit monitor list failed: " + *toolkit.error);
        return out;
    }
    if (log_)
        log_(LogLevel::Info, "monitor_infos: toolkit reports " +
                                 std::to_string(toolkit.screens.size()) + " monitor(s)");
    const std::optional<std::string> primary_name =
        clean_monitor_name(source_.toolkit_primary_name());
    for (size_t i = 0; i < toolkit.screens.size(); ++i) {
        const platform::ScreenInfo& s = toolkit.screens[i];
        MonitorInfo info{clean_monitor_name(s.name), i, s.physical.width, s.physical.height, false};
        // When both names are known, the primary is the one matching the toolkit's primary name;
        // otherwise the first screen is taken as primary.
        info.is_primary = (info.name && primary_name) ? *info.name == *primary_name : i == 0;
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<MonitorGeometry> Monitors::geometry(uint64_t index) {
    const std::vector<MonitorGeometry> system = system_geometries();
    if (!system.empty()) {
        // A non-empty system list decides alone: an index past its end gives nullopt, and the
        // toolkit is not consulted.
        if (index >= system.size()) return std::nullopt;
        return system[index];
    }
    const platform::MonitorSource::ToolkitScreens toolkit = source_.toolkit_screens();
    if (toolkit.error || index >= toolkit.screens.size()) return std::nullopt;
    return geometry_from(toolkit.screens[index]);
}

}  // namespace veltrane::display
