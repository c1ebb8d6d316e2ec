#include "framework/single_instance.h"
#include "backend/runtime_info.h"
#include "framework/own_folders.h"
#include "framework/paths.h"
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <poll.h>
#include <spawn.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veltrane::fw {
namespace {

// Processes events until `done` or two seconds have passed.
template <class F>
void pump_until(F done, int limit_ms = 2000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

using Outcome = SingleInstance::Claim::Outcome;
using Answer = SingleInstance::Answer;

// Private folders for one test: the data home (which instance; the lock and the socket lie beside
// the data directory in it), a state folder and a login's runtime folder, which play no part.
struct Folders {
  std::filesystem::path root;
  explicit Folders(const char* name) : root("/tmp/veltrane-si-" + std::string(name) + "-" + std::to_string(getpid())) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "run");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~Folders() {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(root);
  }
  // The files of the data home whose names end in `suffix`.
  std::vector<std::filesystem::path> in_data_home(const std::string& suffix) const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / "data"))
      if (e.path().string().size() >= suffix.size() &&
          e.path().string().compare(e.path().string().size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(e.path());
    return out;
  }
};

// A launch on a thread of its own, while this thread answers for the running instance.
struct Launch {
  std::atomic<bool> done{false};
  SingleInstance::Claim claim;
  std::thread thread;
  Launch(const std::string& id, std::vector<std::string> args, std::chrono::milliseconds patience = std::chrono::seconds(10))
      : thread([this, id, args, patience] {
          claim = SingleInstance::claim(id, args, "/", [](auto&, auto&) {}, patience);
          done = true;
        }) {}
  // Answers for the running instance until the launch has its outcome or `limit_ms` has passed.
  bool ends_within(int limit_ms) {
    pump_until([&] { return done.load(); }, limit_ms);
    return done.load();
  }
  ~Launch() { thread.join(); }
};

// Runs `argv` (looked up in PATH) with this environment less the entries that begin with one of
// `dropped`, plus `added`; the child's id, or -1.
pid_t spawn_with(const std::vector<std::string>& argv_in, const std::vector<std::string>& dropped,
                 const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool drop = false;
    for (const std::string& d : dropped) drop = drop || std::strncmp(*e, d.c_str(), d.size()) == 0;
    if (!drop) env.emplace_back(*e);
  }
  env.insert(env.end(), added.begin(), added.end());
  std::vector<std::string> args = argv_in;
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Starts this test program again running only `filter`, its environment changed as spawn_with's.
pid_t spawn_part(const std::string& filter, const std::vector<std::string>& dropped, const std::vector<std::string>& added) {
  return spawn_with({"/proc/self/exe", "--gtest_filter=" + filter}, dropped, added);
}

TEST(SingleInstance, LaterLaunchHandsOverUntilTheInstanceStopsAnswering) {
  Folders folders("handover");
  std::vector<std::vector<std::string>> launches;
  std::string cwd;
  auto running = SingleInstance::claim("xyz.tindervex.test", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string& dir) {
                                         launches.push_back(args);
                                         cwd = dir;
                                       });
  ASSERT_EQ(running.outcome, Outcome::Instance);
  // The lock and the socket lie beside the data directory, never in the shared temporary folder.
  EXPECT_EQ(folders.in_data_home(".lock").size(), 1u);
  EXPECT_EQ(folders.in_data_home(".sock").size(), 1u);

  Answer answer = Answer::None;
  std::thread launch([&] {
    answer = SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane", "veltrane://session/AB12CD"}, "/work");
  });
  pump_until([&] { return !launches.empty(); });
  launch.join();
  EXPECT_EQ(answer, Answer::Taken);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (std::vector<std::string>{"/bin/veltrane", "veltrane://session/AB12CD"}));
  EXPECT_EQ(cwd, "/work");

  // Another application data directory is another instance.
  setenv("XDG_DATA_HOME", (folders.root / "other").c_str(), 1);
  EXPECT_EQ(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"), Answer::None);
  setenv("XDG_DATA_HOME", (folders.root / "data").c_str(), 1);

  running.instance->stop_answering();
  EXPECT_EQ(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"), Answer::None);
}

// A launch that comes while the running instance does not answer (still starting, or its socket
// file was cleaned away) must not become a second instance beside it.
TEST(SingleInstance, LaunchThatFindsNoAnswerWhileAnInstanceRunsDoesNotBecomeOne) {
  Folders folders("quiet");
  auto running = SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {});
  ASSERT_EQ(running.outcome, Outcome::Instance);
  for (const auto& socket : folders.in_data_home(".sock")) std::filesystem::remove(socket);

  EXPECT_EQ(SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {},
                                  std::chrono::milliseconds(500))
                .outcome,
            Outcome::HandedOver);
  running.instance.reset();
  EXPECT_EQ(SingleInstance::claim("xyz.tindervex.quiet", {"/bin/veltrane"}, "/", [](auto&, auto&) {}).outcome,
            Outcome::Instance);
}

