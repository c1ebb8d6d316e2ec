/*
 * Tests seed_data_dir, which copies the shipped seed folder from the resources into the data
 * folder, and its worker copy_dir_recursive. The checks cover skipping files that already exist,
 * byte counts in the startup_perf log line, partial leftovers, per-entry failures, dangling links
 * and races on the final move. Each test gets a fresh tree under the temp folder. Real file
 * operations are used, except that FakeThreads counts worker threads and FakeFiles forces refused
 * moves.
 */
#include "backend/seeding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "fakes.h"
#include "platform/files_fake.h"
#include "platform/threads_fake.h"

namespace veltrane::backend {
namespace {
namespace fs = std::filesystem;

// Reads in binary mode, so a comparison sees the exact bytes written, empty files included.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Creates the parent folders first, so a test can write deep paths in one call.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Seeding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel or repeated runs apart; remove_all clears what a
    // crashed run left.
    root = fs::temp_directory_path() /
           ("veltrane-seed-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    resources = root / "resources";
    seed = resources / kSeedFolderName;
    data = root / "data" / "xyz.tindervex.veltrane";
    fs::create_directories(resources);
  }
  void TearDown() override { fs::remove_all(root); }

  // Lists only non-directory entries, relative to data and sorted. An empty folder therefore never
  // shows up, and comparisons do not depend on iteration order.
  std::vector<std::string> data_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), data).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void seed_now(testing::LogRecorder& recorder) {
    // Real file operations with fake threads, so the number of worker threads started can be
    // checked.
    seed_data_dir(resources, data, recorder.sink(), platform::system_files(), threads);
  }

  fs::path root, resources, seed, data;
  testing::LogRecorder log;
  platform::FakeThreads threads;
};

// The shipped settings.json is not copied over the user's, and its bytes are not counted: 5
// (kjv.db) + 3 (web.db) + 0 (.keep) gives bytes=8.
TEST_F(Seeding, CopiesTreeAndKeepsExistingFilesUncounted) {
  write(seed / "bibles" / "kjv.db", "12345");
  write(seed / "bibles" / "deep" / "web.db", "678");
  write(seed / "settings.json", "{\"shipped\":true}");
  write(seed / "empty" / ".keep", "");
  write(data / "settings.json", "{\"mine\":1}");

  seed_now(log);

  // The seed has three top-level entries, bibles, settings.json and empty, so three threads are
  // started.
  EXPECT_EQ(threads.started, 3) << "one thread per top-level entry";
  EXPECT_EQ(read(data / "bibles" / "kjv.db"), "12345");
  EXPECT_EQ(read(data / "bibles" / "deep" / "web.db"), "678");
  EXPECT_EQ(read(data / "settings.json"), "{\"mine\":1}");
  EXPECT_EQ(data_files(), (std::vector<std::string>{"bibles/deep/web.db", "bibles/kjv.db",
                                                    "empty/.keep", "settings.json"}));
  EXPECT_EQ(log.count("startup_perf stage=seed_data_dir bytes=8 ms="), 1);
  EXPECT_EQ(log.count(" src=" + seed.string() + " dst=" + data.string()), 1);
  EXPECT_EQ(log.count("seed_data_dir failed"), 0);

  // A second start copies nothing.
  testing::LogRecorder again;
  seed_now(again);
  // Everything already exists on the second start, so the count is 0.
  EXPECT_EQ(again.count("startup_perf stage=seed_data_dir bytes=0 "), 1);
}

TEST_F(Seeding, WithoutSeedFolderOnlySaysSo) {
  seed_now(log);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.has(LogLevel::Info, "No veltrane-data/ in Resources/; skipping seed"));
}

// A hidden .seed-partial file in the target folder is what an interrupted copy leaves. After
// seeding only the whole index.bin may remain there.
TEST_F(Seeding, LeftoverOfAnInterruptedCopyIsReplacedByAWholeFile) {
  write(seed / "models" / "index.bin", std::string(4096, 'x'));
  write(data / "models" / ".index.bin.seed-partial", "half");
  seed_now(log);
  EXPECT_EQ(read(data / "models" / "index.bin"), std::string(4096, 'x'));
  EXPECT_EQ(data_files(), std::vector<std::string>{"models/index.bin"});
}

TEST_F(Seeding, OneFailingEntryIsLoggedAndTheOthersStillCopied) {
  write(seed / "a" / "one.txt", "1");
  write(seed / "b" / "two.txt", "22");
  // Putting a file where the seed has a folder makes entry a fail. The test expects b to be copied
  // anyway, a to be named in the failure line, and only b's 2 bytes to be counted.
  write(data / "a", "a file where the seed has a folder");
  seed_now(log);
  EXPECT_EQ(read(data / "b" / "two.txt"), "22");
  EXPECT_EQ(log.count("startup_perf stage=seed_data_dir bytes=2 "), 1);
  EXPECT_EQ(log.count("seed_data_dir failed: " + (data / "a").string()), 1);
  EXPECT_EQ(log.count("backend may not start cleanly"), 1);
}

TEST_F(Seeding, DanglingLinkInSeedIsSkipped) {
  write(seed / "real.txt", "abc");
  fs::create_directories(seed);
  fs::create_symlink(root / "nowhere", seed / "dangling");
  std::atomic<std::uint64_t> copied{0};
  // The link that points nowhere is skipped without an error. Only real.txt's 3 bytes are counted
  // and copied.
  EXPECT_EQ(copy_dir_recursive(seed, data, copied, platform::system_files()), std::nullopt);
  EXPECT_EQ(copied.load(), 3u);
  EXPECT_EQ(data_files(), std::vector<std::string>{"real.txt"});
}

// The copy is moved into place only where nothing is: a file another start put there between the
// look and the move stays, and this copy goes. Any other refusal is the entry's failure. Either
// way no temporary copy is left.
TEST_F(Seeding, AFilePlacedMeanwhileIsKeptAndTheCopyDropped) {
  write(seed / "settings.json", "{\"shipped\":true}");
  fs::create_directories(data);
  platform::FakeFiles files;
  // Marks the destination as taken, so the fake refuses the final move the way it would if another
  // start had placed the file first. The result is no error, nothing counted, and no temporary
  // copy left behind.
  files.taken.insert(data / "settings.json");
  std::atomic<std::uint64_t> copied{0};
  EXPECT_EQ(copy_dir_recursive(seed / "settings.json", data / "settings.json", copied, files), std::nullopt);
  EXPECT_EQ(copied.load(), 0u);
  EXPECT_TRUE(fs::is_empty(data));

  files.taken.clear();
  // A refusal that is not "already there" comes back as the destination path followed by the
  // system's message for the error number.
  files.move_error = EACCES;
  EXPECT_EQ(copy_dir_recursive(seed / "settings.json", data / "settings.json", copied, files),
            (data / "settings.json").string() + ": Permission denied");
  EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
}  // namespace veltrane::backend
