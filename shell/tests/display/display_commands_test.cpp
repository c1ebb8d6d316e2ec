// The display-window commands on a fake application: building, re-placing and full-screen
// switching, closing, leaving full-screen, and the limit on waiting for the GUI thread.
#include "display/display_commands.h"
#include "fake_app.h"
#include "framework/log.h"
#include "platform/monitors_fake.h"
#include "platform/window_states_fake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <set>
#include <thread>

using namespace veltrane;
using namespace veltrane::display;
using fw::FakeApp;
using fw::Json;
using std::nullopt;
using namespace std::chrono_literals;

namespace {

// The GUI thread is busy: its work waits in a queue.
struct BusyApp : FakeApp {
    std::vector<std::function<void()>> queued;
    bool is_main_thread() const override { return false; }
    void run_on_main(std::function<void()> work) override { queued.push_back(std::move(work)); }
};

platform::ScreenInfo screen(const char* name, int32_t x, uint32_t w, uint32_t h, double scale) {
    platform::ScreenInfo s;
    s.name = name;
    s.physical = {x, 0, w, h};
    s.desktop = {x, 0, static_cast<uint32_t>(std::lround(w / scale)),
                 static_cast<uint32_t>(std::lround(h / scale))};
    s.scale = scale;
    s.primary = x == 0;
    return s;
}

// A window manager as the windowing system shows it: a window becomes full-screen on the monitor
// it is on when the toolkit's state turns full-screen or when asked directly, and stays on that
// monitor (moving it changes nothing) until it leaves. The toolkit's state follows what the
// window manager did on a direct request, as it does on X11. `drop` makes it ignore the next
// toolkit switches; `frozen` ignores every request.
struct WindowManager {
    FakeApp& app;
    const std::vector<platform::ScreenInfo>& screens;
    std::map<uint64_t, platform::ScreenRect> full;  // window → the monitor it covers
    std::map<uint64_t, bool> toolkit_seen;          // the toolkit's last full-screen state
    int drop = 0;
    bool frozen = false;
    // How it reports a full-screen frame: grown by `pad` on every side, or cut `short_by` at the
    // right (still on the monitor, not covering it).
    int32_t pad = 0;
    uint32_t short_by = 0;
    // Windows not shown (another workspace, minimised): their frame reads as nonsense.
    std::set<uint64_t> unmapped;

    FakeApp::Window* find(uint64_t id) {
        for (auto& [label, w] : app.windows)
            if (w.native_id == id) return &w;
        return nullptr;
    }
    platform::ScreenRect monitor_at(QPoint p) const {
        for (const auto& s : screens)
            if (p.x() >= s.desktop.x && p.x() < s.desktop.x + static_cast<int>(s.desktop.width)) return s.physical;
        return screens.front().physical;
    }
    void set(uint64_t id, FakeApp::Window& w, bool on) {
        if (frozen) return;
        if (on && !full.count(id)) full[id] = monitor_at(w.position);
        if (!on) full.erase(id);
    }
    std::optional<platform::ObservedWindow> observe(uint64_t id) {
        FakeApp::Window* w = find(id);
        if (!w) return nullopt;
        bool& seen = toolkit_seen[id];
        if (w->fullscreen != seen) {
            seen = w->fullscreen;
            if (drop > 0) --drop;
            else set(id, *w, w->fullscreen);
        }
        platform::ObservedWindow out;
        out.fullscreen = full.count(id) > 0;
        out.frame = out.fullscreen ? full[id]
                                   : platform::ScreenRect{w->position.x(), w->position.y(),
                                                          static_cast<uint32_t>(w->size.width()),
                                                          static_cast<uint32_t>(w->size.height())};
        if (out.fullscreen) {
            out.frame = {out.frame.x - pad, out.frame.y - pad, out.frame.width + 2 * pad - short_by,
                         out.frame.height + 2 * pad};
        }
        out.decorated = !out.fullscreen && w->decorations;
        if (unmapped.count(id)) {
            out.mapped = false;
            out.frame = {-32000, -32000, 1, 1};
            out.decorated = false;
        }
        return out;
    }
    void request(uint64_t id, bool on) {
        FakeApp::Window* w = find(id);
        if (!w || frozen) return;
        set(id, *w, on);
        w->fullscreen = toolkit_seen[id] = full.count(id) > 0;
    }
};

class DisplayCommands : public ::testing::Test {
protected:
    DisplayCommands() {
        monitors.system = {screen("LEFT", 0, 1920, 1080, 1.0), screen("RIGHT", 1920, 1280, 1024, 1.5)};
        app.manage(std::make_shared<fw::BackendUrl>("http://127.0.0.1:8123"));
        log::set_filter(log::Level::Info);
        windows.look = [this](uint64_t id) { return wm.observe(id); };
        windows.on_request = [this](uint64_t id, bool on) { wm.request(id, on); };
    }
    Result<Json> open(OpenDisplayRequest request) {
        return open_display_window(app, request, settings);
    }
    FakeApp::Window& window(const std::string& label) { return app.windows.at(label); }
    bool covers(const std::string& label, const char* monitor) {
        const uint64_t id = window(label).native_id;
        const auto& physical = monitors.system[std::string(monitor) == "LEFT" ? 0 : 1].physical;
        return wm.full.count(id) && wm.full.at(id) == physical;
    }

