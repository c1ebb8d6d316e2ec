// The platform's process operations (with a fake /proc tree and real children) and the port
// clean-up built on them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "backend/port_cleanup.h"
#include "fakes.h"
#include "platform/processes.h"
#include "platform/elevated_runner.h"
#include "platform/memory.h"
#include "platform/program_environment_linux.h"
#include "platform/processes_fake.h"
#include "platform/system_links.h"

#include <fcntl.h>
#include <set>
#include <signal.h>
#include <thread>

namespace veltrane::backend {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildEvent;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("veltrane-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(LineSplitter, CutsAtNewlinesAcrossChunks) {
  platform::LineSplitter splitter;
  std::vector<std::string> lines;
  const auto keep = [&](std::string l) { lines.push_back(std::move(l)); };
  for (const std::string chunk : {"a\r\nb", "c\n\n", "d"}) splitter.feed(chunk.data(), chunk.size(), keep);
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r", "bc", ""}));
  splitter.finish(keep);
  EXPECT_EQ(lines.back(), "d");
}

TEST(PortOwners, FoundFromTcpTablesAndDescriptorLinks) {
  const fs::path proc = fresh_dir("proc");
  fs::create_directories(proc / "net");
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  std::ofstream(proc / "net" / "tcp")
      << header
      << "   0: 0100007F:1F40 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1 0 100 0 0 10 0\n"
      << "   1: 0100007F:1F40 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 222 1 0 20 4 30 10 -1\n"
      << "   2: 00000000:1F41 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 333 1 0 100 0 0 10 0\n";
  std::ofstream(proc / "net" / "tcp6")
      << header
      << "   0: 00000000000000000000000000000000:1F40 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 444 1 0 100 0 0 10 0\n";
  const auto owner = [&](const std::string& pid, std::vector<std::string> targets) {
    fs::create_directories(proc / pid / "fd");
    for (std::size_t i = 0; i < targets.size(); ++i) {
      fs::create_symlink(targets[i], proc / pid / "fd" / std::to_string(i + 3));
    }
  };
  owner("10", {"/dev/null", "socket:[111]"});
  owner("20", {"socket:[222]"});                 // connected, not listening
  owner("300", {"socket:[444]", "socket:[111]"});  // both families, listed once
  owner("40", {"socket:[333]"});                 // another port
  owner("sys", {"socket:[111]"});                // not a process folder
  fs::create_directories(proc / "55");           // a process without an fd folder we may read

  const auto processes = platform::make_system_processes(proc.string());
  EXPECT_EQ(processes->listening_pids(8000), (std::vector<platform::Pid>{10, 300}));
  EXPECT_EQ(processes->listening_pids(8001), (std::vector<platform::Pid>{40}));
  EXPECT_TRUE(processes->listening_pids(9000).empty());
  EXPECT_TRUE(platform::make_system_processes((proc / "missing").string())->listening_pids(8000).empty());
  fs::remove_all(proc);
}

TEST(PortCleanup, KillsEachOwnerOnceThenPauses) {
  const struct {
    std::vector<platform::Pid> listeners;
    std::vector<platform::Pid> killed;
    std::size_t pauses;
  } cases[] = {
      {{1234, 1234, 5678}, {1234, 5678}, 1},
      {{}, {}, 0},
  };
  for (const auto& c : cases) {
    platform::FakeProcesses processes;
    processes.listeners[8000] = c.listeners;
    testing::FakeClock clock;
    testing::LogRecorder log;
    kill_stale_port_occupants(processes, clock, log.sink());
    EXPECT_EQ(processes.killed, c.killed);
    ASSERT_EQ(clock.sleeps.size(), c.pauses);
    if (c.pauses) EXPECT_EQ(clock.sleeps[0], 300ms);
    EXPECT_EQ(log.count("Killing stale port-8000 occupant PID "), static_cast<int>(c.killed.size()));
  }
}

// Collects a real child's events until it has ended.
struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ChildEvent> events;
  bool ended = false;

  platform::ChildEventHandler handler() {
    return [this](const ChildEvent& e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(e);
      if (e.kind == ChildEvent::Kind::Terminated) ended = true;
      changed.notify_all();
    };
  }
  bool wait_end(std::chrono::seconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return ended; });
  }
  std::vector<std::string> lines(ChildEvent::Kind kind) {
    std::vector<std::string> out;
    for (const auto& e : events) if (e.kind == kind) out.push_back(e.data);
    return out;
  }
};

