#pragma once
// The monitors attached to the computer, as the windowing system and the toolkit report them.
// Two coordinate spaces are involved on this platform:
// - physical: the windowing system's own pixels (the X11 root window, modes from RandR);
// - desktop: Qt's device-independent desktop coordinates, in which windows are placed. A screen
//   keeps its physical top-left corner there and its size is divided by its scale factor, so a
//   monitor at scale 1.5 and physical (1920, 0) 1280×1024 sits at desktop (1920, 0) 853×683.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::platform {

struct ScreenRect {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    bool operator==(const ScreenRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct ScreenInfo {
    std::optional<std::string> name;  // model name from EDID, else a fallback (see source)
    ScreenRect physical;              // in the windowing system's pixels
    ScreenRect desktop;               // in Qt's desktop coordinates
    double scale = 1.0;               // device pixels per desktop pixel
    bool primary = false;
};

// Monitor enumeration. Every call asks the system afresh. Implementations that wrap the GUI
// toolkit must be called on the GUI thread.
class MonitorSource {
public:
    virtual ~MonitorSource() = default;

    // Monitors with their native sizes from the windowing system, in its order. Empty when the
    // windowing system reports none or cannot be asked (then the toolkit's list is used).
    virtual std::vector<ScreenInfo> system_screens() = 0;

    // The toolkit's own monitor list; sizes there are derived from its logical sizes and so may
    // be off by a pixel at fractional scales. An error text when the list cannot be had.
    struct ToolkitScreens {
        std::vector<ScreenInfo> screens;
        std::optional<std::string> error;
    };
    virtual ToolkitScreens toolkit_screens() = 0;

    // Name of the toolkit's primary monitor (raw, not cleaned); nothing when there is none.
    virtual std::optional<std::string> toolkit_primary_name() = 0;
};

// The monitor source of this system: Qt's screens, with native sizes and positions from RandR
// when the display is an X11 server. Call it, and use what it returns, on the GUI thread only.
std::unique_ptr<MonitorSource> make_system_monitor_source();

}  // namespace veltrane::platform
