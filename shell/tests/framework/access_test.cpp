/*
 * Checks the command grant rules and the built-in application context against fixed expectations.
 * One test runs a table of window-label and command pairs through allows(). Another counts the
 * grant lists from capabilities(), so adding or removing a grant means updating these numbers. The
 * remaining tests pin window pattern matching, plus the declared splash window and identity of the
 * context built from the embedded assets.
 */
#include "config/access.h"

#include <gtest/gtest.h>

#include <set>

#include "config/context.h"

namespace veltrane::config {
namespace {

// Labels match case-sensitively and exactly, except for the display- prefix.
// "Display-AB12CD-main", "Main" and "main2" are refused, while a bare "display-" counts as a
// display window.
TEST(AccessRules, MatrixOfLabelsAndCommands) {
  const AccessRules& rules = access_rules();
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "window|minimize", true},
      {"main", "window|start_dragging", true},
      {"main", "window|set_fullscreen", false},
      {"main", "process|restart", true},
      {"main", "updater|check", true},
      {"main", "app|version", true},
      {"splash", "window|start_dragging", true},  // same rights as "main"
      {"splash", "process|exit", true},
      {"splash", "window|set_decorations", false},
      {"display-AB12CD-main", "window|set_fullscreen", true},
      {"display-AB12CD-main", "window|set_decorations", true},
      {"display-AB12CD-main", "window|minimize", false},
      {"display-AB12CD-main", "window|start_dragging", false},
      {"display-AB12CD-main", "process|restart", false},
      {"display-AB12CD-main", "app|version", true},
      {"display-AB12CD-main", "app|closing_done", true},
      {"splash", "app|closing_done", true},
      {"display-", "window|set_fullscreen", true},
      {"Display-AB12CD-main", "app|version", false},
      {"main2", "app|version", false},
      {"Main", "app|version", false},
      {"library", "app|version", false},
      {"main", "window|set_size", false},        // never granted
      {"main", "window|create", false},
      {"main", "window_state|save", false},
      {"main", "reset_app_data", false},         // the program's own commands are not under these rules
      {"main", "print|document", true},          // printing: the main window alone
      {"splash", "print|document", false},
      {"display-AB12CD-main", "print|document", false},
      {"main", "app|startup_notices", true},
      {"splash", "app|startup_notices", false},
  };
  // The label and command are streamed on failure, so the failing row is named.
  for (const auto& c : cases)
    EXPECT_EQ(rules.allows(c.label, c.command), c.allowed) << c.label << " / " << c.command;
}

TEST(AccessRules, GrantTableSizes) {
  const auto& caps = access_rules().capabilities();
  ASSERT_EQ(caps.size(), 3u);
  std::set<std::string> main(caps[0].commands.begin(), caps[0].commands.end());
  std::set<std::string> display(caps[1].commands.begin(), caps[1].commands.end());
  // A set drops duplicates, so equal sizes show that each list names every command once.
  EXPECT_EQ(main.size(), caps[0].commands.size()) << "duplicate grant";
  EXPECT_EQ(display.size(), caps[1].commands.size()) << "duplicate grant";
  std::size_t both = 0;
  // Counts commands granted in both lists. display.count() is 0 or 1 because display is a set.
  for (const auto& c : main) both += display.count(c);
  EXPECT_EQ(both, 93u);
  // With 93 shared, main holds 107 and display holds 95. That gives 107 + 95 - 93 = 109 distinct
  // commands, and the 2 main-only extras of the third grant make 111.
  EXPECT_EQ(main.size() - both, 14u);
  EXPECT_EQ(display.size() - both, 2u);
  // Two more grants, for "main" alone: 111 in all.
  EXPECT_EQ(caps[2].windows, std::vector<std::string>{"main"});
  EXPECT_EQ(caps[2].commands, (std::vector<std::string>{"print|document", "app|startup_notices"}));
  EXPECT_EQ(main.size() + display.size() - both + caps[2].commands.size(), 111u);
}

TEST(WindowPattern, ExactOrPrefixWithStar) {
  // A trailing star means a prefix match, and an empty remainder also matches. Without a star, the
  // pattern must equal the label exactly.
  EXPECT_TRUE(window_pattern_matches("display-*", "display-"));
  EXPECT_TRUE(window_pattern_matches("display-*", "display-x-y"));
  EXPECT_FALSE(window_pattern_matches("display-*", "display"));
  EXPECT_FALSE(window_pattern_matches("display-*", "DISPLAY-x"));
  EXPECT_TRUE(window_pattern_matches("main", "main"));
  EXPECT_FALSE(window_pattern_matches("main", "mainx"));
}

TEST(ApplicationContext, DeclaresTheSplashAndIdentity) {
  AppContext c = build_application_context(embedded_assets());
  EXPECT_EQ(c.version, "2.3.0");
  EXPECT_EQ(c.identifier, "xyz.tindervex.veltrane");
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"veltrane"});
  // Exactly one window is declared, the splash.
  ASSERT_EQ(c.windows.size(), 1u);
  const DeclaredWindow& s = c.windows[0];
  EXPECT_EQ(s.label, "splash");
  EXPECT_EQ(s.page, "splash.html");
  EXPECT_EQ(s.width, 480);
  EXPECT_EQ(s.height, 320);
  EXPECT_TRUE(s.centered && s.transparent && s.visible);
  EXPECT_FALSE(s.resizable || s.decorations);
  EXPECT_NE(c.updater_endpoint.find("/clients/brennix/artifacts/releases/latest.json"), std::string::npos);
  EXPECT_EQ(c.updater_public_key.size(), 152u);
  // A 32 by 32 PNG.
  ASSERT_GT(c.default_icon_png.size(), 24u);
  EXPECT_EQ(c.default_icon_png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace veltrane::config
