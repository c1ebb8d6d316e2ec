// Where the application's folders are: the XDG base variables when they hold an absolute path,
// else the user's home folder.
#include "framework/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/user_dirs_fake.h"

namespace veltrane::fw {
namespace {

// XDG_DATA_HOME counts only when it holds an absolute path. A relative or empty value falls back
// to .local/share under the home folder, and with neither an absolute value nor a home the result
// is an error.
TEST(Paths, BaseVariablesCountOnlyWhenAbsoluteElseTheHomeFolder) {
  struct Case {
    const char* what;
    const char* data_home;  // nullptr: unset
    std::optional<std::filesystem::path> home;
    std::string data;       // empty: an error
  };
  const Case cases[] = {
      {"unset", nullptr, "/home/u", "/home/u/.local/share/xyz.id"},
      {"absolute", "/srv/data", "/home/u", "/srv/data/xyz.id"},
      {"absolute without a home", "/srv/data", std::nullopt, "/srv/data/xyz.id"},
      {"relative", "data", "/home/u", "/home/u/.local/share/xyz.id"},
      {"empty", "", "/home/u", "/home/u/.local/share/xyz.id"},
      {"unset without a home", nullptr, std::nullopt, ""},
  };
  // The fake user directories supply the home folder for each case, so the real HOME plays no
  // part.
  platform::FakeUserDirs user;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.data_home) setenv("XDG_DATA_HOME", c.data_home, 1);
    else unsetenv("XDG_DATA_HOME");
    // XDG_STATE_HOME is always relative here, so app_state_dir always falls back to .local/state
    // under the home, or to the error about HOME when there is no home.
    setenv("XDG_STATE_HOME", "relative", 1);
    user.home_folder = c.home;
    const auto data = app_data_dir("xyz.id", user);
    if (c.data.empty()) {
      ASSERT_FALSE(data);
      EXPECT_EQ(data.error(), "the home folder is unknown (HOME is not set)");
    } else {
      ASSERT_TRUE(data) << data.error();
      EXPECT_EQ(*data, c.data);
    }
    const auto state = app_state_dir("xyz.id", user);
    EXPECT_EQ(state ? state->string() : state.error(),
              c.home ? (*c.home / ".local/state/xyz.id").string() : "the home folder is unknown (HOME is not set)");
  }
  // Both variables are removed so that later tests do not inherit the last case's values.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace veltrane::fw
