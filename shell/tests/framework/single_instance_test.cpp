#include "framework/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veltrane::fw {
namespace {

void ensure_app() {
  static int argc = 1;
  static char name[] = "single_instance_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Processes events until `done` or two seconds have passed.
template <class F>
void pump_until(F done, int limit_ms = 2000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SingleInstance, LaterLaunchHandsOverUntilReleased) {
  ensure_app();
  const std::string home = "/tmp/veltrane-si-" + std::to_string(getpid());
  setenv("XDG_DATA_HOME", (home + "/a").c_str(), 1);
  std::vector<std::vector<std::string>> launches;
  std::string cwd;
  auto running = SingleInstance::claim("xyz.tindervex.test", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string& dir) {
                                         launches.push_back(args);
                                         cwd = dir;
                                       });
  ASSERT_TRUE(running);

  ASSERT_TRUE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane", "veltrane://session/AB12CD"}, "/work"));
  pump_until([&] { return !launches.empty(); });
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (std::vector<std::string>{"/bin/veltrane", "veltrane://session/AB12CD"}));
  EXPECT_EQ(cwd, "/work");

  // Another application data directory is another instance.
  setenv("XDG_DATA_HOME", (home + "/b").c_str(), 1);
  EXPECT_FALSE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"));
  setenv("XDG_DATA_HOME", (home + "/a").c_str(), 1);

  running->release();
  EXPECT_FALSE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"));
  unsetenv("XDG_DATA_HOME");
}

// A launch that comes while the running instance does not answer (still starting, or its socket
// file was cleaned away) must not become a second instance beside it.
TEST(SingleInstance, LaunchThatFindsNoAnswerWhileAnInstanceRunsDoesNotBecomeOne) {
  ensure_app();
  const std::string home = "/tmp/veltrane-si-quiet-" + std::to_string(getpid());
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  auto running = SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {});
  ASSERT_TRUE(running);
  for (const QString& f : QDir::temp().entryList({QStringLiteral("xyz.tindervex.quiet-*")}, QDir::System | QDir::Files))
    if (!f.endsWith(QStringLiteral(".lock"))) QFile::remove(QDir::temp().filePath(f));

  EXPECT_FALSE(SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {},
                                     std::chrono::milliseconds(500)));
  running->release();
  EXPECT_TRUE(SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {}));
  unsetenv("XDG_DATA_HOME");
}

// One launch of the race below, run in a process of its own: VELTRANE_SI_RACE names the file it
// reports to ("instance <launches handed to it>" or "handed").
TEST(SingleInstanceRace, Launch) {
  const char* report = std::getenv("VELTRANE_SI_RACE");
  if (!report) GTEST_SKIP() << "a part of LaunchesAtTheSameMomentLeaveExactlyOneInstance";
  ensure_app();
  const int others = std::atoi(std::getenv("VELTRANE_SI_RACE_OTHERS"));
  // Every launch claims at the same instant.
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(std::getenv("VELTRANE_SI_RACE_AT"))));
  std::this_thread::sleep_until(at);
  int launches = 0;
  auto instance = SingleInstance::claim("xyz.tindervex.race", {"/bin/veltrane"}, "/",
                                        [&](const std::vector<std::string>&, const std::string&) { ++launches; });
  if (instance) pump_until([&] { return launches >= others; }, 15000);
  std::ofstream(report) << (instance ? "instance " + std::to_string(launches) : std::string("handed"));
}

TEST(SingleInstance, LaunchesAtTheSameMomentLeaveExactlyOneInstance) {
  if (std::getenv("VELTRANE_SI_RACE")) GTEST_SKIP();
  constexpr int kLaunches = 16;
  const std::filesystem::path dir = "/tmp/veltrane-si-race-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::vector<pid_t> children;
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                      (std::chrono::system_clock::now() + std::chrono::seconds(2)).time_since_epoch()).count();
  for (int i = 0; i < kLaunches; ++i) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + dir.string());
    env.push_back("VELTRANE_SI_RACE=" + (dir / std::to_string(i)).string());
    env.push_back("VELTRANE_SI_RACE_OTHERS=" + std::to_string(kLaunches - 1));
    env.push_back("VELTRANE_SI_RACE_AT=" + std::to_string(at));
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=SingleInstanceRace.Launch"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);

  int instances = 0, handed = 0;
  std::string instance_report;
  for (int i = 0; i < kLaunches; ++i) {
    std::ifstream in(dir / std::to_string(i));
    std::stringstream text;
    text << in.rdbuf();
    if (text.str() == "handed") ++handed;
    else if (text.str().rfind("instance", 0) == 0) ++instances, instance_report = text.str();
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(instances, 1);
  EXPECT_EQ(handed, kLaunches - 1);
  EXPECT_EQ(instance_report, "instance " + std::to_string(kLaunches - 1)) << "every other launch handed its arguments over";
}

}  // namespace
}  // namespace veltrane::fw
