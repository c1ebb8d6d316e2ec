/*
 * Tests the candidate list and the UTF-8 helpers in-process, without starting the launcher.
 */
#include <gtest/gtest.h>

#include "runtime_search.h"
#include "utf8.h"

namespace fs = std::filesystem;
using namespace veltrane::launcher;

// A launcher in the root folder has no parent folder to look beside.
TEST(RuntimeCandidates, LauncherInRootFolderSkipsTheParentCandidate) {
  const std::vector<fs::path> want = {"/res/python-runtime", "/python-runtime",
                                      "/resources/python-runtime",
                                      "/python-x86_64-unknown-linux-gnu"};
  EXPECT_EQ(runtime_candidates("/", std::string("/res")), want);
  // Without a resources folder only three remain: beside the launcher, its resources folder, and
  // the triple folder.
  EXPECT_EQ(runtime_candidates("/", std::nullopt).size(), 3u);
}

TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  // Decoding restarts after the longest valid prefix. "\xE2\x80" is one replacement because both
  // bytes form a truncated prefix. The surrogate "\xED\xA0\x80" fails at 0xA0 (above 0x9F for lead
  // 0xED), so each of its three bytes becomes one replacement.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/ascii", "plain/ascii"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x80", r},                 // truncated three-byte sequence: one replacement
      {"\xE2\x80" "x", r + "x"},
      {"\xC0\xAF", r + r},             // overlong form
      {"\xED\xA0\x80", r + r + r},     // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(utf8_lossy(in), want);
    // An input counts as valid exactly when lossy conversion leaves it unchanged, which keeps the
    // two functions consistent.
    EXPECT_EQ(is_valid_utf8(in), in == want);
  }
}
