// The system keyboard on a real X server (Xvfb): a key held down with the server's test keyboard
// reads as down until it is let go.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/keyboard.h"

namespace {

// Starts Xvfb on a free display number; its pid and ":N", or an empty name on failure.
std::pair<pid_t, std::string> start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-noreset", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  return {pid, n > 0 ? ":" + std::to_string(std::atoi(buf)) : ""};
}

TEST(SystemKeyboard, AKeyHeldDownReadsAsDownUntilItIsLetGo) {
  const auto [xvfb, display] = start_xvfb();
  ASSERT_FALSE(display.empty()) << "no Xvfb could be started";
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "system_keyboard_test";
  static char* argv[] = {name, nullptr};
  auto* app = new QGuiApplication(argc, argv);
  auto& keyboard = veltrane::platform::system_keyboard();
  const auto xdotool = [&](const char* action) {
    return std::system(("DISPLAY=" + display + " xdotool " + action + " space").c_str()) == 0;
  };
  constexpr uint32_t kSpace = 65, kA = 38;

  EXPECT_EQ(keyboard.key_down(kSpace), false);
  ASSERT_TRUE(xdotool("keydown"));
  EXPECT_EQ(keyboard.key_down(kSpace), true);
  EXPECT_EQ(keyboard.key_down(kA), false);
  ASSERT_TRUE(xdotool("keyup"));
  EXPECT_EQ(keyboard.key_down(kSpace), false);
  EXPECT_EQ(keyboard.key_down(0), std::nullopt) << "no key has scan code 0";

  delete app;
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

}  // namespace