TEST(ChildProcess, DeliversLinesEnvironmentAndExitCode) {
  const auto processes = platform::make_system_processes();
  EventLog log;
  std::string error;
  auto child = processes->spawn(
      {"/bin/sh", {"-c", "printf 'one\\r\\ntwo\\n'; echo \"$VELTRANE_SEEN\" >&2; printf tail; exit 3"},
       {{"VELTRANE_SEEN", "yes it is"}}},
      log.handler(), &error);
  ASSERT_TRUE(child) << error;
  EXPECT_GT(child->pid(), 0u);
  ASSERT_TRUE(log.wait_end());
  EXPECT_EQ(log.lines(ChildEvent::Kind::Stdout), (std::vector<std::string>{"one\r", "two", "tail"}));
  EXPECT_EQ(log.lines(ChildEvent::Kind::Stderr), std::vector<std::string>{"yes it is"});
  EXPECT_EQ(log.events.back().kind, ChildEvent::Kind::Terminated);
  EXPECT_EQ(log.events.back().exit_code, 3);
  EXPECT_TRUE(child->kill(&error));  // already gone: nothing to do
}

TEST(ChildProcess, KillEndsTheChildAndItsEndIsReported) {
  const auto processes = platform::make_system_processes();
  EventLog log;
  std::string error;
  auto child = processes->spawn({"/bin/sleep", {"30"}, {}}, log.handler(), &error);
  ASSERT_TRUE(child) << error;
  EXPECT_TRUE(child->kill(&error));
  ASSERT_TRUE(log.wait_end());
  EXPECT_EQ(log.events.back().signal, 9);
  EXPECT_FALSE(log.events.back().exit_code);
}

TEST(ChildProcess, EndIsReportedWhileAGrandchildKeepsTheOutputOpen) {
  const auto processes = platform::make_system_processes();
  EventLog log;
  std::string error;
  auto child = processes->spawn({"/bin/sh", {"-c", "sleep 4 & echo started; exit 0"}, {}},
                                log.handler(), &error);
  ASSERT_TRUE(child) << error;
  ASSERT_TRUE(log.wait_end(2s));
  EXPECT_EQ(log.lines(ChildEvent::Kind::Stdout), std::vector<std::string>{"started"});
  EXPECT_EQ(log.events.back().exit_code, 0);
}

