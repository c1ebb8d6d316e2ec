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
#include "framework/application.h"
#include "framework/asset_scheme.h"

namespace veltrane::config {
const AssetTable& fixture_assets();
const AssetTable& splash_only_assets();
}

namespace veltrane {
namespace {

struct Outcome {
  std::vector<std::string> trail;  // what happened, in order
  int code = -1;
  bool exit_requested = false;
};

const config::AppContext& fixture_context() {
  static const config::AppContext context = config::build_application_context(config::fixture_assets());
  return context;
}

// Runs the application with `script` as its setup hook; gives up after 30 s with code 99.
Outcome run_app(std::function<void(fw::Application&, Outcome&)> script,
                const config::AppContext& context = fixture_context()) {
  Outcome run;
  fw::ApplicationBuilder builder;
  fw::Application* raw = nullptr;
  builder.setup([&](fw::App&) {
    script(*raw, run);
    return Status{};
  });
  int argc = 1;
  char name[] = "last_window_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<fw::Application> app = builder.build(context, argc, argv);
  raw = app.get();
  app->set_window_pending("main", true);
  QTimer::singleShot(30000, app.get(), [&] { app->exit(99); });
  run.code = app->run([&](fw::App& a, const fw::RunEvent& e) {
    if (e.kind == fw::RunEvent::Kind::ExitRequested) run.exit_requested = true;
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

TEST(ExitPath, ClosingMainTakesDisplayWindowsAlongAndExitCodesPassThrough) {
  Outcome r = run_app([](fw::Application& app, Outcome& run) {
    (void)app.create_window(main_window());
    fw::WindowOptions d = main_window();
    d.label = "display-AB12CD-main";
    (void)app.create_window(d);
    after(app, 300, [&] { (void)app.close_window("main"); });
    after(app, 1300, [&] {
      for (const auto& l : app.window_labels()) run.trail.push_back(l);
      app.exit(3);
    });
  });
  EXPECT_EQ(r.trail, std::vector<std::string>{"splash"});
  EXPECT_EQ(r.code, 3);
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
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(state, ignored);
  return rc;
}