// An instance busy with one launch (a window to show, a page loading) answers the next late: that
// launch still counts as handed over and its arguments are acted on once, not again for each try.
TEST(SingleInstance, LaunchAnsweredLateIsTakenOnce) {
  Folders folders("late");
  std::vector<std::vector<std::string>> handed;
  auto running = SingleInstance::claim("xyz.tindervex.late", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string&) {
                                         handed.push_back(args);
                                         if (handed.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                                       });
  ASSERT_EQ(running.outcome, Outcome::Instance);

  Launch later("xyz.tindervex.late", {"/bin/veltrane", "veltrane://session/AB12CD"});
  ASSERT_TRUE(later.ends_within(15000));
  pump_until([] { return false; }, 300);  // a second try would be taken by now
  EXPECT_EQ(later.claim.outcome, Outcome::HandedOver);
  EXPECT_EQ(handed.size(), 1u);
}

// "Quit, then start again": a launch that reaches the instance while it is ending is not handed to
// it (it would be lost with it); it waits for the end and becomes the next instance, with its own
// arguments.
TEST(SingleInstance, LaunchDuringTheEndWaitsAndBecomesTheNextInstance) {
  Folders folders("ending");
  std::vector<std::vector<std::string>> handed;
  auto dying = SingleInstance::claim("xyz.tindervex.ending", {"/bin/veltrane"}, "/",
                                     [&](const std::vector<std::string>& args, const std::string&) { handed.push_back(args); });
  ASSERT_EQ(dying.outcome, Outcome::Instance);
  dying.instance->ending();

  Launch next("xyz.tindervex.ending", {"/bin/veltrane", "veltrane://display/AB12CD"}, std::chrono::milliseconds(300));
  // The end takes longer than the launch's patience with an instance that does not answer.
  EXPECT_FALSE(next.ends_within(1200)) << "the launch did not wait for the end";
  dying.instance.reset();  // the end: the lock is let go
  ASSERT_TRUE(next.ends_within(5000));
  EXPECT_EQ(next.claim.outcome, Outcome::Instance);
  EXPECT_TRUE(handed.empty());
}

// A lock that cannot be opened never lets the launch run without it, and never removes the
// socket of an instance that runs: the arguments go to it, or the launch fails.
TEST(SingleInstance, LockThatCannotBeOpenedFailsSafe) {
  Folders folders("unopenable");
  std::vector<std::vector<std::string>> handed;
  auto running = SingleInstance::claim("xyz.tindervex.lockless", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string&) { handed.push_back(args); });
  ASSERT_EQ(running.outcome, Outcome::Instance);
  const auto lock = folders.in_data_home(".lock").at(0);
  const auto socket = folders.in_data_home(".sock").at(0);
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);  // opening it for writing fails

  {
    Launch second("xyz.tindervex.lockless", {"/bin/veltrane", "two"});
    ASSERT_TRUE(second.ends_within(5000));
    EXPECT_EQ(second.claim.outcome, Outcome::HandedOver);
    EXPECT_EQ(handed.size(), 1u);
  }

  running.instance->stop_answering();
  std::ofstream(socket) << "";  // as if an instance's socket were there
  const auto claim = SingleInstance::claim("xyz.tindervex.lockless", {"/bin/veltrane"}, "/", [](auto&, auto&) {});
  EXPECT_EQ(claim.outcome, Outcome::Failed);
  EXPECT_NE(claim.error.find(lock.string() + ": what is at its name is a folder"), std::string::npos) << claim.error;
  EXPECT_TRUE(std::filesystem::is_directory(lock)) << "the folder at the lock's name was removed";
  EXPECT_TRUE(std::filesystem::exists(socket));
}

