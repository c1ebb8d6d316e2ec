// The end of a run after the engine has shut down: what the exit asked to remove goes, the
// single-instance lock is let go, and a restart starts the new instance with the same arguments.
#include "framework/end_of_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/instance_lock_fake.h"

namespace veltrane::fw {
namespace {

namespace fs = std::filesystem;

// One kind of exit: whether engine data is removed and whether a new instance is started.
struct EndOfRunCase {
  const char* name;
  bool remove_engine_data;
  bool restart;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const EndOfRunCase& c, std::ostream* os) { *os << c.name; }

class EndOfRunTest : public ::testing::TestWithParam<EndOfRunCase> {
 protected:
  void SetUp() override {
    // The folder is per process, not per case. SetUp clears it so each case starts from the same
    // files.
    dir = fs::temp_directory_path() / ("veltrane-end-of-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "webengine");
    std::ofstream(dir / "webengine" / "Local Storage") << "kept?";
    std::ofstream(dir / "window-state.json") << "{}";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_P(EndOfRunTest, RemovesWhatWasAskedLetsGoOfTheLockAndRestarts) {
  const EndOfRunCase c = GetParam();
  auto file = std::make_shared<platform::FakeLockFile>();
  EndOfRun end;
  end.request.remove_engine_data = c.remove_engine_data;
  end.request.restart = c.restart;
  // webengine-cache is not created here, so the list includes a path that does not exist.
  end.engine_data = {dir / "webengine", dir / "webengine-cache", dir / "window-state.json"};
  end.instance_lock = std::make_shared<platform::FakeInstanceLock>(file);
  ASSERT_TRUE(end.instance_lock->try_take());
  const fs::path started = dir / "started";
  end.program = "/bin/sh";
  // With sh -c, the word after the script becomes $0, so the restarted instance writes "again"
  // into the started file.
  end.args = {"-c", "echo \"$0\" > '" + started.string() + "'", "again"};

  complete_exit(end);

  EXPECT_EQ(file->holder, nullptr);
  // The lock taken above must be released exactly once.
  EXPECT_EQ(file->releases, 1);
  EXPECT_EQ(fs::exists(dir / "webengine"), !c.remove_engine_data);
  EXPECT_EQ(fs::exists(dir / "window-state.json"), !c.remove_engine_data);
  if (c.restart) {
    std::string word;
    // Polls for up to 250 × 20 ms (five seconds), because the restarted process runs on its own.
    for (int i = 0; i < 250 && word.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream(started) >> word;
    }
    EXPECT_EQ(word, "again");
  } else {
    // Waits 100 ms, so any started process would have had time to write the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(started));
  }
}

INSTANTIATE_TEST_SUITE_P(Exits, EndOfRunTest,
                         ::testing::Values(EndOfRunCase{"Quit", false, false},
                                           EndOfRunCase{"QuitAfterAFullReset", true, false},
                                           EndOfRunCase{"Restart", false, true},
                                           EndOfRunCase{"RestartAfterAFullReset", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane::fw
