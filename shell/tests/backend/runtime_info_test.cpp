/*
 * Tests reading the backend address from runtime.json in three layers: the pure parser against a
 * table of texts, the file reader against missing, misplaced, linked and foreign-owned or
 * foreign-writable files, and the waiter that polls until the file appears or time runs out. Each
 * file test works in its own temporary folder, which SetUp makes and TearDown deletes. The waiter
 * tests move time only through FakeClock, so nothing really sleeps and elapsed time can be
 * compared exactly.
 */
#include "backend/runtime_info.h"

#include <gtest/gtest.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "fakes.h"

namespace veltrane::backend {
namespace {
namespace fs = std::filesystem;
using testing::FakeClock;
using testing::LogRecorder;

// One parser case: the name printed on failure, the file text, and the expected URL, or nullopt
// where the text must be refused.
struct RuntimeCase {
  const char* name;
  std::string text;
  std::optional<std::string> url;
};

TEST(RuntimeJson, ParsesOnlyUsableFiles) {
  // The expected URLs show the rules. A missing or non-string scheme or host falls back to http
  // and 127.0.0.1. The port must be a plain non-negative JSON integer with no upper bound, so
  // 70000 and 0 pass. 8123.0 and 8e3 are refused although their values are whole numbers. The host
  // is pasted in exactly as written, quotes included.
  const RuntimeCase cases[] = {
      {"port only", R"({"port": 8123})", "http://127.0.0.1:8123"},
      {"scheme and host", R"({"port": 8123, "scheme": "https", "host": "localhost"})",
       "https://localhost:8123"},
      {"non-string scheme and host fall back", R"({"port": 1, "scheme": 5, "host": null})",
       "http://127.0.0.1:1"},
      {"no range limit", R"({"port": 70000})", "http://127.0.0.1:70000"},
      {"port zero", R"({"port": 0})", "http://127.0.0.1:0"},
      {"host kept as written", R"({"port": 8000, "host": "a'b\"c"})", "http://a'b\"c:8000"},
      {"port as string", R"({"port": "8123"})", std::nullopt},
      {"negative port", R"({"port": -1})", std::nullopt},
      {"fractional port", R"({"port": 8123.0})", std::nullopt},
      {"exponent port", R"({"port": 8e3})", std::nullopt},
      {"missing port", R"({"host": "localhost"})", std::nullopt},
      {"not an object", R"([8123])", std::nullopt},
      {"not JSON", "port=8123", std::nullopt},
      {"empty file", "", std::nullopt},
      {"invalid UTF-8", "{\"port\": 8123, \"host\": \"\xff\xfe\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_runtime_json(c.text), c.url) << c.name;
  }
}

class RuntimeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test name make the folder distinct per test. It is removed first so a
    // leftover from an earlier run cannot change the result.
    dir = fs::temp_directory_path() /
          ("veltrane-runtime-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / kRuntimeFileName;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Truncates and rewrites the file on each call; the stream closes at the end of the statement,
  // so the text is on disk before the next line reads it.
  void write(const std::string& text) { std::ofstream(path) << text; }

  fs::path dir, path;
  FakeClock clock;
  LogRecorder log;
};

TEST_F(RuntimeFile, MissingOrUnreadableFileGivesNothing) {
  EXPECT_EQ(read_runtime_json(path), std::nullopt);
  // Reading a directory as if it were the file must also give nothing rather than fail.
  EXPECT_EQ(read_runtime_json(dir), std::nullopt);  // a folder, not a file
  write(R"({"port": 9000})");
  EXPECT_EQ(read_runtime_json(path), "http://127.0.0.1:9000");
}

// The address decides what the console talks to: a runtime.json that another user put there, or can
// write (by its mode or its access list), or a link to one elsewhere, gives nothing. The system's
// (root's) is read like the user's own.
TEST_F(RuntimeFile, AFileAnotherUserCouldHaveWrittenGivesNothing) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool read;
    bool needs_root;
  };
  // A uid that is not the test's own, used both for chown and for the named access-list entries.
  constexpr uid_t kNobody = 65534;
  const fs::path elsewhere = dir / "elsewhere.json";
  // Replaces the file's access list. The m:: mask bounds what named entries grant, so with mask
  // rw- the named user really can write and with r-- only read.
  const auto with_list = [&](const char* text) {
    acl_t list = acl_from_text(text);
    ASSERT_TRUE(list);
    EXPECT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list), 0) << std::strerror(errno);
    acl_free(list);
  };
  const Case cases[] = {
      {"the user's own, 0644", [] {}, true, false},
      {"writable by every user", [&] { fs::permissions(path, fs::perms(0666)); }, false, false},
      {"a link to a file elsewhere",
       [&] {
         fs::rename(path, elsewhere);
         fs::create_symlink(elsewhere, path);
       },
       false, false},
      {"another user's", [&] { ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0); }, false, true},
      {"writable by another user through its access list", [&] { with_list("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"); },
       false, false},
      {"readable by another user through its access list", [&] { with_list("u::rw-,u:65534:r--,g::r--,m::r--,o::r--"); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The chown case is skipped one by one with continue, so a run without root still checks every
    // other case.
    if (c.needs_root && geteuid() != 0) continue;
    // Each case starts again from a plain 0644 file, because an earlier make may have left a link,
    // another owner or an access list behind.
    fs::remove(path);
    fs::remove(elsewhere);
    write(R"({"port": 9000})");
    fs::permissions(path, fs::perms(0644));
    c.make();
    EXPECT_EQ(read_runtime_json(path), c.read ? std::optional<std::string>("http://127.0.0.1:9000") : std::nullopt);
  }
}

// With no file ever written the waiter polls 40 times at 50 ms each, 40 × 50 ms = 2 s, then
// returns the default and logs a warning naming the path.
TEST_F(RuntimeFile, WaitFallsBackAfterTwoSecondsOfPolling) {
  EXPECT_EQ(wait_for_runtime_json(path, clock, log.sink()), kDefaultBackendUrl);
  EXPECT_EQ(clock.elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(clock.sleeps.size(), 40u);
  EXPECT_TRUE(std::all_of(clock.sleeps.begin(), clock.sleeps.end(),
                          [](auto d) { return d == std::chrono::milliseconds(50); }));
  EXPECT_TRUE(log.has(LogLevel::Warn, "runtime.json never appeared at " + path.string() +
                                          " \xE2\x80\x94 falling back to http://localhost:8000"));
}

TEST_F(RuntimeFile, WaitTakesAFileWrittenMeanwhile) {
  // The file appears when the fake clock reaches 700 ms, which is after the 14th 50 ms sleep. The
  // waiter must pick it up right then, so the elapsed time is exactly 700 ms and an Info line
  // names the URL.
  clock.on_advance = [&](auto since) {
    if (since == std::chrono::milliseconds(700)) write(R"({"port": 8123, "host": "localhost"})");
  };
  EXPECT_EQ(wait_for_runtime_json(path, clock, log.sink()), "http://localhost:8123");
  EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds(700));
  EXPECT_TRUE(log.has(LogLevel::Info, "Discovered backend URL from runtime.json: http://localhost:8123"));
}

// With no data directory there is nothing to poll: the default comes back without any sleep and
// without any log line.
TEST_F(RuntimeFile, WaitWithoutDataDirectoryUsesDefaultAtOnce) {
  EXPECT_EQ(wait_for_runtime_json(std::nullopt, clock, log.sink()), kDefaultBackendUrl);
  EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(0));
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace veltrane::backend
