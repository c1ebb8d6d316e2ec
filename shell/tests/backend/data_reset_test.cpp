#include "backend/data_reset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "fakes.h"
#include "platform/user_dirs_fake.h"

namespace veltrane::backend {
namespace {
namespace fs = std::filesystem;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// A temporary home folder (and HF_HOME when asked) with a data directory and a speech-model cache.
class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("veltrane-reset-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    saved_hf = getenv_copy("HF_HOME");
    unsetenv("HF_HOME");
    user.home_folder = root / "home";
    steps.user_dirs = &user;
    data = root / "home" / ".local" / "share" / "xyz.tindervex.veltrane";
    touch(data / "sermons.db");
    touch(data / "models" / "asr" / "weights.bin");
    hub = root / "home" / ".cache" / "huggingface" / "hub";
    for (const char* name : {"models--openai--whisper-small", "models--org--Whisper-large",
                             "models--sentence-bert", "whisper-models--x"}) {
      touch(hub / name / "config.json");
    }
    steps.stop_sidecar = [this] { calls.push_back("stop_sidecar"); };
    steps.free_service_port = [this] { calls.push_back("free_port"); };
    steps.data_dir = [this](std::string& error) -> std::optional<fs::path> {
      calls.push_back("data_dir");
      if (!data_dir_error.empty()) {
        error = data_dir_error;
        return std::nullopt;
      }
      return data;
    };
    // The end of the program: the pages are told, and once they have answered the work runs.
    steps.quit = [this](std::function<void()> work) {
      calls.push_back("quit");
      if (!ending_already) work();
      return !ending_already;
    };
    steps.restart = [this](std::function<void()> work) {
      calls.push_back("restart");
      if (!ending_already) work();
      return !ending_already;
    };
  }
  void TearDown() override {
    restore("HF_HOME", saved_hf);
    fs::remove_all(root);
  }
  static std::optional<std::string> getenv_copy(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  std::vector<std::string> remaining(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root, data, hub;
  std::optional<std::string> saved_hf;
  platform::FakeUserDirs user;
  ResetSteps steps;
  std::vector<std::string> calls;
  std::string data_dir_error;
  bool ending_already = false;  // another end (tray "Quit") is under way
  testing::LogRecorder log;
};

const std::vector<std::string> kCacheWithoutWhisper = {"models--org--Whisper-large",
                                                       "models--sentence-bert", "whisper-models--x"};

TEST_F(Reset, WipeAllTakesEverythingAndQuits) {
  EXPECT_EQ(reset_app_data({/*wipe_models=*/true, /*wipe_all=*/true, /*quit=*/true}, steps, log.sink()),
            std::nullopt);
  // The program's end begins (the pages save their work) before the service stops.
  EXPECT_EQ(calls, (std::vector<std::string>{"data_dir", "quit", "stop_sidecar", "free_port"}));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_EQ(remaining(hub), kCacheWithoutWhisper);
  EXPECT_TRUE(log.has(LogLevel::Info, "reset_app_data: removed " + data.string()));
  EXPECT_EQ(log.count("reset_app_data: removed " + (data / "models").string()), 0);
}

TEST_F(Reset, WipeModelsKeepsOtherDataAndRestarts) {
  EXPECT_EQ(reset_app_data({true, false, false}, steps, log.sink()), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"data_dir", "restart", "stop_sidecar", "free_port"}));
  EXPECT_EQ(remaining(data), std::vector<std::string>{"sermons.db"});
  EXPECT_EQ(remaining(hub), kCacheWithoutWhisper);

  // Again, now without a models folder: nothing logged for it, still restarts.
  calls.clear();
  touch(hub / "models--x--faster-whisper" / "a");
  testing::LogRecorder second;
  EXPECT_EQ(reset_app_data({true, false, false}, steps, second.sink()), std::nullopt);
  EXPECT_EQ(second.count("models"), 1);  // only the cache entry
  EXPECT_EQ(remaining(hub), kCacheWithoutWhisper);
  EXPECT_EQ(calls[1], "restart");
}

TEST_F(Reset, NothingToWipeStillStopsServiceAndRestarts) {
  EXPECT_EQ(reset_app_data({false, false, false}, steps, log.sink()), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"data_dir", "restart", "stop_sidecar", "free_port"}));
  EXPECT_EQ(remaining(data), (std::vector<std::string>{"models", "sermons.db"}));
  EXPECT_EQ(remaining(hub).size(), 4u);
}

TEST_F(Reset, UnknownDataDirectoryAnswersErrorAndTouchesNothing) {
  data_dir_error = "no home folder";
  EXPECT_EQ(reset_app_data({true, true, true}, steps, log.sink()), "no home folder");
  // The service is stopped all the same, and the program keeps running.
  EXPECT_EQ(calls, (std::vector<std::string>{"data_dir", "stop_sidecar", "free_port"}));
  EXPECT_TRUE(fs::exists(data / "models"));
  EXPECT_EQ(remaining(hub).size(), 4u);
}

// Asked for while the program ends for another reason, a reset would never run its work: the
// console is told so, and nothing is stopped or deleted.
TEST_F(Reset, ResetWhileTheProgramEndsAnswersAFailure) {
  ending_already = true;
  for (const bool quit : {true, false}) {
    calls.clear();
    EXPECT_EQ(reset_app_data({true, true, quit}, steps, log.sink()), std::string(kResetWhileEnding));
    EXPECT_EQ(calls, (std::vector<std::string>{"data_dir", quit ? "quit" : "restart"}));
  }
  EXPECT_TRUE(fs::exists(data / "models"));
  EXPECT_EQ(remaining(hub).size(), 4u);
}

TEST_F(Reset, HfHomeReplacesTheHomeFolderCache) {
  const fs::path hf = root / "hf";
  touch(hf / "hub" / "models--openai--whisper-tiny" / "a");
  touch(hf / "hub" / "models--other" / "a");
  setenv("HF_HOME", hf.c_str(), 1);
  EXPECT_EQ(speech_model_hub_dir(user), hf / "hub");
  reset_app_data({true, false, true}, steps, log.sink());
  EXPECT_EQ(remaining(hf / "hub"), std::vector<std::string>{"models--other"});
  EXPECT_EQ(remaining(hub).size(), 4u);  // the home folder's cache is not touched
}

// Without HF_HOME and without a known home folder there is no cache to clean: the data still goes.
TEST_F(Reset, NoHomeFolderLeavesTheCacheAndStillResets) {
  user.home_folder.reset();
  EXPECT_EQ(speech_model_hub_dir(user), std::nullopt);
  EXPECT_EQ(reset_app_data({false, true, true}, steps, log.sink()), std::nullopt);
  EXPECT_FALSE(fs::exists(data));
  EXPECT_EQ(remaining(hub).size(), 4u);
}

TEST_F(Reset, RefusesRootAndEmptyPaths) {
  for (const fs::path path : {fs::path(), fs::path("/"), fs::path("/tmp/.."), fs::path("//")}) {
    testing::LogRecorder refusals;
    remove_dir_checked(path, refusals.sink());
    EXPECT_TRUE(refusals.has(LogLevel::Warn,
                             "reset_app_data: refusing to delete suspicious path " + path.string()))
        << path;
  }
  testing::LogRecorder quiet;
  remove_dir_checked(root / "does-not-exist", quiet.sink());
  EXPECT_TRUE(quiet.lines.empty());
}

}  // namespace
}  // namespace veltrane::backend