    FakeApp app;
    platform::FakeMonitorSource monitors;
    WindowManager wm{app, monitors.system};
    platform::FakeWindowStates windows;
    DisplayCommandSettings settings{monitors, windows, 5000ms, SwitchTimings{0ms, 1000ms, 5ms, 1ms}};
};

}  // namespace

TEST_F(DisplayCommands, NewWindowWithoutMonitor) {
    const Result<Json> answer = open({"AB12CD", nullopt, nullopt, nullopt, nullopt, nullopt});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json::parse(R"({"fell_back_to_window":false,"monitor_name":null,"covers_control_window":false})"));
    const fw::WindowOptions& o = window("display-AB12CD-main").options;
    EXPECT_EQ(o.url, "/display/?session=AB12CD");
    EXPECT_EQ(o.title, "Veltrane — Display");
    EXPECT_EQ(o.size, QSize(1280, 720));
    EXPECT_EQ(o.min_size, QSize(640, 360));
    EXPECT_TRUE(o.resizable && o.visible && o.decorations);
    EXPECT_FALSE(o.transparent || o.fullscreen || o.position);
    EXPECT_EQ(o.startup_script, R"(window.__VELTRANE_BACKEND_URL__ = "http://127.0.0.1:8123";)");
    EXPECT_GE(window("display-AB12CD-main").focus_count, 1);
    EXPECT_TRUE(app.tasks.empty());  // no full-screen switch pending
}