// The login's runtime folder has no say: a launch without one, or with one that is missing or
// that it may not write to (left over after a change of user), finds the running instance, and
// a data home deep enough that a socket path there would pass the system's limit still works.
TEST(SingleInstance, EveryLaunchFindsTheInstanceWhateverItsRuntimeFolder) {
  Folders folders("runtime");
  const std::string deep = (folders.root / "data" / std::string(60, 'd') / std::string(60, 'e')).string();
  for (const std::string& data : {(folders.root / "data").string(), deep}) {
    SCOPED_TRACE(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folders.root / "run").c_str(), 1);
    int handed = 0;
    auto running = SingleInstance::claim("xyz.tindervex.runtime", {"/bin/veltrane"}, "/",
                                         [&handed](auto&, auto&) { ++handed; });
    ASSERT_EQ(running.outcome, Outcome::Instance);
    EXPECT_TRUE(std::filesystem::is_empty(folders.root / "run"));
    for (const char* runtime : {"", "/nonexistent/run", "/proc"}) {
      SCOPED_TRACE(runtime);
      if (*runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
      else unsetenv("XDG_RUNTIME_DIR");
      Launch later("xyz.tindervex.runtime", {"/bin/veltrane"}, std::chrono::milliseconds(3000));
      ASSERT_TRUE(later.ends_within(8000));
      EXPECT_EQ(later.claim.outcome, Outcome::HandedOver) << later.claim.error;
    }
    EXPECT_EQ(handed, 3);
  }
}

// What one instance guards is its data directory: launches on it meet whatever their environments
// hold besides (a state folder set for one and not the other), and a reset that deletes the data
// directory while the instance runs leaves it the only one.
TEST(SingleInstance, LaunchesOnOneDataFolderMeetWhateverElseTheirEnvironment) {
  Folders folders("datafolder");
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  setenv("HOME", (folders.root / "home").c_str(), 1);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the running one with a state folder set, the launch without", [] { unsetenv("XDG_STATE_HOME"); }},
      {"the launch with another state folder", [&] { setenv("XDG_STATE_HOME", (folders.root / "other").c_str(), 1); }},
      {"the data directory deleted by a reset", [&] { std::filesystem::remove_all(folders.root / "data" / "xyz.tindervex.data"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("XDG_STATE_HOME", (folders.root / "state").c_str(), 1);
    std::filesystem::create_directories(folders.root / "data" / "xyz.tindervex.data");
    std::vector<std::vector<std::string>> handed;
    auto running = SingleInstance::claim("xyz.tindervex.data", {"/bin/veltrane"}, "/",
                                         [&](const std::vector<std::string>& args, const std::string&) { handed.push_back(args); });
    ASSERT_EQ(running.outcome, Outcome::Instance);
    c.change();
    {
      Launch later("xyz.tindervex.data", {"/bin/veltrane", "veltrane://session/AB12CD"}, std::chrono::milliseconds(3000));
      ASSERT_TRUE(later.ends_within(8000));
      EXPECT_EQ(later.claim.outcome, Outcome::HandedOver);
    }
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/bin/veltrane", "veltrane://session/AB12CD"}}));
  }
  if (home) setenv("HOME", saved_home.c_str(), 1);
  else unsetenv("HOME");
}

// A user whose folders lie deep (a long home) and a shared temporary folder in which another user
// has made whatever name this user's launches might look for: a later launch still hands its deep
// link to the running instance. Run as a user of its own (VELTRANE_SI_AS_USER names its report).
constexpr uid_t kUser = 4242;
TEST(SingleInstanceAsAnotherUser, ALaunchWithALongHomeHandsOver) {
  const char* report = std::getenv("VELTRANE_SI_AS_USER");
  if (!report) GTEST_SKIP() << "a part of ALaunchWithALongHomeHandsOverWhateverTheSharedTemporaryFolderHolds";
  ASSERT_EQ(setgid(kUser), 0);
  ASSERT_EQ(setuid(kUser), 0);
  std::vector<std::vector<std::string>> handed;
  auto running = SingleInstance::claim("xyz.tindervex.veltrane", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string&) { handed.push_back(args); });
  std::string outcome = running.outcome == Outcome::Instance ? "" : "not an instance: " + running.error;
  if (outcome.empty()) {
    Launch later("xyz.tindervex.veltrane", {"/bin/veltrane", "veltrane://session/AB12CD"}, std::chrono::milliseconds(3000));
    outcome = !later.ends_within(8000) ? "the launch did not end"
              : handed.size() == 1 && handed[0].size() == 2 && handed[0][1] == "veltrane://session/AB12CD" ? "handed over"
                                                                                                       : "the instance did not take the launch";
  }
  std::ofstream(report) << outcome;
}

TEST(SingleInstance, ALaunchWithALongHomeHandsOverWhateverTheSharedTemporaryFolderHolds) {
  if (std::getenv("VELTRANE_SI_AS_USER")) GTEST_SKIP();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::filesystem::path root = "/tmp/veltrane-si-long-" + std::to_string(getpid());
  std::filesystem::path home = root;
  for (int i = 0; i < 4; ++i) home /= std::string(30, 'h');
  std::filesystem::create_directories(home);
  const std::filesystem::path report = root / "report";
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) ASSERT_EQ(::chown(e.path().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(root.c_str(), kUser, kUser), 0);
  // Every short name of the shared temporary folder this user might use, taken by another user.
  const std::filesystem::path shared = "/tmp/veltrane-" + std::to_string(kUser);
  std::filesystem::remove_all(shared);
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(shared, std::filesystem::perms::owner_all);

  const pid_t pid = spawn_part("SingleInstanceAsAnotherUser.*", {"XDG_", "HOME="},
                               {"HOME=" + home.string(), "VELTRANE_SI_AS_USER=" + report.string()});
  ASSERT_GT(pid, 0);
  waitpid(pid, nullptr, 0);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove_all(shared);
  std::filesystem::remove_all(root);
  EXPECT_EQ(text.str(), "handed over");
}

// One launch of the race below, run in a process of its own: VELTRANE_SI_RACE names the file it
// reports to ("instance <launches handed to it>" or "handed").
TEST(SingleInstanceRace, Launch) {
  const char* report = std::getenv("VELTRANE_SI_RACE");
  if (!report) GTEST_SKIP() << "a part of LaunchesAtTheSameMomentLeaveExactlyOneInstance";
  const int others = std::atoi(std::getenv("VELTRANE_SI_RACE_OTHERS"));
  // Every launch claims at the same instant.
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(std::getenv("VELTRANE_SI_RACE_AT"))));
  std::this_thread::sleep_until(at);
  int launches = 0;
  auto claim = SingleInstance::claim("xyz.tindervex.race", {"/bin/veltrane"}, "/",
                                     [&](const std::vector<std::string>&, const std::string&) { ++launches; });
  const bool instance = claim.outcome == SingleInstance::Claim::Outcome::Instance;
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
    const pid_t pid = spawn_part("SingleInstanceRace.Launch", {"XDG_DATA_HOME=", "XDG_STATE_HOME="},
                                 {"XDG_DATA_HOME=" + dir.string(), "XDG_STATE_HOME=" + dir.string(),
                                  "VELTRANE_SI_RACE=" + (dir / std::to_string(i)).string(),
                                  "VELTRANE_SI_RACE_OTHERS=" + std::to_string(kLaunches - 1),
                                  "VELTRANE_SI_RACE_AT=" + std::to_string(at)});
    ASSERT_GT(pid, 0);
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

