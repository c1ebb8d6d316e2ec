/*
 * Tests the tray handlers on a fake app that has, or lacks, a "main" window. Menu ids hide, show
 * or quit. Only a released left click on the icon shows main. Each test reads back main's
 * visibility, its focus count and the exit code.
 */
#include "app/tray.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace veltrane {
namespace {

void add_main(fw::FakeApp& app) {
  fw::WindowOptions o;
  o.label = "main";
  (void)app.create_window(o);
}

TEST(TrayMenu, HideThenShowRestoresMainAndQuitExitsWithZero) {
  fw::FakeApp app;
  add_main(app);
  on_tray_menu_event(app, "tray:hide");
  EXPECT_FALSE(app.windows["main"].visible);
  // exit_code stays unset until quit; the later check expects 0, so "not set" is what EXPECT_FALSE
  // tests here.
  EXPECT_FALSE(app.exit_code);
  on_tray_menu_event(app, "tray:show");
  EXPECT_TRUE(app.windows["main"].visible);
  EXPECT_EQ(app.windows["main"].focus_count, 1);
  // An unknown id and the wrong-case "Tray:quit" are ignored and do not exit.
  on_tray_menu_event(app, "tray:other");
  on_tray_menu_event(app, "Tray:quit");
  EXPECT_FALSE(app.exit_code);
  on_tray_menu_event(app, "tray:quit");
  EXPECT_EQ(app.exit_code, 0);
}

// Without a main window, show and hide create nothing and do not exit.
TEST(TrayMenu, WithoutMainShowAndHideDoNothing) {
  fw::FakeApp app;
  on_tray_menu_event(app, "tray:show");
  on_tray_menu_event(app, "tray:hide");
  EXPECT_TRUE(app.windows.empty());
  EXPECT_FALSE(app.exit_code);
}

// Presses, other buttons, double clicks and hover events leave main hidden and unfocused.
TEST(TrayIcon, OnlyAReleasedLeftClickShowsMain) {
  using E = TrayIconEvent;
  struct Case {
    E event;
    bool shows;
  } cases[] = {
      {{E::Kind::Click, E::Button::Left, E::State::Up}, true},
      {{E::Kind::Click, E::Button::Left, E::State::Down}, false},
      {{E::Kind::Click, E::Button::Right, E::State::Up}, false},
      {{E::Kind::Click, E::Button::Middle, E::State::Up}, false},
      {{E::Kind::DoubleClick, E::Button::Left, E::State::Up}, false},
      {{E::Kind::Enter}, false},
      {{E::Kind::Move}, false},
      {{E::Kind::Leave}, false},
  };
  for (const auto& c : cases) {
    fw::FakeApp app;
    add_main(app);
    // Main is hidden first so that a show can be seen.
    app.windows["main"].visible = false;
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(app.windows["main"].visible, c.shows);
    EXPECT_EQ(app.windows["main"].focus_count, c.shows ? 1 : 0);
  }
}

}  // namespace
}  // namespace veltrane
