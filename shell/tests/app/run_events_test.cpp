/*
 * Tests the shell's start-up choices and run-loop handlers against a fake application. The
 * handlers covered are the backend plan built from two optional settings, the display-window label
 * test, close and exit requests, and a second launch. Each test builds its own fw::FakeApp, adds
 * windows by label, calls one handler, and then reads what the fake recorded: closed labels,
 * visibility, focus counts and kills. Log tests raise the filter before the handler runs and set
 * it back to Warn before checking the captured records.
 */
#include <gtest/gtest.h>

#include "app/shell.h"
#include "fake_app.h"

namespace veltrane {
namespace {

TEST(BackendPlan, SkipSidecarAndDevUrlMatrix) {
  struct Case {
    const char* skip;
    const char* url;
    bool skipped;
    const char* want_url;
  } cases[] = {
      {nullptr, nullptr, false, ""},
      {nullptr, "http://127.0.0.1:9000", false, ""},
      {"", nullptr, true, "http://localhost:8000"},
      {"1", nullptr, true, "http://localhost:8000"},
      {"", "", true, ""},  // an empty URL is used as it is
      {"yes", " http://127.0.0.1:9000 ", true, " http://127.0.0.1:9000 "},
      {"1", "\xff", true, "http://localhost:8000"},  // not valid UTF-8: as if unset
      {"\xfe", "http://127.0.0.1:9000", false, ""},
  };
  for (const auto& c : cases) {
    BackendPlan p = backend_plan(c.skip, c.url);
    // A null pointer is printed as "(unset)" so a failing case can still be named.
    EXPECT_EQ(p.skip_sidecar, c.skipped) << (c.skip ? c.skip : "(unset)");
    EXPECT_EQ(p.url, c.want_url) << (c.url ? c.url : "(unset)");
  }
}

// Only an exact, case-sensitive leading "display-" counts, and the bare prefix alone is enough.
TEST(DisplayLabel, PrefixIsExactAndCaseSensitive) {
  struct Case {
    const char* label;
    bool display;
  } cases[] = {{"display-", true},          {"display-AB12CD-main", true}, {"display-AB12CD-", true},
               {"Display-AB12CD-main", false}, {"display", false},            {"displa", false},
               {"main", false},              {"splash", false},              {"xdisplay-a", false}};
  for (const auto& c : cases) EXPECT_EQ(is_display_label(c.label), c.display) << c.label;
}

// The created window handle is discarded; these tests only need windows to exist under the given
// labels.
void add_windows(fw::FakeApp& app, std::initializer_list<const char*> labels) {
  for (const char* l : labels) {
    fw::WindowOptions o;
    o.label = l;
    (void)app.create_window(o);
  }
}

TEST(RunEvents, ClosingMainClosesOnlyDisplayWindows) {
  fw::FakeApp app;
  add_windows(app, {"main", "splash", "display-", "display-AB-main", "Display-AB-main", "displa"});
  on_run_event(app, {fw::RunEvent::Kind::CloseRequested, "main"});
  // Only the two labels starting exactly with "display-" are closed; "Display-AB-main", "displa",
  // "splash" and main itself stay open.
  EXPECT_EQ(app.closed, (std::vector<std::string>{"display-", "display-AB-main"}));
}

TEST(RunEvents, ClosingAnyOtherWindowClosesNothing) {
  // "Main" shows that the match on main is case sensitive, and a display window's own close closes
  // nothing.
  for (const char* label : {"splash", "display-AB-main", "Main", "library"}) {
    fw::FakeApp app;
    add_windows(app, {"main", "splash", "display-AB-main"});
    on_run_event(app, {fw::RunEvent::Kind::CloseRequested, label});
    EXPECT_TRUE(app.closed.empty()) << label;
  }
}

// The kill count lives in the test through a pointer, so it can still be read after the child is
// handed to the sidecar. pid 4242 is the value the expected log line names.
struct FakeChild : fw::ChildProcess {
  explicit FakeChild(int* kills, bool fails = false) : kills(kills), fails(fails) {}
  long pid() const override { return 4242; }
  Status kill() override {
    ++*kills;
    if (fails) return fail("Operation not permitted");
    return {};
  }
  int* kills;
  bool fails;
};

TEST(RunEvents, ExitStopsTheSidecarOnceAndLogs) {
  fw::FakeApp app;
  int kills = 0;
  auto sidecar = app.manage(std::make_shared<fw::SidecarChild>());
  sidecar->child = std::make_unique<FakeChild>(&kills);
  log::Capture capture;
  log::set_filter(log::Level::Info);
  on_run_event(app, {fw::RunEvent::Kind::ExitRequested, "", 0});
  // A second exit request, with its extra field set, must not kill again: kills stays at 1.
  on_run_event(app, {fw::RunEvent::Kind::ExitRequested, "", 0, true});
  log::set_filter(log::Level::Warn);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(capture.texts(log::Level::Info), std::vector<std::string>{"Stopping sidecar (pid 4242)"});
}

TEST(RunEvents, FailedKillIsLoggedAndExitGoesOn) {
  fw::FakeApp app;
  int kills = 0;
  app.manage(std::make_shared<fw::SidecarChild>())->child = std::make_unique<FakeChild>(&kills, true);
  log::Capture capture;
  on_run_event(app, {fw::RunEvent::Kind::ExitRequested, "", 0});
  // A failing kill is logged at Warn with the kill's own text, and the handler returns normally.
  EXPECT_EQ(capture.texts(log::Level::Warn), std::vector<std::string>{"Failed to kill sidecar: Operation not permitted"});
}

TEST(RunEvents, DevelopmentModeExitStopsNothing) {
  fw::FakeApp app;  // no SidecarChild managed at all
  log::Capture capture;
  // Even at Trace level nothing is logged when no sidecar is managed.
  log::set_filter(log::Level::Trace);
  on_run_event(app, {fw::RunEvent::Kind::ExitRequested, "", 0});
  log::set_filter(log::Level::Warn);
  EXPECT_TRUE(capture.records().empty());
}

TEST(SecondLaunch, LogsArgumentsAndBringsMainForward) {
  log::Capture capture;
  log::set_filter(log::Level::Info);
  fw::FakeApp app;
  add_windows(app, {"main"});
  app.windows["main"].visible = false;
  // The hidden main window is shown and focused once, and every argument is logged as a quoted
  // list.
  on_secondary_instance(app, {"/opt/veltrane/veltrane", "veltrane://session/AB12CD"}, "/home");
  EXPECT_TRUE(app.windows["main"].visible);
  EXPECT_EQ(app.windows["main"].focus_count, 1);

  fw::FakeApp early;
  add_windows(early, {"splash"});  // no main yet
  // With no main window yet, the launch is still logged but no other window is focused.
  on_secondary_instance(early, {"/opt/veltrane/veltrane"}, "/");
  log::set_filter(log::Level::Warn);
  EXPECT_FALSE(early.windows["splash"].focus_count);
  EXPECT_EQ(capture.texts(log::Level::Info),
            (std::vector<std::string>{
                "single-instance: secondary launch with args [\"/opt/veltrane/veltrane\", \"veltrane://session/AB12CD\"]",
                "single-instance: secondary launch with args [\"/opt/veltrane/veltrane\"]"}));
}

}  // namespace
}  // namespace veltrane
