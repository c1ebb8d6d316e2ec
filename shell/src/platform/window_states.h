#pragma once
// What the windowing system itself says about a top-level window, and asking its window manager
// to switch full-screen directly. The toolkit's own idea of a window's state can be wrong for a
// while (the window manager answers late, or not at all under load); a caller that must know
// whether a switch happened asks here.
#include "platform/monitors.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace veltrane::platform {

struct ObservedWindow {
    // The window manager lists the window as full-screen (_NET_WM_STATE_FULLSCREEN).
    bool fullscreen = false;
    // Shown on screen. A window on another workspace or minimised is not, and then its frame
    // says nothing; its state is still the window manager's.
    bool mapped = true;
    // The outer frame in the windowing system's own pixels: the window plus the decorations the
    // window manager drew around it.
    ScreenRect frame;
    // Whether the window manager drew a frame (a title bar or borders); nothing when the window
    // manager does not say (_NET_FRAME_EXTENTS absent).
    std::optional<bool> decorated;
};

// Call on the GUI thread only.
class WindowStates {
public:
    virtual ~WindowStates() = default;

    // False when nothing can be asked (no X11 display); callers then go by the toolkit alone.
    virtual bool available() = 0;
    // Whether a window manager runs that switches windows to full-screen on request. Without one
    // the full-screen flag never changes and only the frame can tell.
    virtual bool manages_fullscreen() = 0;
    // The window as the windowing system has it now; nothing when it is gone.
    virtual std::optional<ObservedWindow> observe(uint64_t window) = 0;
    // Asks the window manager to make the window full-screen on the monitor it is on, or to
    // restore it. Asking again for the state already asked for is harmless.
    virtual void request_fullscreen(uint64_t window, bool on) = 0;
};

// The windowing system of this program's display: X11 through the toolkit's own connection.
std::unique_ptr<WindowStates> make_system_window_states();

}  // namespace veltrane::platform