TEST_F(DisplayCommands, TransparentWindowAndDefaultBackendUrl) {
    FakeApp bare;  // no BackendUrl state
    ASSERT_TRUE(open_display_window(bare, {"S", "c", nullopt, nullopt, nullopt, false}, settings));
    const fw::WindowOptions& o = bare.windows.at("display-S-c").options;
    EXPECT_TRUE(o.transparent);
    EXPECT_EQ(o.url, "/display/?session=S&channel=c&bg=0");
    EXPECT_EQ(o.startup_script, R"(window.__VELTRANE_BACKEND_URL__ = "http://localhost:8000";)");
}

TEST_F(DisplayCommands, FullScreenOnChosenMonitorOnceTheWindowManagerSaysSo) {
    log::Capture capture;
    const Result<Json> answer = open({"AB12CD", "lobby 2", nullopt, "index:1", nullopt, nullopt});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["monitor_name"], "RIGHT");
    FakeApp::Window& w = window("display-AB12CD-lobby-2");
    // Built windowed on the monitor, in Qt's desktop coordinates, sized to the monitor.
    EXPECT_EQ(w.options.position, QPoint(1920, 0));
    EXPECT_EQ(w.options.size, QSize(853, 683));
    EXPECT_FALSE(w.options.decorations);
    EXPECT_FALSE(w.options.fullscreen);
    // Answered once the window manager has it full-screen on RIGHT.
    EXPECT_TRUE(covers("display-AB12CD-lobby-2", "RIGHT"));
    EXPECT_TRUE(windows.requests.empty());  // the toolkit's own request was enough

    const auto infos = capture.texts(log::Level::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Opened display window 'display-AB12CD-lobby-2'"), infos.end());
}

TEST_F(DisplayCommands, SwitchEndsQuietlyForAWindowClosedMeanwhile) {
    windows.look = [this](uint64_t) {
        (void)app.close_window("display-AB12CD-main");
        return std::optional<platform::ObservedWindow>();
    };
    EXPECT_TRUE(open({"AB12CD", nullopt, nullopt, "RIGHT", nullopt, nullopt}));
    EXPECT_TRUE(app.windows.empty());
}

TEST_F(DisplayCommands, ReopeningReusesAndReplacesTheWindow) {
    ASSERT_TRUE(open({"AB12CD", nullopt, "theme-a", nullopt, nullopt, nullopt}));
    const int focused = window("display-AB12CD-main").focus_count;

    // Same session and channel: full-screen on RIGHT, another theme and no background.
    const Result<Json> again = open({"AB12CD", "main", "theme-b", "right", nullopt, false});
    ASSERT_TRUE(again);
    ASSERT_EQ(app.windows.size(), 1u);
    FakeApp::Window& w = window("display-AB12CD-main");
    EXPECT_EQ(w.options.url, "/display/?session=AB12CD&theme=theme-a");  // first opening's page
    EXPECT_FALSE(w.options.transparent);
    EXPECT_EQ(w.position, QPoint(1920, 0));
    EXPECT_EQ(w.size, QSize(853, 683));
    EXPECT_GT(w.focus_count, focused);
    EXPECT_TRUE(covers("display-AB12CD-main", "RIGHT"));
    EXPECT_FALSE(w.decorations);

    // Back to a window on LEFT.
    ASSERT_TRUE(open({"AB12CD", nullopt, nullopt, "LEFT", false, nullopt}));
    EXPECT_FALSE(w.fullscreen);
    EXPECT_TRUE(w.decorations);
    EXPECT_EQ(w.position, QPoint(0, 0));
}

TEST_F(DisplayCommands, CoversControlWindowAndFallback) {
    fw::WindowOptions main;
    main.label = "main";
    main.position = QPoint(240, 90);
    main.size = QSize(1440, 900);
    ASSERT_TRUE(app.create_window(main));

    EXPECT_EQ((*open({"A", nullopt, nullopt, "left", nullopt, nullopt}))["covers_control_window"], true);
    EXPECT_EQ((*open({"B", nullopt, nullopt, "left", false, nullopt}))["covers_control_window"], false);
    EXPECT_EQ((*open({"C", nullopt, nullopt, "right", nullopt, nullopt}))["covers_control_window"], false);

    log::Capture capture;
    const Result<Json> fallback = open({"D", nullopt, nullopt, "Stage", nullopt, nullopt});
    EXPECT_EQ(*fallback, Json::parse(R"({"fell_back_to_window":true,"monitor_name":null,"covers_control_window":false})"));
    EXPECT_FALSE(window("display-D-main").options.position);
    EXPECT_TRUE(window("display-D-main").options.decorations);
    EXPECT_EQ(capture.texts(log::Level::Warn).size(), 1u);
}

TEST_F(DisplayCommands, BuildFailureAnswersItsText) {
    struct FailingApp : FakeApp {
        Status create_window(const fw::WindowOptions&) override { return fail("no web engine"); }
    } failing;
    log::Capture capture;
    const Result<Json> answer = open_display_window(failing, {"S", nullopt, nullopt, nullopt, nullopt, nullopt}, settings);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no web engine");
    EXPECT_EQ(capture.texts(log::Level::Error),
              (std::vector<std::string>{"open_display_window 'display-S-main' failed: no web engine",
                                        "open_display_window 'display-S-main': webview build failed: no web engine"}));
}

TEST_F(DisplayCommands, GuiThreadThatDoesNotAnswerInTime) {
    BusyApp busy;
    settings.reply_limit = std::chrono::milliseconds(50);
    log::Capture capture;
    const auto started = std::chrono::steady_clock::now();
    const Result<Json> answer = open_display_window(busy, {"S", nullopt, nullopt, nullopt, nullopt, nullopt}, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "timed out waiting for main-thread webview build");
    ASSERT_EQ(capture.texts(log::Level::Error).size(), 1u);
    // When the GUI thread gets to it, the window is still built; the answer is dropped.
    ASSERT_EQ(busy.queued.size(), 1u);
    busy.queued.front()();
    EXPECT_TRUE(busy.has_window("display-S-main"));
}

TEST_F(DisplayCommands, CloseAndExitFullScreen) {
    EXPECT_EQ(*close_display_window(app, "AB12CD", nullopt, 1s), Json(false));
    EXPECT_EQ(*exit_display_fullscreen(app, "AB12CD", nullopt, settings), Json(false));

    ASSERT_TRUE(open({"AB12CD", "", nullopt, "index:0", nullopt, nullopt}));
    FakeApp::Window& w = window("display-AB12CD-");
    ASSERT_TRUE(covers("display-AB12CD-", "LEFT"));
    log::Capture capture;
    EXPECT_EQ(*exit_display_fullscreen(app, "AB12CD", "", settings), Json(true));
    EXPECT_FALSE(wm.full.count(w.native_id));
    EXPECT_FALSE(w.fullscreen);
    EXPECT_TRUE(w.decorations);
    EXPECT_EQ(w.position, QPoint(0, 0));  // not moved
    EXPECT_EQ(capture.texts(log::Level::Info),
              std::vector<std::string>{"exit_display_fullscreen: 'display-AB12CD-' restored to a window"});

    EXPECT_EQ(*close_display_window(app, "AB12CD", "", 1s), Json(true));
    EXPECT_EQ(app.closed, std::vector<std::string>{"display-AB12CD-"});
    EXPECT_EQ(*close_display_window(app, "AB12CD", "", 1s), Json(false));
}

TEST_F(DisplayCommands, ListMonitors) {
    EXPECT_EQ(*list_monitors(app, settings),
              Json::parse(R"([{"name":"LEFT","index":0,"width":1920,"height":1080,"is_primary":true},
                              {"name":"RIGHT","index":1,"width":1280,"height":1024,"is_primary":false}])"));
}

// The GUI thread gets to the listing after the command gave up: by then the call's settings are
// gone and their memory reused; the late work must not read them.
TEST_F(DisplayCommands, ListMonitorsAnsweredLateHoldsNothingOfTheCall) {
    BusyApp busy;
    alignas(DisplayCommandSettings) unsigned char storage[sizeof(DisplayCommandSettings)];
    auto* call = new (storage) DisplayCommandSettings{monitors, windows, 50ms};
    EXPECT_EQ(*list_monitors(busy, *call), Json::array());
    call->~DisplayCommandSettings();
    std::memset(storage, 0, sizeof storage);
    ASSERT_EQ(busy.queued.size(), 1u);
    busy.queued.front()();
}

// A close takes effect a moment later on the GUI thread: the answer waits for it, and a window
// that stays answers an error instead of true.
TEST_F(DisplayCommands, CloseAnswersOnceTheWindowIsGone) {
    struct SlowClose : FakeApp {
        int checks_left = -1;  // has_window answers true this many more times after the close
        bool has_window(const std::string& label) override {
            if (checks_left == 0) return false;
            if (checks_left > 0) --checks_left;
            return FakeApp::has_window(label);
        }
        Status close_window(const std::string&) override {
            checks_left = closes_after;
            return {};
        }
        int closes_after = 5;
    } slow;
    ASSERT_TRUE(open_display_window(slow, {"S", nullopt, nullopt, nullopt, nullopt, nullopt}, settings));
    EXPECT_EQ(*close_display_window(slow, "S", nullopt, 2s), Json(true));
    EXPECT_FALSE(slow.has_window("display-S-main"));

    SlowClose stuck;
    stuck.closes_after = 1 << 30;
    ASSERT_TRUE(open_display_window(stuck, {"S", nullopt, nullopt, nullopt, nullopt, nullopt}, settings));
    const Result<Json> answer = close_display_window(stuck, "S", nullopt, 100ms);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the display window did not close in time");
}

// Every switch holds only once the window manager reports it: a request it ignored is asked
// again directly, a full-screen window is taken off its monitor before it goes to another, and
// a switch that never comes answers an error text instead of success.
TEST_F(DisplayCommands, SwitchesAreConfirmedByTheWindowManager) {
    const std::string label = "display-S-main";

    // The window manager misses the toolkit's full-screen request.
    wm.drop = 1;
    ASSERT_TRUE(open({"S", nullopt, nullopt, "RIGHT", nullopt, nullopt}));
    EXPECT_TRUE(covers(label, "RIGHT"));
    const uint64_t id = window(label).native_id;
    EXPECT_EQ(windows.requests, (std::vector<std::pair<uint64_t, bool>>{{id, true}}));

    // Re-targeted to LEFT while full-screen on RIGHT: the toolkit believes it is full-screen
    // already, so only leaving first and entering again moves it.
    windows.requests.clear();
    ASSERT_TRUE(open({"S", nullopt, nullopt, "LEFT", nullopt, nullopt}));
    EXPECT_TRUE(covers(label, "LEFT"));
    ASSERT_FALSE(windows.requests.empty());
    EXPECT_EQ(windows.requests.front(), std::make_pair(id, false));

    // Reopened as a window, and the window manager misses the toolkit's leave: the toolkit says
    // windowed while the monitor is still covered.
    wm.drop = 1;
    ASSERT_TRUE(open({"S", nullopt, nullopt, "LEFT", false, nullopt}));
    EXPECT_FALSE(wm.full.count(id));
    EXPECT_TRUE(window(label).decorations);

    // A window manager that does nothing: both commands answer an error within the limit.
    ASSERT_TRUE(open({"S", nullopt, nullopt, "LEFT", nullopt, nullopt}));
    wm.frozen = true;
    settings.switching.limit = 200ms;
    log::Capture capture;
    const auto started = std::chrono::steady_clock::now();
    const Result<Json> left = exit_display_fullscreen(app, "S", nullopt, settings);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error(), "the display window did not leave full-screen in time");
    wm.frozen = false;
    ASSERT_TRUE(exit_display_fullscreen(app, "S", nullopt, settings));
    wm.frozen = true;
    const Result<Json> entered = open({"S", nullopt, nullopt, "RIGHT", nullopt, nullopt});
    ASSERT_FALSE(entered);
    EXPECT_EQ(entered.error(), "the display window did not become full-screen in time");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(capture.texts(log::Level::Error).size(), 2u);

    // Where nothing can confirm (no window manager that switches full-screen), the toolkit's
    // request stands.
    wm.frozen = false;
    windows.manages = false;
    EXPECT_TRUE(open({"T", nullopt, nullopt, "RIGHT", nullopt, nullopt}));
    EXPECT_TRUE(window("display-T-main").fullscreen);
}