namespace veltrane::fw {
namespace {

constexpr uid_t kNobody = 65534;

// Where another user could reach the lock (a folder others can write in or that is theirs, a lock
// that is theirs or that they can write), the launch fails at once with the reason; a sticky
// folder holding the user's own entries is fine. Cases that make another user's files need root.
TEST(SingleInstanceTrust, ALockOrFolderAnotherUserCanReachIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& lock)> make;
    const char* refused;  // what the error says; null when the launch becomes the instance
    bool needs_root;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"a folder other users can write in", [](auto& folder, auto&) { fs::permissions(folder, fs::perms(0777)); },
       "can be written by other users (mode 0777)", false},
      {"a lock other users can write",
       [](auto&, auto& lock) {
         std::ofstream(lock) << "";
         fs::permissions(lock, fs::perms(0666));
       },
       "it can be written by other users (mode 0666)", false},
      {"a sticky folder with the user's own entries", [](auto& folder, auto&) { fs::permissions(folder, fs::perms(01777)); },
       nullptr, false},
      {"a folder of another user",
       [](auto& folder, auto&) { ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0); },
       "belongs to another user (uid 65534)", true},
      {"a lock another user put first in a sticky folder",
       [](auto& folder, auto& lock) {
         fs::permissions(folder, fs::perms(01777));
         std::ofstream(lock) << "";
         fs::permissions(lock, fs::perms(0600));
         ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
       },
       "it belongs to another user (uid 65534)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) {
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    Folders folders("trust");
    const fs::path folder = folders.root / "data", lock = folder / ".xyz.tindervex.trust.lock";
    fs::create_directories(folder);
    c.make(folder, lock);
    std::vector<std::vector<std::string>> handed;
    const auto started = std::chrono::steady_clock::now();
    auto claim = SingleInstance::claim("xyz.tindervex.trust", {"/bin/veltrane", "veltrane://session/AB12CD"}, "/",
                                       [&](const auto& args, const auto&) { handed.push_back(args); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    if (!c.refused) {
      EXPECT_EQ(claim.outcome, Outcome::Instance) << claim.error;
      continue;
    }
    EXPECT_EQ(claim.outcome, Outcome::Failed);
    EXPECT_NE(claim.error.find(c.refused), std::string::npos) << claim.error;
    EXPECT_NE(claim.error.find(lock.string()), std::string::npos) << claim.error;
  }
}

// The folder examined is the folder the lock is opened in: while the data home's name is exchanged
// in a loop between a sound folder and one that every user may write, a launch becomes the instance
// in the sound one or is refused, and never makes or opens a lock in the other.
TEST(SingleInstanceTrust, ALaunchOpensTheLockInTheFolderItExamined) {
  namespace fs = std::filesystem;
  Folders folders("swap");
  const fs::path sound = folders.root / "sound", everyone = folders.root / "everyone", home = folders.root / "home";
  fs::create_directories(sound);
  fs::create_directories(everyone);
  fs::permissions(sound, fs::perms(0700));
  fs::permissions(everyone, fs::perms(0777));
  fs::create_directory_symlink(sound, home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  const fs::path in_open = everyone / ".xyz.tindervex.swap.lock";

  // The name is exchanged as fast as the system allows: a new link put over it each time.
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    const fs::path next = folders.root / "next";
    for (bool to_open = true; swapping; to_open = !to_open) {
      std::error_code ignored;
      fs::remove(next, ignored);
      fs::create_directory_symlink(to_open ? everyone : sound, next, ignored);
      std::rename(next.c_str(), home.c_str());
    }
  });
  int instances = 0, refused = 0, opened_in_open = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (int i = 0; i < 400 && std::chrono::steady_clock::now() < until; ++i) {
    auto claim = SingleInstance::claim("xyz.tindervex.swap", {"/bin/veltrane"}, "/", [](auto&, auto&) {},
                                       std::chrono::milliseconds(200));
    if (claim.outcome == Outcome::Instance) ++instances;
    if (claim.outcome == Outcome::Failed) ++refused;
    std::error_code ignored;
    if (fs::remove(in_open, ignored)) ++opened_in_open;
  }
  swapping = false;
  swapper.join();
  std::cout << instances << " launches became the instance, " << refused << " were refused\n";
  EXPECT_EQ(opened_in_open, 0) << "launches made or opened the lock in the folder every user may write";
  EXPECT_GT(instances, 0);
  EXPECT_GT(refused, 0);
}

