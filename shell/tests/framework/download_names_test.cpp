/*
 * Checks how a suggested download name becomes a plain file name, how a number is put into a name,
 * and how a staged file is moved into a folder under the first free name. PublishTest runs
 * publish_without_replacing() against the real file system, in a fresh folder for each test. The
 * last test uses FakeFiles to force a fully taken series of names and then a refused move.
 */
#include "framework/download_names.h"

#include <gtest/gtest.h>

#include "platform/files_fake.h"

#include <fstream>
#include <sstream>

namespace veltrane::fw {
namespace {

namespace fs = std::filesystem;

// Folder separators become underscores, control and right-to-left override characters are dropped,
// and leading and trailing spaces and dots are trimmed. A name left empty becomes "download".
TEST(PlainFileName, ReducesSuggestedNames) {
  // A 300-byte stem plus ".xlsx" is cut to a 235-byte stem, so the whole name is 240 bytes and
  // keeps its extension.
  const std::string long_base(300, 'a');
  struct Case {
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"veltrane-history-AB12.csv", "veltrane-history-AB12.csv"},
      {"veltrane-theme-Sunday Evening.json", "veltrane-theme-Sunday Evening.json"},
      {"veltrane-theme-../../.bashrc.json", "veltrane-theme-.._.._.bashrc.json"},  // no folders
      {"../../etc/passwd", "_.._etc_passwd"},
      {"/abs/path.txt", "_abs_path.txt"},
      {"a\\b.txt", "a_b.txt"},
      {"line\nbreak\t\x01\x7f.md", "linebreak.md"},               // control characters
      {"evil\xE2\x80\xAEtxt.exe", "eviltxt.exe"},                   // right-to-left override
      {"  .hidden.json ", "hidden.json"},                          // no hidden or blank-edged name
      {"..", "download"},
      {"", "download"},
      {"\n\r", "download"},
      {"Gnade für alle — Römer 8.docx", "Gnade für alle — Römer 8.docx"},
      {long_base + ".xlsx", std::string(235, 'a') + ".xlsx"},      // cut, extension kept
      {"caf\xC3.txt", "caf\xEF\xBF\xBD.txt"},                      // invalid UTF-8: a replacement character
  };
  for (const Case& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(PlainFileName, LongMultibyteNamesAreCutOnCharacterBoundaries) {
  std::string base;
  // Gives 400 bytes of two-byte characters plus ".md". The cut must stay within 240 bytes without
  // splitting a character, and reducing the result again changes nothing.
  for (int i = 0; i < 200; ++i) base += "\xC3\xA9";  // "é", two bytes each
  const std::string name = plain_file_name(base + ".md");
  EXPECT_LE(name.size(), 240u);
  EXPECT_EQ(name.substr(name.size() - 3), ".md");
  EXPECT_EQ(plain_file_name(name), name) << "a reduced name is already plain";
}

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
  struct Case {
    const char* name;
    int n;
    const char* expected;
  } cases[] = {
      {"a.json", 0, "a.json"},
      {"a.json", 1, "a (1).json"},
      {"veltrane-history-X.csv", 12, "veltrane-history-X (12).csv"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 1, "README (1)"},
      {"notes.", 1, "notes (1)."},
  };
  // The number goes before the last dot only, so "archive.tar.gz" gets it before ".gz". A number
  // of 0 leaves the name unchanged.
  for (const Case& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name << " " << c.n;
}

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so separate runs and tests do not
    // share files. Any leftover folder is removed first.
    dir_ = fs::temp_directory_path() / ("veltrane-publish-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path stage(const std::string& content) {
    // Staged names start with a dot and count up, so they never collide with each other or with
    // the published names.
    const fs::path p = dir_ / (".staged-" + std::to_string(counter_++));
    std::ofstream(p) << content;
    return p;
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  int counter_ = 0;
};

TEST_F(PublishTest, NeverReplacesAndNumbersInTurn) {
  std::ofstream(dir_ / "outline.md") << "kept";
  std::ofstream(dir_ / "outline (2).md") << "also kept";
  // With outline.md and outline (2).md taken, each publish takes the lowest free number: 1, then 3
  // (skipping the existing 2), then 4.
  const char* expected[] = {"outline (1).md", "outline (3).md", "outline (4).md"};
  for (const char* name : expected) {
    // The staged content is the expected name, so reading the published file shows which staged
    // file landed where.
    const fs::path staged = stage(name);
    auto saved = publish_without_replacing(staged, dir_, "outline.md", platform::system_files());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->filename(), name);
    EXPECT_EQ(read(*saved), name);
    EXPECT_FALSE(fs::exists(staged)) << "the staged file is gone";
  }
  EXPECT_EQ(read(dir_ / "outline.md"), "kept");
  EXPECT_EQ(read(dir_ / "outline (2).md"), "also kept");
}

TEST_F(PublishTest, FreeNameIsTakenAsIs) {
  auto saved = publish_without_replacing(stage("x"), dir_, "veltrane-history-S.json", platform::system_files());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, dir_ / "veltrane-history-S.json");
}

TEST_F(PublishTest, MissingStagedFileIsAnError) {
  auto saved = publish_without_replacing(dir_ / ".nothing", dir_, "a.txt", platform::system_files());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("could not name the file"), std::string::npos) << saved.error();
  EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
}

// A folder where every name of the series is taken, and one that refuses the move: an error that
// says so, and the staged file is left where it was.
TEST(Publish, EveryNameTakenOrAMoveRefusedIsAnError) {
  platform::FakeFiles files;
  files.contents["/d/.staged"] = "x";
  // Numbers 0 through 9999 (10000 names) are all taken, which the publisher reports as every name
  // taken.
  for (int n = 0; n <= 9999; ++n) files.taken.insert(fs::path("/d") / numbered_file_name("a.txt", n));
  auto saved = publish_without_replacing("/d/.staged", "/d", "a.txt", files);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "every name for a.txt is taken in /d");

  files.taken.clear();
  // A move failing with EACCES gives the system's error text, and the staged entry stays in place.
  files.move_error = EACCES;
  saved = publish_without_replacing("/d/.staged", "/d", "a.txt", files);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "could not name the file /d/a.txt: Permission denied");
  EXPECT_EQ(files.contents.count("/d/.staged"), 1u);
}

}  // namespace
}  // namespace veltrane::fw