namespace {

// GUI-thread work runs on a thread of its own, one task at a time, as in the program.
struct GuiThreadApp : FakeApp {
    GuiThreadApp() : gui([this] { loop(); }) {}
    ~GuiThreadApp() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        gui.join();
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == gui.get_id(); }
    void run_on_main(std::function<void()> work) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(work));
        }
        wake.notify_all();
    }
    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            auto work = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::thread gui;
};

}  // namespace

// A full-screen request still waiting for its moment must not turn a window full-screen after a
// later request asked for it windowed: the operator's last request decides.
TEST_F(DisplayCommands, LaterRequestWinsOverAPendingSwitch) {
    GuiThreadApp gui;
    gui.manage(std::make_shared<fw::BackendUrl>("http://127.0.0.1:8123"));
    WindowManager gui_wm{gui, monitors.system};
    platform::FakeWindowStates gui_windows;
    gui_windows.look = [&](uint64_t id) { return gui_wm.observe(id); };
    gui_windows.on_request = [&](uint64_t id, bool on) { gui_wm.request(id, on); };
    DisplayCommandSettings slow{monitors, gui_windows, 5000ms, SwitchTimings{300ms, 2000ms, 5ms, 1ms}};

    Result<Json> first = fail("not answered");
    std::thread projecting([&] { first = open_display_window(gui, {"S", nullopt, nullopt, "RIGHT", nullopt, nullopt}, slow); });
    std::this_thread::sleep_for(100ms);  // the window is built; its switch waits for its moment
    const Result<Json> windowed = open_display_window(gui, {"S", nullopt, nullopt, "RIGHT", false, nullopt}, slow);
    projecting.join();
    ASSERT_TRUE(windowed) << windowed.error();
    ASSERT_TRUE(first) << first.error();
    std::this_thread::sleep_for(50ms);
    const bool fullscreen = *gui.run_on_main_wait([&] {
        const FakeApp::Window& w = gui.windows.at("display-S-main");
        return w.fullscreen || gui_wm.full.count(w.native_id) > 0;
    });
    EXPECT_FALSE(fullscreen);
}