// A folder's mode the way `ls` and `chmod` say it ("0700").
std::string mode_of(std::filesystem::perms perms) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(perms));
  return text;
}
std::string mode_of(const std::filesystem::path& path) { return mode_of(std::filesystem::status(path).permissions()); }

// The homes an ordinary user (not root) may have. Each start runs as "vt-alice" under umask 002
// (a private group's default), with a group database of the test's own laid over the system's in a
// private mount namespace, so the trust check reads members and users' own groups as on a real
// system. A start takes what the program's start takes, in its order: the single-instance lock
// (and a later launch hands its deep link over), the state folder and its logs, the data folder and
// the service's runtime.json there. A home starts, or is refused at the first folder another user
// could write or replace, with the path, why and what the user can do; whatever is at the lock's
// name stays there.
constexpr uid_t kAlice = 61301, kBob = 61302, kCarol = 61303;
constexpr gid_t kChoir = 61310;  // lists vt-alice and vt-bob
constexpr gid_t kTeam = 61311;   // vt-carol's own group, listing no one
constexpr gid_t kSolo = 61312;   // lists vt-alice alone

TEST(SingleInstanceHomesAsUser, Start) {
  const char* report = std::getenv("VELTRANE_SI_HOME");
  if (!report) GTEST_SKIP() << "a part of SingleInstanceHomes.EachHomeStartsOrIsRefused";
  // Started as root (whatever folder holds this program), it becomes vt-alice with her groups.
  if (initgroups("vt-alice", kAlice) != 0 || setgid(kAlice) != 0 || setuid(kAlice) != 0) {
    std::ofstream(report) << "could not become vt-alice";
    return;
  }
  const auto said = [report](const std::string& outcome) { std::ofstream(report) << outcome; };
  std::vector<std::vector<std::string>> handed;
  auto running = SingleInstance::claim("xyz.tindervex.veltrane", {"/bin/veltrane"}, "/",
                                       [&](const std::vector<std::string>& args, const std::string&) { handed.push_back(args); });
  if (running.outcome != Outcome::Instance) return said("refused: " + running.error);
  {
    Launch later("xyz.tindervex.veltrane", {"/bin/veltrane", "veltrane://session/AB12CD"}, std::chrono::milliseconds(3000));
    if (!later.ends_within(8000)) return said("the launch did not end");
    if (handed.size() != 1 || handed[0].size() != 2) return said("the instance did not take the launch");
  }
  const auto state = app_state_dir("xyz.tindervex.veltrane"), data = app_data_dir("xyz.tindervex.veltrane");
  if (!state || !data) return said("no folders");
  for (const auto& [folder, role] : {std::pair(*state, kStateFolder), std::pair(*state / "logs", kLogFolder),
                                     std::pair(*data, kDataFolder)})
    if (Status own = make_own_folder(folder, role); !own) return said("refused: " + own.error());
  said("started, runtime.json " + backend::read_runtime_json(*data / "runtime.json").value_or("none"));
}

