/*
 * Starts desktop programs without waiting for them. Each call turns an argument list into an argv,
 * spawns the program found on PATH with standard input on /dev/null and the environment that
 * program_environment builds, then leaves a detached thread to reap it. DesktopLinks hands a URL
 * to xdg-open, and the microphone settings to the first candidate program found on PATH.
 * desktop_links gives out one shared instance.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/processes.h"
#include "platform/program_environment_linux.h"
#include "platform/system_links.h"

namespace veltrane::platform {

namespace {

// Starts a program found on PATH with its arguments; its exit is collected in the background.
Status start_detached(const std::vector<std::string>& argv_strings) {
  // The pointers refer into argv_strings, so they are valid only while the caller's vector lives,
  // which covers the spawn below.
  std::vector<char*> argv;
  for (const auto& a : argv_strings) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  keep_only_standard_descriptors(&actions);
  pid_t pid = 0;
  // environment_pointers points into env, so env is kept as a named local until posix_spawnp has
  // returned rather than built inline.
  std::vector<std::string> env = program_environment();
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment_pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself instead of setting errno; the program name is
  // appended so the message says what failed to start.
  if (rc != 0) return fail(std::string(std::strerror(rc)) + " (" + argv_strings[0] + ")");
  // Nothing else waits on this child; without this thread every opened link would remain a zombie
  // until this process ends. waitpid is retried when a signal interrupts it.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

class DesktopLinks : public SystemLinks {
 public:
  Status open_url(const std::string& url) override { return start_detached({"xdg-open", url}); }

  Status open_microphone_settings() override {
    // The input page of each program where it has one.
    const std::vector<std::vector<std::string>> candidates = {
        {"pavucontrol", "--tab=4"},
        {"gnome-control-center", "sound"},
        {"systemsettings", "kcm_pulseaudio"},
    };
    // The list order is the preference. If the first program found then fails to spawn, that
    // failure is returned and later candidates are not tried.
    for (const auto& c : candidates)
      if (!find_on_path(c[0]).empty()) return start_detached(c);
    return fail("no sound settings program is installed (looked for pavucontrol, gnome-control-center, systemsettings)");
  }
};

}  // namespace

SystemLinks& desktop_links() {
  static DesktopLinks links;
  return links;
}

}  // namespace veltrane::platform