// What the window manager reports is taken as it is: a full-screen frame of its own size that
// covers the monitor, or a window not shown (another workspace, minimised) judged by its state
// alone. A window manager that reports the state asked for is never asked again (no leaving and
// entering: the projector would flicker); one whose frame never covers the monitor answers an error.
TEST_F(DisplayCommands, ConfirmationTakesWhatTheWindowManagerReports) {
    const struct {
        const char* name;
        int32_t pad;
        uint32_t short_by;
        bool unmapped;
        bool ok;
    } cases[] = {
        {"a frame larger than the monitor", 8, 0, false, true},
        {"a window not shown", 0, 0, true, true},
        {"a frame short of the monitor", 0, 20, false, false},
    };
    settings.switching.limit = 300ms;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wm.pad = c.pad;
        wm.short_by = c.short_by;
        const std::string session = "S" + std::to_string(n++);
        const std::string label = "display-" + session + "-main";
        windows.look = [this, &c, label](uint64_t id) {
            if (c.unmapped && app.windows.count(label) && app.windows.at(label).native_id == id) wm.unmapped.insert(id);
            return wm.observe(id);
        };
        windows.requests.clear();
        const Result<Json> entered = open({session, nullopt, nullopt, "RIGHT", nullopt, nullopt});
        EXPECT_EQ(entered.ok(), c.ok) << (entered ? "" : entered.error());
        // Reported full-screen from the first look on: never asked again, not even to enter, for
        // the whole wait, whether or not its frame comes.
        EXPECT_TRUE(windows.requests.empty()) << windows.requests.size() << " request(s) made again";
        // Leaving, for a window not shown: its state says windowed.
        if (c.unmapped) EXPECT_TRUE(exit_display_fullscreen(app, session, nullopt, settings));
    }
    EXPECT_EQ(open_switches(), 0u);  // every switch let go of its ticket
}