TEST(SingleInstanceHomes, EachHomeStartsOrIsRefused) {
  if (std::getenv("VELTRANE_SI_HOME")) GTEST_SKIP();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the users and to act as one of them";
  namespace fs = std::filesystem;
  const fs::path root = "/tmp/veltrane-si-homes-" + std::to_string(getpid());
  fs::remove_all(root);
  fs::create_directories(root);
  fs::permissions(root, fs::perms(0755));
  const auto database = [&](const char* system, const std::string& added) {
    std::ifstream in(system);
    std::stringstream text;
    text << in.rdbuf() << added;
    std::ofstream(root / fs::path(system).filename()) << text.str();
  };
  const auto id = [](unsigned n) { return std::to_string(n); };
  database("/etc/passwd", "vt-alice:x:" + id(kAlice) + ":" + id(kAlice) + "::/nonexistent:/usr/sbin/nologin\n" +
                              "vt-bob:x:" + id(kBob) + ":" + id(kBob) + "::/nonexistent:/usr/sbin/nologin\n" +
                              "vt-carol:x:" + id(kCarol) + ":" + id(kTeam) + "::/nonexistent:/usr/sbin/nologin\n");
  database("/etc/group", "vt-alice:x:" + id(kAlice) + ":\nvt-bob:x:" + id(kBob) + ":\nvt-choir:x:" + id(kChoir) +
                             ":vt-alice,vt-bob\nvt-team:x:" + id(kTeam) + ":\nvt-solo:x:" + id(kSolo) + ":vt-alice\n");

  // A folder of `uid`:`gid` with `mode` (made with the folders above it, which stay root's).
  const auto folder = [](const fs::path& path, uid_t uid, gid_t gid, unsigned mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  // Another user's access list entry (by number: the system's database does not name the test's users).
  const auto list = [](const fs::path& path, const std::string& text) {
    acl_t entries = acl_from_text(text.c_str());
    ASSERT_TRUE(entries) << text;
    EXPECT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, entries), 0) << path << ": " << std::strerror(errno);
    acl_free(entries);
  };
  const auto file = [](const fs::path& path, uid_t uid, const std::string& text) {
    std::ofstream(path) << text;
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  };
  // What another user's service would say of itself.
  const std::string bobs_service = R"({"port": 18999, "host": "127.0.0.1"})";
  struct Homes {
    std::optional<fs::path> data, state;  // the data and state homes, when not the default ones
  };
  struct Case {
    const char* name;
    // Makes the case under `home` (vt-alice's, 0755, empty) and its own folder `place`.
    std::function<Homes(const fs::path& home, const fs::path& place)> make;
    std::vector<std::string> refused;  // what the refusal says; empty when the home starts
    // Folders of the home and their modes after the launch: those the program made for itself are
    // the user's alone, those it found keep theirs.
    std::vector<std::pair<const char*, unsigned>> modes = {};
  };
  const Case cases[] = {
      {"a fresh home",
       [](auto&, auto&) { return Homes{}; },
       {},
       {{".local", 0700},
        {".local/share", 0700},
        {".local/share/xyz.tindervex.veltrane", 0700},
        {".local/state", 0700},
        {".local/state/xyz.tindervex.veltrane", 0700},
        {".local/state/xyz.tindervex.veltrane/logs", 0700}}},
      {"an existing 0775 ~/.local/share of the user's own group",
       [&](auto& home, auto&) {
         folder(home / ".local", kAlice, kAlice, 0755);
         folder(home / ".local/share", kAlice, kAlice, 0775);
         return Homes{};
       },
       {},
       {{".local/share", 0775}}},
      {"a 0775 folder of a group that lists the user alone",
       [&](auto&, auto& place) {
         folder(place / "data", kAlice, kSolo, 0775);
         return Homes{place / "data"};
       },
       {}},
      {"a sticky shared folder",
       [&](auto&, auto& place) {
         folder(place / "shared", 0, 0, 01777);
         return Homes{place / "shared"};
       },
       {}},
      {"a 0770 folder whose group has another member",
       [&](auto&, auto& place) {
         folder(place / "data", kAlice, kChoir, 0770);
         return Homes{place / "data"};
       },
       {"cannot trust the single-instance lock", "can be written by the group \"vt-choir\", which holds other users (mode 0770)",
        "chmod g-w "}},
      {"a 0775 folder of another user's own group",
       [&](auto&, auto& place) {
         folder(place / "data", kAlice, kTeam, 0775);
         return Homes{place / "data"};
       },
       {"can be written by the group \"vt-team\", which holds other users (mode 0775)", "chmod g-w "}},
      {"another user's folder",
       [&](auto&, auto& place) {
         folder(place / "bobs", kBob, kBob, 0755);
         return Homes{place / "bobs"};
       },
       {"belongs to another user (uid " + id(kBob) + ")", "XDG_DATA_HOME"}},
      {"the user's own FIFO at the lock's name",
       [&](auto& home, auto&) {
         folder(home / ".local/share", kAlice, kAlice, 0700);
         const fs::path fifo = home / ".local/share/.xyz.tindervex.veltrane.lock";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         EXPECT_EQ(::chown(fifo.c_str(), kAlice, kAlice), 0);
         return Homes{};
       },
       {"cannot use the single-instance lock", "what is at its name is a FIFO (named pipe), not a plain file",
        "Remove it (rm "}},
      {"another user's data folder with a runtime.json in a sticky shared data home",
       [&](auto&, auto& place) {
         folder(place / "shared", 0, 0, 01777);
         folder(place / "shared/xyz.tindervex.veltrane", kBob, kBob, 0755);
         file(place / "shared/xyz.tindervex.veltrane/runtime.json", kBob, bobs_service);
         return Homes{place / "shared"};
       },
       {"cannot trust the data folder ", "/shared/xyz.tindervex.veltrane: it belongs to another user (uid " + id(kBob) + ")",
        ". Set XDG_DATA_HOME to a folder of your own"}},
      {"another user's state folder in a sticky shared state home",
       [&](auto&, auto& place) {
         folder(place / "shared", 0, 0, 01777);
         folder(place / "shared/xyz.tindervex.veltrane", kBob, kBob, 0700);
         return Homes{std::nullopt, place / "shared"};
       },
       {"cannot trust the state folder ", "/shared/xyz.tindervex.veltrane: it belongs to another user (uid " + id(kBob) + ")",
        ". Set XDG_STATE_HOME to a folder of your own"}},
      {"a ~/.local/share whose access list lets another user write",
       [&](auto& home, auto&) {
         folder(home / ".local", kAlice, kAlice, 0755);
         folder(home / ".local/share", kAlice, kAlice, 0700);
         list(home / ".local/share", "u::rwx,u:" + id(kBob) + ":rwx,g::r-x,m::rwx,o::---");
         return Homes{};
       },
       {"cannot trust the single-instance lock", "/.local/share, can be written by the user \"vt-bob\" (uid " + id(kBob) +
        ") through its access list (ACL)", "setfacl -x u:vt-bob "}},
      {"a state home whose access list lets a group with another member write",
       [&](auto&, auto& place) {
         folder(place / "state", kAlice, kAlice, 0700);
         list(place / "state", "u::rwx,g::r-x,g:" + id(kChoir) + ":rwx,m::rwx,o::---");
         return Homes{std::nullopt, place / "state"};
       },
       {"cannot trust the state folder ", "can be written by the group \"vt-choir\", which holds other users, through its access list (ACL)",
        "setfacl -x g:vt-choir "}},
      {"a root-owned ~/.local",
       [&](auto& home, auto&) {
         folder(home / ".local", 0, 0, 0755);
         folder(home / ".local/share", kAlice, kAlice, 0700);
         return Homes{};
       },
       {"cannot use the state folder ", "/.local/state, cannot be made: Permission denied",
        "(sudo chown vt-alice ", ") or set XDG_STATE_HOME to a folder of your own"}},
      {"the home after a start under sudo, its lock removed",
       [&](auto& home, auto&) {
         folder(home / ".local", kAlice, kAlice, 0755);
         folder(home / ".local/share", kAlice, kAlice, 0700);
         folder(home / ".local/share/xyz.tindervex.veltrane", 0, 0, 0700);
         folder(home / ".local/state", kAlice, kAlice, 0700);
         folder(home / ".local/state/xyz.tindervex.veltrane", 0, 0, 0700);
         folder(home / ".local/state/xyz.tindervex.veltrane/logs", 0, 0, 0700);
         return Homes{};
       },
       {"cannot trust the state folder ", "/.local/state/xyz.tindervex.veltrane: it belongs to root (uid 0)",
        "Move it out of the way (mv ", ") or set XDG_STATE_HOME to a folder of your own"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path place = root / std::to_string(n++), home = place / "home", report = place / "report";
    folder(place, kAlice, kAlice, 0755);
    folder(home, kAlice, kAlice, 0755);
    folder(place / "run", kAlice, kAlice, 0700);
    const Homes homes = c.make(home, place);
    const fs::path data = homes.data.value_or(home / ".local/share");
    const fs::path lock = data / ".xyz.tindervex.veltrane.lock";
    const auto before = fs::symlink_status(lock).type();

    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (place / "run").string(),
                                    "VELTRANE_SI_HOME=" + report.string()};
    if (homes.data) env.push_back("XDG_DATA_HOME=" + homes.data->string());
    if (homes.state) env.push_back("XDG_STATE_HOME=" + homes.state->string());
    const std::string with_users =
        "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/group && umask 002 && exec \"$3\" \"$4\"";
    const pid_t pid = spawn_with({"unshare", "--mount", "--", "sh", "-c", with_users, "sh", (root / "passwd").string(),
                                  (root / "group").string(), fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=SingleInstanceHomesAsUser.Start"},
                                 {"XDG_", "HOME="}, env);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(report);
    std::stringstream said;
    said << in.rdbuf();
    ASSERT_FALSE(said.str().empty()) << "the launch as vt-alice reported nothing (status " << status << ")";
    if (c.refused.empty()) {
      EXPECT_EQ(said.str(), "started, runtime.json none");
    } else {
      EXPECT_EQ(said.str().rfind("refused: ", 0), 0u) << said.str();
      for (const std::string& part : c.refused) EXPECT_NE(said.str().find(part), std::string::npos) << said.str();
      // A launch refused at the lock leaves what is at its name there.
      if (said.str().find("single-instance lock") != std::string::npos)
        EXPECT_EQ(fs::symlink_status(lock).type(), before) << "what was at the lock's name was changed";
    }
    for (const auto& [name, mode] : c.modes) {
      struct stat st {};
      EXPECT_EQ(::stat((home / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_uid, kAlice) << name << " was not made by vt-alice";
      EXPECT_EQ(mode_of(home / name), mode_of(fs::perms(mode))) << name;
    }
  }
  fs::remove_all(root);
}

// In a sticky folder another user may take the socket's name first and answer there as if it were
// the running instance: the launch sends it nothing (not the deep link) and fails at once.
TEST(SingleInstanceTrust, NothingIsHandedToAnotherUsersProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  Folders folders("stranger");
  const fs::path folder = folders.root / "data";
  fs::create_directories(folder);
  fs::permissions(folders.root, fs::perms(0755));
  fs::permissions(folder, fs::perms(01777));
  // This user's instance holds the lock.
  platform::Untrusted refusal;
  auto held = platform::open_instance_lock((folder / ".xyz.tindervex.stranger.lock").string(), &refusal);
  ASSERT_TRUE(held && held->try_take()) << refusal.reason;

  // Another user's program on the socket's name: it answers "taken" and reports what it was sent.
  int report[2], ready[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(ready), 0);
  const std::string socket_path = (folder / ".xyz.tindervex.stranger.sock").string();
  const pid_t stranger = fork();
  if (stranger == 0) {
    close(report[0]);
    close(ready[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 4) != 0) _exit(3);
    (void)!write(ready[1], "r", 1);
    pollfd wait{s, POLLIN, 0};
    if (poll(&wait, 1, 10000) != 1) _exit(0);
    const int c = accept(s, nullptr, nullptr);
    pollfd in{c, POLLIN, 0};
    char buffer[4096];
    while (poll(&in, 1, 1500) == 1) {
      const ssize_t n = read(c, buffer, sizeof buffer);
      if (n <= 0) break;
      (void)!write(report[1], buffer, static_cast<size_t>(n));
      (void)!write(c, "{\"taken\":true}\n", 15);
    }
    _exit(0);
  }
  close(report[1]);
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1) << "the other user's program did not start";
  close(ready[0]);

  const auto started = std::chrono::steady_clock::now();
  auto claim = SingleInstance::claim("xyz.tindervex.stranger", {"/bin/veltrane", "veltrane://session/SECRET"}, "/",
                                     [](auto&, auto&) {});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(claim.outcome, Outcome::Failed);
  EXPECT_NE(claim.error.find("runs as another user"), std::string::npos) << claim.error;
  int status = 0;
  waitpid(stranger, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  EXPECT_EQ(received, "") << "the launch sent another user's program its arguments";
}

}  // namespace
}  // namespace veltrane::fw
