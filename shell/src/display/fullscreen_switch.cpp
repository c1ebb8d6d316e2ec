#include "display/fullscreen_switch.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace veltrane::display {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex tickets_mutex;
uint64_t last_ticket = 0;
std::map<std::string, uint64_t> tickets;  // label → the newest switch, while one is open

bool is_current(const std::string& label, uint64_t ticket) {
    std::lock_guard<std::mutex> lock(tickets_mutex);
    const auto it = tickets.find(label);
    return it != tickets.end() && it->second == ticket;
}

platform::ScreenRect physical_rect(const MonitorGeometry& m) { return {m.x, m.y, m.width, m.height}; }

bool covers(const platform::ScreenRect& frame, const platform::ScreenRect& m) {
    return frame.x <= m.x && frame.y <= m.y &&
           int64_t{frame.x} + frame.width >= int64_t{m.x} + m.width &&
           int64_t{frame.y} + frame.height >= int64_t{m.y} + m.height;
}

bool centre_on(const platform::ScreenRect& frame, const platform::ScreenRect& m) {
    const int64_t cx = int64_t{frame.x} + frame.width / 2, cy = int64_t{frame.y} + frame.height / 2;
    return cx >= m.x && cx < int64_t{m.x} + m.width && cy >= m.y && cy < int64_t{m.y} + m.height;
}

// Full-screen, but shown on another monitor than the chosen one.
bool on_another_monitor(const DisplayMode& mode, const platform::ObservedWindow& seen) {
    return mode.fullscreen && mode.monitor && seen.fullscreen && seen.mapped &&
           !centre_on(seen.frame, physical_rect(*mode.monitor));
}

// What the window manager reports is taken as it is: full-screen once it lists the window so and,
// when the window is shown, its frame covers the chosen monitor (a frame of its own size or place
// is its business); a window not shown (another workspace, minimised) by the state alone.
bool reached(const DisplayMode& mode, const platform::ObservedWindow& seen) {
    if (!mode.fullscreen) return !seen.fullscreen && (!seen.mapped || seen.decorated != false);
    if (!seen.fullscreen) return false;
    return !mode.monitor || !seen.mapped || covers(seen.frame, physical_rect(*mode.monitor));
}

enum class Step { Reached, Waiting, Superseded, Gone };

// What one switch has done so far; shared with its GUI-thread steps, which may run after the
// switch has given up waiting for them.
struct Progress {
    bool asked = false;
    Clock::time_point last_ask;
};

void ask(fw::App& app, platform::WindowStates& states, const std::string& label, uint64_t window,
         const DisplayMode& mode, const std::optional<platform::ObservedWindow>& seen,
         bool first) {
    if (!mode.fullscreen) {
        (void)app.set_fullscreen(label, false);
        if (first) (void)app.set_decorations(label, true);
        states.request_fullscreen(window, false);
        return;
    }
    if (seen && on_another_monitor(mode, *seen)) {
        // Full-screen on another monitor: asking again would change nothing, so leave first;
        // a later step moves it and asks for full-screen once the window manager let go.
        (void)app.set_fullscreen(label, false);
        states.request_fullscreen(window, false);
        return;
    }
    if (first) {
        enter_display_fullscreen(app, label, mode.monitor);
        return;
    }
    if (mode.monitor) (void)app.set_position(label, {mode.monitor->desktop.x, mode.monitor->desktop.y});
    (void)app.set_fullscreen(label, true);
    states.request_fullscreen(window, true);
}

// GUI thread: one look at the window, and a request when one is due.
Step step(fw::App& app, platform::WindowStates& states, const std::string& label, uint64_t ticket,
          const DisplayMode& mode, Progress& progress, std::chrono::milliseconds retry) {
    if (!is_current(label, ticket)) return Step::Superseded;
    if (!app.has_window(label)) return Step::Gone;
    const Result<uint64_t> window = app.native_window(label);
    if (!window) return Step::Gone;
    const bool confirmable = states.available() && states.manages_fullscreen();
    const std::optional<platform::ObservedWindow> seen =
        confirmable ? states.observe(*window) : std::nullopt;
    if (seen && reached(mode, *seen)) return Step::Reached;
    // A window manager that reports the state asked for is not asked again (asking would make it
    // leave and enter again, and the projector flicker): its frame is waited for.
    const bool state_reported = seen && seen->fullscreen == mode.fullscreen && !on_another_monitor(mode, *seen);
    const Clock::time_point now = Clock::now();
    if (!state_reported && (!confirmable || !progress.asked || now - progress.last_ask >= retry)) {
        ask(app, states, label, *window, mode, seen, !progress.asked);
        progress.asked = true;
        progress.last_ask = now;
    }
    return confirmable ? Step::Waiting : Step::Reached;
}

}  // namespace

uint64_t begin_switch(const std::string& label) {
    std::lock_guard<std::mutex> lock(tickets_mutex);
    return tickets[label] = ++last_ticket;
}

void end_switch(const std::string& label, uint64_t ticket) {
    std::lock_guard<std::mutex> lock(tickets_mutex);
    const auto it = tickets.find(label);
    if (it != tickets.end() && it->second == ticket) tickets.erase(it);
}

std::size_t open_switches() {
    std::lock_guard<std::mutex> lock(tickets_mutex);
    return tickets.size();
}

void enter_display_fullscreen(fw::App& app, const std::string& label,
                              const std::optional<MonitorGeometry>& monitor) {
    if (!app.has_window(label)) return;
    if (monitor) (void)app.set_position(label, {monitor->desktop.x, monitor->desktop.y});
    (void)app.set_decorations(label, false);
    (void)app.set_fullscreen(label, true);
}

Status switch_display_mode(fw::App& app, platform::WindowStates& states, const std::string& label,
                           uint64_t ticket, const DisplayMode& mode, bool asked,
                           const SwitchTimings& timings) {
    const Clock::time_point deadline = Clock::now() + timings.limit;
    auto progress = std::make_shared<Progress>();
    progress->asked = asked;
    progress->last_ask = Clock::now();
    if (mode.fullscreen && !asked && timings.delay.count() > 0) std::this_thread::sleep_for(timings.delay);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<Step> outcome = app.run_on_main_wait(
            [&app, &states, label, ticket, mode, progress, retry = timings.retry] {
                return step(app, states, label, ticket, mode, *progress, retry);
            },
            std::max(left, std::chrono::milliseconds(1)));
        if (outcome && *outcome != Step::Waiting) return {};
        if (Clock::now() >= deadline) return fail(mode.fullscreen ? kEnterTimeoutError : kLeaveTimeoutError);
        std::this_thread::sleep_for(timings.poll);
    }
}

}  // namespace veltrane::display