// The GUI thread builds the window after the command has given up waiting: the window still
// becomes full-screen on its monitor (not a frameless monitor-sized window left as it was built).
TEST_F(DisplayCommands, ABuildAfterTheReplyLimitStillBecomesFullScreen) {
    struct LateApp : FakeApp {
        bool busy = true;
        std::vector<std::function<void()>> queued;
        bool is_main_thread() const override { return !busy; }
        void run_on_main(std::function<void()> work) override {
            if (busy) queued.push_back(std::move(work));
            else work();
        }
    } late;
    WindowManager late_wm{late, monitors.system};
    platform::FakeWindowStates late_windows;
    late_windows.look = [&](uint64_t id) { return late_wm.observe(id); };
    late_windows.on_request = [&](uint64_t id, bool on) { late_wm.request(id, on); };
    DisplayCommandSettings limited{monitors, late_windows, 50ms, SwitchTimings{0ms, 1000ms, 5ms, 1ms}};

    const Result<Json> answer = open_display_window(late, {"S", nullopt, nullopt, "RIGHT", nullopt, nullopt}, limited);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "timed out waiting for main-thread webview build");
    late.busy = false;
    ASSERT_EQ(late.queued.size(), 1u);
    late.queued.front()();
    late.run_tasks();
    const FakeApp::Window& w = late.windows.at("display-S-main");
    EXPECT_TRUE(late_wm.full.count(w.native_id) && late_wm.full.at(w.native_id) == monitors.system[1].physical);
    EXPECT_FALSE(w.decorations);
    EXPECT_EQ(open_switches(), 0u);
}