// Stopping asks first and ends the whole group the child leads, grandchildren included; it is
// never held up by the reader thread waiting for a child that closed its output and lives on.
TEST(ChildProcess, StopEndsTheGroupAndIsNotHeldUpByAChildWithClosedOutput) {
  const auto processes = platform::make_system_processes();
  const fs::path dir = fresh_dir("stop");
  EventLog log;
  std::string error;
  // Closes its output (the reader thread then waits for its end), starts a grandchild that
  // ignores nothing, and ignores the polite request itself.
  auto child = processes->spawn({"/bin/sh", {"-c", "exec >/dev/null 2>&1; sleep 30 & echo $! > " + (dir / "grandchild").string() +
                                                    "; trap '' TERM; while :; do sleep 1; done"},
                                 {}, true},
                                log.handler(), &error);
  ASSERT_TRUE(child) << error;
  for (int i = 0; i < 100 && !fs::exists(dir / "grandchild"); ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);
  std::ifstream in(dir / "grandchild");
  pid_t grandchild = 0;
  in >> grandchild;
  ASSERT_GT(grandchild, 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(child->stop(500ms, &error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_TRUE(log.wait_end());
  EXPECT_EQ(log.events.back().signal, 9);
  // Killed, it is gone (or a zombie) once the system has run it; a busy machine takes a while.
  std::string text;
  const auto gone = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    text.clear();
    std::getline(stat, text);
    return text.empty() || text.find(") Z ") != std::string::npos;
  };
  for (int i = 0; i < 150 && !gone(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone()) << "the grandchild outlived the stop: " << text;
  fs::remove_all(dir);
}

// Every way the program starts another program hands it descriptors 0, 1 and 2 only, never one
// the program holds open (its log, the engine's files and sockets, the debugging port).
// Every program the program starts itself: only the standard descriptors, and the environment as
// the user gave it (the allocator settings put in ours for the web engine's processes taken out).
TEST(StartedPrograms, GetOnlyTheStandardDescriptorsAndTheUsersEnvironment) {
  const fs::path dir = fresh_dir("fds");
  const int held = ::open("/dev/null", O_RDONLY);  // not close-on-exec, like many a library's
  ASSERT_GE(held, 3);
  // The user's own allocator settings, one of which the engine's bounds name too.
  const std::string user = "glibc.malloc.arena_max=4:glibc.malloc.trim_threshold=1";
  setenv(platform::kHeapTunables, user.c_str(), 1);
  platform::process_memory().bound_engine_heaps();
  EXPECT_EQ(std::string(std::getenv(platform::kHeapTunables)), user + ":glibc.malloc.mmap_threshold=131072")
      << "the engine's processes take the bounds the user did not set";

  const fs::path report = dir / "pid";
  // The started program reports its id and what it was given, and becomes a sleep that keeps what
  // it inherited.
  const std::string list = "echo $$ \"${GLIBC_TUNABLES-unset}\" > " + report.string() + ".tmp && mv " + report.string() +
                           ".tmp " + report.string() + "; exec sleep 5";
  // Stand-ins for the programs found on the search path.
  for (const char* name : {"xdg-open", "pkexec"}) {
    std::ofstream(dir / name) << "#!/bin/sh\n" << list << "\n";
    fs::permissions(dir / name, fs::perms(0755));
  }
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  // The descriptors of the reported process, which is then ended, and the settings it had.
  const auto read_report = [&](std::string& tunables) -> std::string {
    for (int i = 0; i < 250 && !fs::exists(report); ++i) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(100ms);  // past its exec
    pid_t pid = 0;
    {
      std::ifstream in(report);
      in >> pid >> std::ws;
      std::getline(in, tunables);
    }
    fs::remove(report);
    if (pid <= 0) return "no report";
    // A descriptor the program opens for a moment (the locale files as it starts) goes away;
    // an inherited one stays.
    std::set<int> fds;
    for (int look = 0; look < 20; ++look) {
      fds.clear();
      std::error_code ec;
      for (fs::directory_iterator e("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && e != end; e.increment(ec))
        fds.insert(std::stoi(e->path().filename()));
      if (fds == std::set<int>{0, 1, 2}) break;
      std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    std::string all;
    for (int fd : fds) all += std::to_string(fd) + " ";
    return all;
  };
  std::unique_ptr<platform::Child> service;
  EventLog service_log;
  std::thread elevated;
  pid_t replaced = -1;
  const struct {
    const char* name;
    std::function<void()> start;
  } starters[] = {
      {"service", [&] {
         std::string error;
         service = platform::make_system_processes()->spawn({"/bin/sh", {"-c", list}, {}, true}, service_log.handler(), &error);
         ASSERT_TRUE(service) << error;
       }},
      {"restart", [&] {
         std::string error;
         ASSERT_TRUE(platform::start_detached("/bin/sh", {"-c", list}, &error)) << error;
       }},
      {"run again in place", [&] {
         replaced = ::fork();
         ASSERT_GE(replaced, 0);
         if (replaced == 0) {
           (void)platform::replace_process("/bin/sh", {"-c", list});
           ::_exit(127);
         }
       }},
      {"web link", [&] { ASSERT_TRUE(platform::desktop_links().open_url("https://example.org/")); }},
      // The runner waits for the elevated script.
      {"elevated script", [&] {
         elevated = std::thread([] { (void)platform::make_system_elevated_runner()->run_script("/dev/null", "/dev/null"); });
       }},
  };
  for (const auto& s : starters) {
    SCOPED_TRACE(s.name);
    s.start();
    std::string tunables;
    EXPECT_EQ(read_report(tunables), "0 1 2 ");
    EXPECT_EQ(tunables, user);
  }
  if (elevated.joinable()) elevated.join();
  if (replaced > 0) ::waitpid(replaced, nullptr, 0);
  setenv("PATH", old_path.c_str(), 1);
  ::close(held);
  fs::remove_all(dir);
}

TEST(StartedPrograms, EnvironmentWithoutSettingsTheUserHadNone) {
  // Ours holds settings for the engine only: a program we start gets none; one it is asked to have
  // is kept, as is every other variable.
  platform::process_memory().bound_engine_heaps();
  platform::remember_user_heap_tunables(nullptr);
  const auto has = [](const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
  };
  const std::string ours = std::string(platform::kHeapTunables) + "=" + std::getenv(platform::kHeapTunables);
  const std::vector<std::string> plain = platform::program_environment();
  EXPECT_FALSE(std::any_of(plain.begin(), plain.end(), [](const std::string& e) { return e.rfind("GLIBC_TUNABLES=", 0) == 0; }));
  EXPECT_TRUE(has(plain, std::string("PATH=") + std::getenv("PATH")));
  const std::vector<std::string> asked = platform::program_environment({{platform::kHeapTunables, "glibc.malloc.arena_max=1"}});
  EXPECT_TRUE(has(asked, "GLIBC_TUNABLES=glibc.malloc.arena_max=1"));
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](const std::string& e) { return e.rfind("GLIBC_TUNABLES=", 0) == 0; }), 1);
  EXPECT_FALSE(has(asked, ours));
}

TEST(StartedPrograms, EngineBoundsAddOnlyWhatTheUserDidNotSet) {
  const struct {
    const char* user;
    const char* engine;
  } cases[] = {
      {"", "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072:glibc.malloc.arena_max=2"},
      {"glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072:glibc.malloc.arena_max=2"},
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536:glibc.malloc.trim_threshold=131072:glibc.malloc.arena_max=2"},
      {"::glibc.malloc.arena_max=8:", "glibc.malloc.arena_max=8:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::with_engine_heap_bounds(c.user), c.engine) << '"' << c.user << '"';
}

TEST(ChildProcess, MissingProgramIsAnError) {
  std::string error;
  auto child = platform::make_system_processes()->spawn({"/nonexistent/veltrane-backend", {}, {}},
                                                        [](const ChildEvent&) {}, &error);
  EXPECT_FALSE(child);
  EXPECT_NE(error.find("/nonexistent/veltrane-backend"), std::string::npos);
}

}  // namespace
}  // namespace veltrane::backend
