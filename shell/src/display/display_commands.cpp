/*
 * Holds the display window command bodies. Monitor listing and window building run as one task on
 * the GUI thread through run_on_main_wait, with a reply limit. open_display_window plans the
 * window, builds or re-places it, then finishes any fullscreen enter or leave with
 * switch_display_mode. A shared Meeting decides whether the command or the late GUI task performs
 * that switch. begin_switch tickets per label make a newer switch stop an older one.
 * close_display_window waits until the window is really gone. The overloads without settings use
 * process-wide system monitor and window-state sources.
 */
#include "display/display_commands.h"

#include <mutex>
#include <thread>

namespace veltrane::display {
namespace {

std::string current_backend_url(fw::App& app) {
    const auto state = app.state<fw::BackendUrl>();
    // Without a registered BackendUrl state, the built-in default is used.
    return state ? state->get() : kDefaultBackendUrl;
}

std::optional<WindowFrame> main_window_frame(fw::App& app) {
    if (!app.has_window("main")) return std::nullopt;
    const Result<fw::WindowGeometry> geometry = app.window_geometry("main");
    if (!geometry) return std::nullopt;
    const QRect frame = geometry->frame;
    WindowFrame out;
    out.position = std::pair{frame.x(), frame.y()};
    // Position is always reported; size is left unset if either dimension is negative.
    if (frame.width() >= 0 && frame.height() >= 0)
        out.size = std::pair{static_cast<uint32_t>(frame.width()),
                             static_cast<uint32_t>(frame.height())};
    return out;
}

QPoint top_left(const MonitorGeometry& monitor) { return {monitor.desktop.x, monitor.desktop.y}; }

// What the command still has to see through after the GUI thread built or re-placed the window.
enum class PendingSwitch { None, Enter, Leave };

// GUI thread: re-places an existing window or builds a new one.
Status build_display_window(fw::App& app, const DisplayWindowPlan& plan, PendingSwitch& pending) {
    const std::string& label = plan.label;
    pending = PendingSwitch::None;
    // A reused window is sized to the monitor's desktop before entering fullscreen, or has
    // fullscreen and decorations restored at once before the Leave switch; the results of these
    // calls are ignored.
    if (app.has_window(label)) {
        // A reused window keeps the address, backend URL and transparency of its first opening.
        (void)app.show_window(label);
        if (plan.monitor) (void)app.set_position(label, top_left(*plan.monitor));
        if (plan.fullscreen) {
            if (plan.monitor)
                (void)app.set_size(label, QSize(static_cast<int>(plan.monitor->desktop.width),
                                                static_cast<int>(plan.monitor->desktop.height)));
            pending = PendingSwitch::Enter;
        } else {
            (void)app.set_fullscreen(label, false);
            (void)app.set_decorations(label, true);
            pending = PendingSwitch::Leave;
        }
        (void)app.focus_window(label);
        return {};
    }

    fw::WindowOptions options;
    options.label = label;
    options.url = plan.page_url;
    options.title = kDisplayWindowTitle;
    options.size = QSize(kDisplayWindowWidth, kDisplayWindowHeight);
    options.min_size = QSize(kDisplayWindowMinWidth, kDisplayWindowMinHeight);
    options.resizable = true;
    options.visible = true;
    options.focus = true;
    options.transparent = plan.transparent;
    options.decorations = plan.decorations;
    options.startup_script = backend_url_script(plan.backend_url);
    // The monitor-sized window is used only for fullscreen with non-zero monitor and desktop
    // sizes; otherwise the default size is kept and only the position moves to the monitor.
    if (plan.monitor) {
        options.position = top_left(*plan.monitor);
        const platform::ScreenRect& d = plan.monitor->desktop;
        if (plan.fullscreen && plan.monitor->width > 0 && plan.monitor->height > 0 &&
            d.width > 0 && d.height > 0)
            options.size = QSize(static_cast<int>(d.width), static_cast<int>(d.height));
    }
    // On a failed build, pending stays None, so no switch follows.
    if (Status built = app.create_window(options); !built) {
        log::error("open_display_window '" + label + "' failed: " + built.error());
        return built;
    }
    (void)app.show_window(label);
    (void)app.focus_window(label);
    // A new windowed window is already as built; only fullscreen needs a switch afterwards.
    if (plan.fullscreen) pending = PendingSwitch::Enter;
    log::info("Opened display window '" + label + "'");
    return {};
}

}  // namespace

void log_to_app(LogLevel level, const std::string& text) {
    switch (level) {
        case LogLevel::Error: log::error(text); break;
        case LogLevel::Warn: log::warn(text); break;
        case LogLevel::Info: log::info(text); break;
    }
}

Result<fw::Json> list_monitors(fw::App& app, const DisplayCommandSettings& settings) {
    // The work may run after this call has given up and returned: it holds nothing of the call.
    auto listed = app.run_on_main_wait(
        [source = &settings.monitors] {
            // A fresh Monitors is built from the current report on each call.
            Monitors monitors(*source, process_monitor_report(), log_to_app);
            return to_json(monitors.infos()).dump();
        },
        settings.reply_limit);
    if (!listed) {
        log::warn("list_monitors: the GUI thread did not answer in time");
        return fw::Json::array();
    }
    return fw::Json::parse(*listed);
}

Result<fw::Json> open_display_window(fw::App& app, const OpenDisplayRequest& request,
                                     const DisplayCommandSettings& settings) {
    // The URL and label are fixed on the command thread before the task is queued.
    const std::string backend_url = current_backend_url(app);
    const std::string label = display_window_label(request.session, request.channel);
    platform::MonitorSource* source = &settings.monitors;

    // Monitors and windows are only touched on the GUI thread: plan and build there in one task.
    struct Built {
        Status status;
        OpenDisplayResult result;
        PendingSwitch pending = PendingSwitch::None;
        DisplayMode mode;
        uint64_t ticket = 0;
    };
    // The command and its task meet here. Should the task run later than the reply limit, it still
    // builds, and it sees its switch through itself: the window becomes what was asked for, never a
    // frameless monitor-sized window left as it was built. Its answer is dropped.
    struct Meeting {
        std::mutex mutex;
        bool gave_up = false;
        std::optional<Built> built;
    };
    // Shared, so whichever side finishes last keeps the meeting alive.
    auto meeting = std::make_shared<Meeting>();
    platform::WindowStates* windows = &settings.windows;
    const SwitchTimings timings = settings.switching;
    const std::optional<bool> in_time = app.run_on_main_wait(
        [&app, request, backend_url, source, label, meeting, windows, timings] {
            // Taken first, so a switch still running for an earlier request stops here.
            const uint64_t ticket = begin_switch(label);
            DisplayEnvironment env;
            // Each callback builds a new Monitors when the planner calls it, so it sees the
            // monitors as they are at that moment.
            env.monitor_infos = [source] {
                return Monitors(*source, process_monitor_report(), log_to_app).infos();
            };
            env.monitor_geometry = [source](uint64_t index) {
                return Monitors(*source, process_monitor_report(), log_to_app).geometry(index);
            };
            env.main_window_frame = [&app] { return main_window_frame(app); };
            const PlannedDisplay planned = plan_display_window(request, backend_url, env);
            log::info(planned.info_line);
            if (planned.warning) log::warn(*planned.warning);
            Built out{{}, planned.result, PendingSwitch::None, {planned.plan.fullscreen, planned.plan.monitor}, ticket};
            out.status = build_display_window(app, planned.plan, out.pending);
            // The lock is taken only after the build, and gave_up decides which side owns the
            // pending switch.
            std::lock_guard<std::mutex> lock(meeting->mutex);
            if (!meeting->gave_up) {
                meeting->built = std::move(out);
                return true;
            }
            // The command has already given up: the task runs the switch in a spawned job that
            // holds the ticket. Otherwise it releases the ticket at once, since nothing remains to
            // do with it.
            if (out.status && out.pending != PendingSwitch::None) {
                log::info("open_display_window '" + label + "': built after its answer; switching it all the same");
                app.spawn([&app, windows, timings, label, ticket, mode = out.mode, leave = out.pending == PendingSwitch::Leave] {
                    const SwitchTicket held(label, ticket);
                    if (Status s = switch_display_mode(app, *windows, label, ticket, mode, leave, timings); !s)
                        log::error("open_display_window '" + label + "': " + s.error());
                });
            } else {
                end_switch(label, ticket);
            }
            return true;
        },
        settings.reply_limit);

    std::optional<Built> built;
    {
        std::lock_guard<std::mutex> lock(meeting->mutex);
        // Checking and setting under the same lock ensures that exactly one side acts: either the
        // task stored its result before this point, or it will see gave_up.
        if (!meeting->built) meeting->gave_up = true;
        built = std::move(meeting->built);
    }
    (void)in_time;
    // A timeout answers with an error, even though the late task may still build and switch the
    // window.
    if (!built) {
        log::error("open_display_window '" + label +
                   "': main thread never returned a webview (Timeout)                  — the "
                   "window was NOT created");
        return fail(kBuildTimeoutError);
    }
    // From here the command owns the ticket on every path, a failed build included.
    const SwitchTicket held(label, built->ticket);
    if (!built->status) {
        log::error("open_display_window '" + label + "': webview build failed: " +
                   built->status.error());
        return fail(built->status.error());
    }
    // Leave ends in a decorated window; Enter uses the planned monitor.
    if (built->pending != PendingSwitch::None) {
        const Status switched =
            switch_display_mode(app, settings.windows, label, built->ticket, built->mode,
                                built->pending == PendingSwitch::Leave, settings.switching);
        if (!switched) {
            log::error("open_display_window '" + label + "': " + switched.error());
            return fail(switched.error());
        }
    }
    return fw::Json::parse(to_json(built->result).dump());
}

Result<fw::Json> close_display_window(fw::App& app, const std::string& session,
                                      const std::optional<std::string>& channel,
                                      std::chrono::milliseconds limit) {
    const std::string label = display_window_label(session, channel);
    // A window that does not exist answers false, not an error.
    if (!app.has_window(label)) return fw::Json(false);
    if (Status closed = app.close_window(label); !closed) return fail(closed.error());
    // Answered once the window is gone, so a reopening right after never meets the closing one.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (app.has_window(label)) {
        if (std::chrono::steady_clock::now() >= deadline) return fail(kCloseTimeoutError);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fw::Json(true);
}

Result<fw::Json> exit_display_fullscreen(fw::App& app, const std::string& session,
                                         const std::optional<std::string>& channel,
                                         const DisplayCommandSettings& settings) {
    const std::string label = display_window_label(session, channel);
    if (!app.has_window(label)) return fw::Json(false);
    // A new ticket stops any switch still running for this label, as when opening.
    const uint64_t ticket = begin_switch(label);
    const SwitchTicket held(label, ticket);
    if (Status s = app.set_fullscreen(label, false); !s) return fail(s.error());
    if (Status s = app.set_decorations(label, true); !s) return fail(s.error());
    (void)app.focus_window(label);
    // Windowed mode with no monitor, leaving fullscreen.
    if (Status s = switch_display_mode(app, settings.windows, label, ticket, {false, std::nullopt},
                                       true, settings.switching);
        !s) {
        log::error("exit_display_fullscreen: '" + label + "': " + s.error());
        return fail(s.error());
    }
    log::info("exit_display_fullscreen: '" + label + "' restored to a window");
    return fw::Json(true);
}

namespace {

// The static locals are made once on the first call; C++ guarantees thread-safe initialisation.
DisplayCommandSettings system_settings() {
    // The system sources keep nothing between calls; one of each for the whole program is enough.
    static const std::unique_ptr<platform::MonitorSource> source =
        platform::make_system_monitor_source();
    static const std::unique_ptr<platform::WindowStates> windows =
        platform::make_system_window_states();
    return DisplayCommandSettings{*source, *windows};
}

}  // namespace

Result<fw::Json> list_monitors(fw::App& app) { return list_monitors(app, system_settings()); }

Result<fw::Json> open_display_window(fw::App& app, const OpenDisplayRequest& request) {
    return open_display_window(app, request, system_settings());
}

Result<fw::Json> close_display_window(fw::App& app, const std::string& session,
                                      const std::optional<std::string>& channel) {
    // Closing waits as long as a build may take to answer.
    return close_display_window(app, session, channel, std::chrono::milliseconds(kBuildReplyLimitMs));
}

Result<fw::Json> exit_display_fullscreen(fw::App& app, const std::string& session,
                                         const std::optional<std::string>& channel) {
    return exit_display_fullscreen(app, session, channel, system_settings());
}

}  // namespace veltrane::display
