/*
 * Tests for WindowStateStore, which keeps a window's geometry and four flags per label in a JSON
 * file. put() records an entry, save() writes the file, and a new store made on the same path
 * reads it back through get(). Denied labels given to the constructor, exact or with a trailing
 * star, are never returned and are not tracked. Each test works in a folder named by the process
 * id and removes it at the end. A damaged file or a wrongly typed entry must not stop the store
 * from loading.
 */
#include "framework/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <unistd.h>

namespace veltrane::fw {
namespace {

// The folder is named by the process id so parallel test processes do not share files. It is
// created on each call because an earlier test may have removed it.
std::filesystem::path temp_file(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("veltrane-ws-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(WindowState, RoundTripsEveryKindButNeverTheDeniedLabel) {
  auto file = temp_file("state.json");
  // Leftovers of an earlier run are removed so the first store starts with no saved state.
  std::filesystem::remove(file);
  {
    WindowStateStore store(file, {"splash"});
    store.put("main", {QRect(10, 20, 1440, 900), true, false, false, true});
    store.put("splash", {QRect(1, 2, 480, 320), false, true, false, false});
    store.save();
  }
  // The inner block has ended, so this store reads only what save() wrote.
  WindowStateStore again(file, {"splash"});
  auto main = again.get("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->geometry, QRect(10, 20, 1440, 900));
  EXPECT_TRUE(main->maximized);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->fullscreen);
  EXPECT_FALSE(again.get("splash"));
  EXPECT_FALSE(again.tracks("splash"));
  std::filesystem::remove_all(file.parent_path());
}

// Display windows follow the request that opens them: a state saved by an earlier run (labels
// repeat, the session id is kept) is never applied, and none is kept.
TEST(WindowState, PatternDeniesEveryDisplayWindow) {
  auto file = temp_file("display.json");
  std::filesystem::remove(file);
  {
    WindowStateStore earlier(file, {"splash"});
    earlier.put("display-AB12CD-main", {QRect(1920, 0, 1280, 1024), false, true, false, true});
    earlier.save();
  }
  WindowStateStore store(file, {"splash", "display-*"});
  EXPECT_FALSE(store.get("display-AB12CD-main"));
  // The star matches by prefix, so even the bare prefix is denied. The capitalized label is still
  // tracked, so the match is case-sensitive.
  EXPECT_FALSE(store.tracks("display-"));
  EXPECT_TRUE(store.tracks("main"));
  EXPECT_TRUE(store.tracks("Display-AB12CD-main"));
  std::filesystem::remove_all(file.parent_path());
}

TEST(WindowState, ADamagedFileStartsAfresh) {
  auto file = temp_file("damaged.json");
  // Unterminated JSON: the store loads it as empty, and save() replaces it with a file a fresh
  // store can read.
  std::ofstream(file) << "{ not json";
  WindowStateStore store(file, {});
  EXPECT_FALSE(store.get("main"));
  store.put("main", {QRect(0, 0, 800, 600), false, true, true, false});
  store.save();
  EXPECT_TRUE(WindowStateStore(file, {}).get("main"));
  std::filesystem::remove_all(file.parent_path());
}

// An entry with a value of the wrong type (a hand-edited or foreign file) is not used, and the
// other windows' entries still are; the program starts either way.
TEST(WindowState, AWronglyTypedEntryIsLeftOutAndTheRestKept) {
  const char* const wrong[] = {R"("x": "10")", R"("width": 1.5)", R"("height": 4294967296)", R"("maximized": 1)",
                               R"("visible": null)", R"("fullscreen": "true")", R"("decorations": [])"};
  for (const char* value : wrong) {
    SCOPED_TRACE(value);
    auto file = temp_file("typed.json");
    std::ofstream(file) << R"({"main": {"x": 10, "y": 20, "width": 1440, "height": 900, )" << value
                        << R"(}, "other": {"x": 1, "y": 2, "width": 640, "height": 480, "visible": false}})";
    // An optional lets the construction sit inside ASSERT_NO_THROW while the store is still used
    // after it.
    std::optional<WindowStateStore> store;
    ASSERT_NO_THROW(store.emplace(file, std::vector<std::string>{}));
    EXPECT_FALSE(store->get("main"));
    auto other = store->get("other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->geometry, QRect(1, 2, 640, 480));
    EXPECT_FALSE(other->visible);
  }
  // Every pass rewrote the same file, so the folder is removed once, after the loop.
  std::filesystem::remove_all(temp_file("typed.json").parent_path());
}

}  // namespace
}  // namespace veltrane::fw
