/*
 * Tests for the logging module: reading a level name from text and from the VELTRANE_LOG variable,
 * dropping records by the filter, and writing to a file that rotates at a size limit. The filter
 * set by set_filter outlives each test, so every test that changes it sets it back to Warn before
 * it ends. Records are checked through a Capture, which collects what the filter lets through, or
 * by reading the files that open_file writes.
 */
#include "framework/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_app.h"

namespace veltrane::log {
namespace {

// parse_level matches names without regard to case and trims white space at both ends only. An
// unknown name, an empty string, a name split by a space and the longer "warning" all give no
// level.
TEST(LogLevel, ParsesNamesIgnoringCaseAndSurroundingSpace) {
  struct Case {
    const char* text;
    std::optional<Level> want;
  } cases[] = {
      {" Debug ", Level::Debug}, {"OFF", Level::Off},     {"error", Level::Error}, {"\twarn\n", Level::Warn},
      {"Info", Level::Info},     {"TRACE", Level::Trace}, {"verbose", std::nullopt}, {"", std::nullopt},
      {"de bug", std::nullopt},  {"warning", std::nullopt},
      // Unicode white space around the name counts as white space too (no-break, ideographic,
      // em and paragraph separators); inside the name it does not.
      {"\u00a0debug\u3000", Level::Debug}, {"\u2003info\u2029", Level::Info}, {"in\u00a0fo", std::nullopt},
  };
  // The quoted text is printed with a failure so that leading or trailing white space can be seen.
  for (const auto& c : cases) EXPECT_EQ(parse_level(c.text), c.want) << '"' << c.text << '"';
}

// level_from_env uses Warn whenever the variable is unset or holds text that names no level, bytes
// that are not text included. A name it does parse, Off among them, is taken as it is.
TEST(LogLevel, EnvironmentDefaultsToWarn) {
  struct Case {
    const char* value;  // null: unset
    Level want;
  } cases[] = {{nullptr, Level::Warn}, {" Debug ", Level::Debug}, {"verbose", Level::Warn},
               {"OFF", Level::Off},    {"\xff\xfe", Level::Warn}};
  for (const auto& c : cases) {
    if (c.value) setenv("VELTRANE_LOG", c.value, 1);
    else unsetenv("VELTRANE_LOG");
    EXPECT_EQ(level_from_env(), c.want) << (c.value ? c.value : "(unset)");
  }
  // The variable is removed after the loop so that no later test reads the last case's value.
  unsetenv("VELTRANE_LOG");
}

TEST(LogFilter, DropsRecordsMoreVerboseThanTheFilterAndOffDropsAll) {
  Capture capture;
  set_filter(Level::Info);
  debug("hidden");
  info("shown");
  error("also shown");
  set_filter(Level::Off);
  error("dropped");
  // The filter goes back to Warn before the assertion, because a failed ASSERT leaves the test at
  // once and would keep Off in place for the tests that follow.
  set_filter(Level::Warn);
  // Under Info, debug is dropped and info and error pass; under Off, even error is dropped. That
  // leaves two records, only one of them at Info.
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.texts(Level::Info), std::vector<std::string>{"shown"});
}

TEST(LogFile, RotatesBeforePassingTheLimitAndCarriesTheTarget) {
  // The process id in the folder's name keeps runs of the test at the same time apart; remove_all
  // clears anything a run before left there.
  auto dir = std::filesystem::temp_directory_path() / ("veltrane-log-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  // An empty optional from open_file means the file opened with a limit of 400 bytes.
  ASSERT_EQ(open_file(dir, 400), std::nullopt);
  set_filter(Level::Info);
  // Twenty records with their prefixes come to more than 400 bytes, so at least one rotation into
  // veltrane.log.1 must happen.
  for (int i = 0; i < 20; ++i) info("line number " + std::to_string(i));
  close_file();
  set_filter(Level::Warn);
  // Neither file is over the limit, so the log rotates before a write would take it past 400
  // bytes, not after.
  EXPECT_LE(std::filesystem::file_size(dir / "veltrane.log"), 400u);
  EXPECT_LE(std::filesystem::file_size(dir / "veltrane.log.1"), 400u);
  std::ifstream in(dir / "veltrane.log");
  std::string first;
  std::getline(in, first);
  // The first line of the file written after rotation still holds the level and the target
  // "veltrane_lib" in front of the message.
  EXPECT_NE(first.find("INFO veltrane_lib: line number"), std::string::npos) << first;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltrane::log
