#pragma once
// Switching a display window to full-screen or back, as the windowing system reports it: the
// switch is asked of the toolkit first, then asked again directly of the window manager until it
// reports the state asked for (the full-screen flag, and the frame covering the chosen monitor),
// or the time limit passes. The toolkit's own idea of the state is not trusted: it can say
// full-screen while the window manager has not switched (or has switched back) under load.
#include "display/monitors.h"
#include "framework/app.h"
#include "platform/window_states.h"

#include <chrono>
#include <optional>
#include <string>

namespace veltrane::display {

inline constexpr int kFullscreenDelayMs = 350;
inline constexpr int kSwitchLimitMs = 5000;
inline constexpr const char* kEnterTimeoutError =
    "the display window did not become full-screen in time";
inline constexpr const char* kLeaveTimeoutError =
    "the display window did not leave full-screen in time";

struct SwitchTimings {
    // From the window being shown or re-placed to the first full-screen request, so the window
    // manager has placed it on the chosen monitor first.
    std::chrono::milliseconds delay{kFullscreenDelayMs};
    // From the start of the switch to giving up with an error text.
    std::chrono::milliseconds limit{kSwitchLimitMs};
    // Between requests while the window manager has not reported the state asked for.
    std::chrono::milliseconds retry{250};
    std::chrono::milliseconds poll{20};
};

struct DisplayMode {
    bool fullscreen = false;
    // Where a full-screen window belongs; without one, the monitor the window is on.
    std::optional<MonitorGeometry> monitor;
};

// Starts a new switch of the window with this label and gives its ticket. A switch of the same
// window still running stops at its next step without an error: the newest request decides
// what the window shows. Every ticket is ended with end_switch once its switch is over.
uint64_t begin_switch(const std::string& label);
// Forgets the label's switch when `ticket` is still its newest.
void end_switch(const std::string& label, uint64_t ticket);
// Labels with a switch begun and not ended.
std::size_t open_switches();

// Ends a ticket when it goes out of scope.
struct SwitchTicket {
    std::string label;
    uint64_t ticket = 0;
    SwitchTicket() = default;
    SwitchTicket(std::string l, uint64_t t) : label(std::move(l)), ticket(t) {}
    SwitchTicket(const SwitchTicket&) = delete;
    SwitchTicket& operator=(const SwitchTicket&) = delete;
    ~SwitchTicket() {
        if (ticket) end_switch(label, ticket);
    }
};

// Runs on a worker thread; every window operation and every question to the windowing system
// runs on the GUI thread. `asked` means the caller has just asked the toolkit for this mode
// itself: the switch only confirms it and asks again when it does not come.
// Succeeds when the windowing system reports the mode (full-screen: listed so and, when shown,
// covering the chosen monitor; a window on another workspace or minimised by its state alone),
// when a newer switch took over or the window was closed meanwhile, and at once after asking when
// nothing can confirm it (no X11 display, or no window manager that switches full-screen).
// Otherwise one of the timeout texts.
Status switch_display_mode(fw::App& app, platform::WindowStates& states, const std::string& label,
                           uint64_t ticket, const DisplayMode& mode, bool asked,
                           const SwitchTimings& timings);

// GUI thread: moves the window onto its monitor, turns decorations off and asks the toolkit for
// full-screen, if the window still exists.
void enter_display_fullscreen(fw::App& app, const std::string& label,
                              const std::optional<MonitorGeometry>& monitor);

}  // namespace veltrane::display
