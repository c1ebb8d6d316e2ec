// The program's own last-window rule on the real application (offscreen, no display needed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>

#include "app/shell.h"
#include "app/tray.h"
#include "backend/startup.h"
#include "config/context.h"
#include "framework/application_builder.h"
#include "framework/asset_scheme.h"
#include "framework/web_window.h"
#include "platform/ending_signals_fake.h"

#include <QWebEnginePage>
#include <chrono>
#include <csignal>

namespace veltrane::config {
const AssetTable& fixture_assets();
const AssetTable& splash_only_assets();
}

namespace veltrane {
namespace {

struct Outcome {
  std::vector<std::string> trail;  // what happened, in order
  std::vector<std::string> run_events;
  int code = -1;
  bool exit_requested = false;
};

const config::AppContext& fixture_context() {
  static const config::AppContext context = config::build_application_context(config::fixture_assets());
  return context;
}

// Runs the application with `script` as its setup hook; gives up after 30 s with code 99.
Outcome run_app(std::function<void(fw::Application&, Outcome&)> script,
                const config::AppContext& context = fixture_context(),
                std::function<void(fw::ApplicationBuilder&)> configure = {}) {
  Outcome run;
  fw::ApplicationBuilder builder;
  if (configure) configure(builder);
  fw::Application* raw = nullptr;
  builder.setup([&](fw::App&) {
    script(*raw, run);
    return Status{};
  });
  int argc = 1;
  char name[] = "last_window_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<fw::Application> app = std::move(*builder.build(context, argc, argv));
  raw = app.get();
  app->set_window_pending("main", true);
  QTimer::singleShot(30000, app.get(), [&] { app->exit(99); });
  run.code = app->run([&](fw::App& a, const fw::RunEvent& e) {
    if (e.kind == fw::RunEvent::Kind::ExitRequested) run.exit_requested = true;
    run.run_events.push_back(e.kind == fw::RunEvent::Kind::ExitRequested ? "exit" : "close " + e.label);
    on_run_event(a, e);
  });
  return run;
}

fw::WindowOptions main_window() {
  fw::WindowOptions o;
  o.label = "main";
  o.url = "/control/";
  o.size = QSize(640, 400);
  return o;
}

// Runs `step` after `ms` on the GUI thread.
void after(fw::Application& app, int ms, std::function<void()> step) { QTimer::singleShot(ms, &app, std::move(step)); }

TEST(LastWindowRule, ClosingTheSplashBeforeMainExistsDoesNotQuit) {
  Outcome r = run_app([](fw::Application& app, Outcome& run) {
    after(app, 200, [&] { (void)app.close_window("splash"); });
    after(app, 1200, [&] {
      run.trail.push_back(app.window_labels().empty() ? "running without windows" : "splash still there");
      (void)app.create_window(main_window());
    });
    after(app, 2000, [&] {
      run.trail.push_back("main exists");
      (void)app.close_window("main");  // now the last window: the program ends
    });
  });
  EXPECT_EQ(r.trail, (std::vector<std::string>{"running without windows", "main exists"}));
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.exit_requested);
}

// The first end asked for is the one that begins, even before its turn on the GUI thread comes; a
// later one (a reset's, after a tray Quit in the same turn) is refused, so its caller can say so.
TEST(ExitPath, TheFirstEndAskedForBeginsAndALaterOneIsRefused) {
  Outcome r = run_app([](fw::Application& app, Outcome& run) {
    after(app, 200, [&] {
      fw::ExitRequest first;
      first.code = 7;
      first.after_pages = [&] { run.trail.push_back("first's work"); };
      fw::ExitRequest second;
      second.code = 3;
      second.after_pages = [&] { run.trail.push_back("second's work"); };
      run.trail.push_back(app.end(first) ? "first taken" : "first refused");
      run.trail.push_back(app.ending() ? "ending" : "not ending");
      run.trail.push_back(app.end(second) ? "second taken" : "second refused");
    });
  });
  EXPECT_EQ(r.trail, (std::vector<std::string>{"first taken", "ending", "second refused", "first's work"}));
  EXPECT_EQ(r.code, 7);
}

// A restart runs the program again with the command line this one was given, the toolkit's own
// options included (the toolkit takes those out of the arguments it reports).
TEST(ExitPath, ARestartGetsTheArgumentsTheProgramWasGiven) {
  fw::ApplicationBuilder builder;
  builder.setup([](fw::App& app) {
    QTimer::singleShot(100, [&app] { app.restart(); });
    return Status{};
  });
  char program[] = "veltrane", platform[] = "-platform", offscreen[] = "offscreen", link[] = "veltrane://session/AB12CD";
  char* argv[] = {program, platform, offscreen, link, nullptr};
  int argc = 4;
  std::unique_ptr<fw::Application> app = std::move(*builder.build(fixture_context(), argc, argv));
  QTimer::singleShot(30000, app.get(), [&] { app->exit(99); });
  EXPECT_EQ(app->run([](fw::App&, const fw::RunEvent&) {}), 0);
  const fw::EndOfRun end = app->end_of_run();
  EXPECT_TRUE(end.request.restart);
  EXPECT_EQ(end.args, (std::vector<std::string>{"-platform", "offscreen", "veltrane://session/AB12CD"}));
}

// The updater's entry on the exit road lasts the whole run: entries of camera commands whose runs
// came and went (each kept only while its run lives, then swept) do not take it along, so the end
// still stops the updater and an install asked for then is refused instead of cut off later.
TEST(ExitPath, TheEndStopsTheUpdaterWhateverCameAndWentAfterIt) {
  Outcome r = run_app(
      [](fw::Application& app, Outcome& run) {
        (void)app.create_window(main_window());
        for (int command = 0; command < 2; ++command) {
          auto alive = std::make_shared<bool>(true);
          const std::weak_ptr<const void> owner = alive;
          app.wait_on_exit({"the virtual camera registration", [] {}, [owner] { return owner.expired(); }, owner});
        }
        after(app, 300, [&app, &run] {
          fw::ExitRequest request;
          request.after_pages = [&app, &run] {
            app.dispatch("main", "updater|download_and_install", fw::Json::object(), [&run](Result<fw::Json> answer) {
              run.trail.push_back(answer ? "an install began" : answer.error());
            });
          };
          app.end(request);
        });
      },
      fixture_context(), [](fw::ApplicationBuilder& builder) { builder.plugin(std::make_unique<fw::UpdaterPlugin>()); });
  EXPECT_EQ(r.trail, std::vector<std::string>{"the update was stopped because the program is ending"});
  EXPECT_EQ(r.code, 0);
}

// A signal that asks the program to end (logout, shutdown, kill, Ctrl+C) takes the one exit road and
// ends with 0.
TEST(ExitPath, AnEndingSignalTakesTheExitRoad) {
  platform::FakeEndingSignals ending;
  Outcome r = run_app(
      [&ending](fw::Application& app, Outcome& run) {
        (void)app.create_window(main_window());
        after(app, 300, [&ending, &app, &run] {
          ending.raise(SIGTERM);
          run.trail.push_back(app.ending() ? "ending" : "running");
        });
      },
      fixture_context(), [&ending](fw::ApplicationBuilder& builder) { builder.ending_signals(ending); });
  EXPECT_EQ(r.trail, std::vector<std::string>{"ending"});
  EXPECT_EQ(r.run_events, std::vector<std::string>{"exit"});
  EXPECT_EQ(r.code, 0);
}

TEST(LastWindowRule, HidingEveryWindowFromTheTrayDoesNotQuitAndQuitDoes) {
  Outcome r = run_app([](fw::Application& app, Outcome& run) {
    (void)app.create_window(main_window());
    after(app, 200, [&] {
      (void)app.close_window("splash");
      on_tray_menu_event(app, "tray:hide");
    });
    after(app, 1200, [&] {
      auto g = app.window_geometry("main");
      run.trail.push_back(g && !g->visible ? "main hidden, still running" : "unexpected");
      on_tray_menu_event(app, "tray:quit");
    });
  });
  EXPECT_EQ(r.trail, std::vector<std::string>{"main hidden, still running"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.exit_requested);
}

TEST(LastWindowRule, MainThatWillNotComeEndsTheProgramOnceNoWindowIsLeft) {
  Outcome r = run_app([](fw::Application& app, Outcome&) {
    after(app, 200, [&] { (void)app.close_window("splash"); });
    after(app, 800, [&] { app.set_window_pending("main", false); });
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.exit_requested);
}

// "main" cannot be built (its page is missing): the splash closes, no dialog opens, the program ends.
TEST(LastWindowRule, FailedMainBuildEndsTheProgram) {
  static const config::AppContext no_main_page = config::build_application_context(config::splash_only_assets());
  Outcome r = run_app(
      [](fw::Application& app, Outcome& run) {
        after(app, 300, [&] {
          run.trail.push_back(app.has_window("splash") ? "splash shown" : "no splash");
          backend::on_backend_healthy(app, "http://127.0.0.1:9");
        });
      },
      no_main_page);
  EXPECT_EQ(r.trail, std::vector<std::string>{"splash shown"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.exit_requested);
}

// Runs `script` in the page of a window and then `then` with its result (JSON text).
void in_page(fw::Application& app, const std::string& label, const QString& script, std::function<void(QString)> then) {
  app.window(label)->page()->runJavaScript(script, [then](const QVariant& v) { then(v.toString()); });
}

// Runs `then` once `condition` holds in the page of a window (checked every 100 ms).
void when_page(fw::Application& app, const std::string& label, const QString& condition, std::function<void()> then) {
  in_page(app, label, QStringLiteral("String(%1)").arg(condition), [&app, label, condition, then](QString v) {
    if (v == QStringLiteral("true")) return then();
    after(app, 100, [&app, label, condition, then] { when_page(app, label, condition, then); });
  });
}

// The pages that listen to the closing event are waited for, up to three seconds; the others
// are not. Table: what the listening page does, and the bounds of the exit's duration (the
// three-second limit is a coarse timer, which may fire up to 5 % early).
TEST(ExitPath, ClosingEventWaitsForThePagesThatListen) {
  const struct {
    const char* name;
    const char* listener;  // JavaScript run in "main"; empty: no listener
    int at_least_ms, below_ms;
  } cases[] = {
      {"answers after 800 ms",
       "window.__VELTRANE_SHELL__.listen('app:closing', (e) => setTimeout(() =>"
       " window.__VELTRANE_SHELL__.invoke('app|closing_done', { token: e.payload.token }), 800))",
       800, 2500},
      {"never answers", "window.__VELTRANE_SHELL__.listen('app:closing', () => {})", 2800, 5000},
      {"answers with a wrong token",
       "window.__VELTRANE_SHELL__.listen('app:closing', () =>"
       " window.__VELTRANE_SHELL__.invoke('app|closing_done', { token: 'not it' }))",
       2800, 5000},
      {"does not listen", "", 0, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::chrono::steady_clock::time_point asked;
    Outcome r = run_app([&](fw::Application& app, Outcome& run) {
      (void)app.create_window(main_window());
      const QString listen = QString::fromUtf8(c.listener);
      // Once the page API is connected: listen, and ask for the exit once the shell knows.
      when_page(app, "main", QStringLiteral("!!window.__VELTRANE_IPC__"), [&app, &run, &asked, listen] {
        const QString script = listen.isEmpty() ? QStringLiteral("window.__listening = true")
                                                : QStringLiteral("%1.then(() => { window.__listening = true; })").arg(listen);
        in_page(app, "main", script, [](QString) {});
        when_page(app, "main", QStringLiteral("window.__listening === true"), [&app, &run, &asked] {
          run.trail.push_back("exit asked");
          asked = std::chrono::steady_clock::now();
          app.exit(0);
        });
      });
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(r.trail, std::vector<std::string>{"exit asked"});
    EXPECT_EQ(r.code, 0);
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.below_ms);
  }
}

// The window labels in order, as one trail entry.
std::string labels(fw::Application& app) {
  std::string out;
  for (const auto& l : app.window_labels()) out += (out.empty() ? "" : " ") + l;
  return out;
}

// Closing "main" takes the exit road whatever else is open (a display window, at the end of a
// service): its page is told and waited for before any window goes, the display windows close
// with it once the pages have answered, and a second close during the exit changes nothing.
// Table: how "main" is closed.
TEST(ExitPath, ClosingMainWaitsForItsPageWithADisplayWindowOpen) {
  const struct {
    const char* name;
    std::function<void(fw::Application&)> close;
  } ways[] = {
      {"the program closes it", [](fw::Application& app) { (void)app.close_window("main"); }},
      {"its page closes it", [](fw::Application& app) {
         in_page(app, "main", QStringLiteral("window.__VELTRANE_SHELL__.invoke('window|close')"), [](QString) {});
       }},
      {"the window system closes it", [](fw::Application& app) { app.window("main")->close(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::chrono::steady_clock::time_point asked;
    Outcome r = run_app([&](fw::Application& app, Outcome& run) {
      (void)app.create_window(main_window());
      fw::WindowOptions d = main_window();
      d.label = "display-AB12CD-main";
      d.url = "/";
      (void)app.create_window(d);
      (void)app.close_window("splash");
      const QString listen = QStringLiteral(
          "window.__VELTRANE_SHELL__.listen('app:closing', (e) => setTimeout(() =>"
          " window.__VELTRANE_SHELL__.invoke('app|closing_done', { token: e.payload.token }), 1000))"
          ".then(() => { window.__listening = true; })");
      when_page(app, "main", QStringLiteral("!!window.__VELTRANE_IPC__"), [&app, &run, &asked, &way, listen] {
        in_page(app, "main", listen, [](QString) {});
        when_page(app, "main", QStringLiteral("window.__listening === true"), [&app, &run, &asked, &way] {
          asked = std::chrono::steady_clock::now();
          way.close(app);
          after(app, 300, [&app, &run] {
            run.trail.push_back(labels(app));
            (void)app.close_window("main");  // pressed again while the program ends
            app.window("main")->close();
          });
          after(app, 600, [&app, &run] { run.trail.push_back(labels(app)); });
        });
      });
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(r.trail, (std::vector<std::string>{"display-AB12CD-main main", "display-AB12CD-main main"}));
    EXPECT_EQ(r.run_events, (std::vector<std::string>{"close splash", "close main", "exit"}));
    EXPECT_EQ(r.code, 0);
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 2800);
  }
}

// The order of the road: work that must not be cut off is asked to stop as the end begins and is
// waited for; the request's own work (a reset's) runs only once the page has answered.
TEST(ExitPath, PendingWorkIsStoppedAndWaitedForAndTheRequestsWorkFollowsThePages) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point asked, stopped, after_pages, ended_at;
  Outcome r = run_app([&](fw::Application& app, Outcome& run) {
    (void)app.create_window(main_window());
    (void)app.close_window("splash");
    auto ends = std::make_shared<Clock::time_point>(Clock::time_point::max());
    app.wait_on_exit({"slow work",
                      [ends, &stopped] {
                        stopped = Clock::now();
                        *ends = stopped + std::chrono::milliseconds(1500);
                      },
                      [ends] { return Clock::now() >= *ends; }});
    const QString listen = QStringLiteral(
        "window.__VELTRANE_SHELL__.listen('app:closing', (e) => setTimeout(() =>"
        " window.__VELTRANE_SHELL__.invoke('app|closing_done', { token: e.payload.token }), 800))"
        ".then(() => { window.__listening = true; })");
    when_page(app, "main", QStringLiteral("!!window.__VELTRANE_IPC__"), [&app, &run, &asked, &after_pages, listen] {
      in_page(app, "main", listen, [](QString) {});
      when_page(app, "main", QStringLiteral("window.__listening === true"), [&app, &run, &asked, &after_pages] {
        fw::ExitRequest request;
        request.after_pages = [&after_pages, &run, &app] {
          after_pages = Clock::now();
          run.trail.push_back(app.has_window("main") ? "work with main still open" : "work after main closed");
        };
        asked = Clock::now();
        app.end(request);
      });
    });
  });
  ended_at = Clock::now();
  auto ms = [&](Clock::time_point t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count(); };
  EXPECT_EQ(r.trail, std::vector<std::string>{"work with main still open"});
  EXPECT_LT(ms(stopped), 300);
  EXPECT_GE(ms(after_pages), 800);
  EXPECT_GE(ms(ended_at), 1500);
  EXPECT_EQ(r.code, 0);
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  const std::string state = "/tmp/veltrane-last-window-" + std::to_string(getpid());
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("XDG_DATA_HOME", state.c_str(), 1);
  veltrane::fw::register_page_scheme();
  int rc = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  // The web engine writes its state as the application object goes: the folder goes after it.
  std::error_code ignored;
  std::filesystem::remove_all(state, ignored);
  return rc;
}
