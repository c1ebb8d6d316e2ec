#pragma once
// The monitor list the pages see, the placement of one monitor, and the rule that turns a saved
// monitor choice ("Projector", "index:1") back into a list position.
#include "display/log.h"
#include "platform/monitors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::display {

// One monitor's placement. x, y, width and height are the windowing system's own pixels
// (physical); `desktop` is the same rectangle in Qt's desktop coordinates, which is where a
// window must be moved to land on this monitor (see platform/monitors.h).
struct MonitorGeometry {
    std::optional<std::string> name;  // cleaned
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    double scale = 1.0;
    bool primary = false;
    platform::ScreenRect desktop;
};

// One row of the `list_monitors` answer.
struct MonitorInfo {
    std::optional<std::string> name;
    uint64_t index = 0;
    uint32_t width = 0, height = 0;  // physical pixels
    bool is_primary = false;
};

nlohmann::ordered_json to_json(const MonitorInfo& info);
nlohmann::ordered_json to_json(const std::vector<MonitorInfo>& infos);

// A usable display name, or nothing for blank names, bare numbers and raw device names.
std::optional<std::string> clean_monitor_name(const std::optional<std::string>& name);

// A monitor name (ASCII case ignored, first match wins) or "index:N"; nothing when neither fits.
std::optional<uint64_t> resolve_monitor_selector(const std::vector<MonitorInfo>& monitors,
                                                 const std::string& selector);

// Remembers the monitor names last reported so the info line is written once per change.
class MonitorReport {
public:
    // The line to log when the names differ from the last report, else nothing.
    std::optional<std::string> note(const std::vector<MonitorGeometry>& monitors);

private:
    std::mutex mutex_;
    std::optional<std::string> last_;
};

// The one report the program keeps for its whole life.
MonitorReport& process_monitor_report();

// The monitor functions below ask the source afresh on every call (a monitor plugged in since
// shows up at once); like the source, they must run on the GUI thread.
class Monitors {
public:
    Monitors(platform::MonitorSource& source, MonitorReport& report, Log log)
        : source_(source), report_(report), log_(std::move(log)) {}

    // The system's list in its order, reported once per change.
    std::vector<MonitorGeometry> system_geometries();
    // The list for the pages; the toolkit's list when the system reports nothing.
    std::vector<MonitorInfo> infos();
    // Placement of the monitor at a list position, from the same two lists.
    std::optional<MonitorGeometry> geometry(uint64_t index);

private:
    platform::MonitorSource& source_;
    MonitorReport& report_;
    Log log_;
};

}  // namespace veltrane::display
