// The system keyboard on a real X server (Xvfb), driven by the server's test keyboard.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "xvfb.h"

namespace {

// The display number is read up to its line break: a server whose line break comes late (as on a
// busy machine, where the reader wakes between the server's two writes) still gets it written.
TEST(DisplayServer, TheNumberIsReadUpToItsLineBreak) {
  const std::string script = "printf 7 >&\"$2\"; sleep 0.3; printf '\\n' >&\"$2\" || exit 3; exit 0";
  auto server = veltrane::testing::start_display_server({"sh", "-c", script, "sh"});
  EXPECT_EQ(server.display, ":7");
  int status = 0;
  ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
  server.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server could not finish its line: " << status;
}

// A test that fails an assertion while its display server runs still ends the server, and one
// that dies outright takes it along.
TEST(DisplayServer, EndsWhateverTheTestsResult) {
  static pid_t server = -1;
  static const std::vector<std::string> fake = {"sh", "-c", "printf '5\\n' >&\"$2\"; exec sleep 120", "sh"};
  EXPECT_FATAL_FAILURE(([] {
                         auto running = veltrane::testing::start_display_server(fake);
                         server = running.pid;
                         ASSERT_TRUE(false) << "an assertion that fails";
                       })(),
                       "an assertion that fails");
  ASSERT_GT(server, 0);
  EXPECT_NE(kill(server, 0), 0) << "the server still runs after the failed assertion";

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t test = fork();
  if (test == 0) {
    auto running = veltrane::testing::start_display_server(fake);
    (void)!write(report[1], &running.pid, sizeof running.pid);
    std::abort();
  }
  close(report[1]);
  pid_t orphan = -1;
  ASSERT_EQ(read(report[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  close(report[0]);
  waitpid(test, nullptr, 0);
  // Another process reaps it: gone, or a zombie that holds nothing open.
  // The process can go between opening its stat file and reading it (the read then fails with
  // ESRCH), so any failure to read counts as gone.
  const auto ended = [orphan] {
    const int fd = ::open(("/proc/" + std::to_string(orphan) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return true;
    const std::string text(buffer, static_cast<size_t>(got));
    const auto paren = text.rfind(')');
    return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
  };
  QElapsedTimer waited;
  waited.start();
  while (!ended() && waited.elapsed() < 10000) usleep(20000);
  EXPECT_TRUE(ended()) << "the server outlived the test that died";
}

// Key transitions come with the server's times, a held key repeats as a release and a press at one
// time, and a round trip is answered after every transition the server sent before it.
TEST(SystemKeyboard, TransitionsComeWithTheServersTimesAndARoundTripAfterThem) {
  auto xvfb = veltrane::testing::start_xvfb("640x480");
  const std::string display = xvfb.display;
  ASSERT_FALSE(display.empty()) << "no Xvfb could be started";
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "system_keyboard_test";
  static char* argv[] = {name, nullptr};
  // Gone before the server (the guards end in the reverse order), whatever the test's result.
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  {
    auto& keyboard = veltrane::platform::system_keyboard();
    std::vector<veltrane::platform::KeyTransition> seen;
    ASSERT_TRUE(keyboard.watch([&](const veltrane::platform::KeyTransition& k) { seen.push_back(k); }));
    QWindow window;
    window.resize(200, 200);
    window.show();
    window.requestActivate();
    const auto pump_until = [](const std::function<bool()>& done) {
      QElapsedTimer t;
      t.start();
      while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      return done();
    };
    ASSERT_TRUE(pump_until([&] { return window.isExposed() && window.isActive(); })) << "the window got no focus";
    const auto xdotool = [&](const std::string& action) {
      return std::system(("DISPLAY=" + display + " " + action).c_str()) == 0;
    };
    constexpr uint32_t kSpace = 65, kA = 38;

    // A key pressed and let go: each transition as the server recorded it, in order.
    ASSERT_TRUE(xdotool("xset r off"));
    ASSERT_TRUE(xdotool("xdotool keydown space sleep 0.05 keyup space"));
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].press && seen[0].code == kSpace);
    EXPECT_TRUE(!seen[1].press && seen[1].code == kSpace);
    EXPECT_GT(seen[1].time, seen[0].time);

    // The round trip is asked for before the program reads what the server sent for a key typed
    // before it: it is answered after those transitions.
    seen.clear();
    ASSERT_TRUE(xdotool("xdotool key a"));
    std::size_t seen_at_answer = 0;
    bool answered = false;
    keyboard.catch_up([&] {
      answered = true;
      seen_at_answer = seen.size();
    });
    ASSERT_TRUE(pump_until([&] { return answered; }));
    EXPECT_EQ(seen_at_answer, 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].press && seen[0].code == kA && !seen[1].press && seen[1].code == kA);

    // Held with the server's auto-repeat: release and press pairs at one time each, then the
    // release at a time of its own.
    seen.clear();
    ASSERT_TRUE(xdotool("xset r on r rate 200 30"));
    ASSERT_TRUE(xdotool("xdotool keydown space sleep 0.6 keyup space"));
    answered = false;
    keyboard.catch_up([&] { answered = true; });
    ASSERT_TRUE(pump_until([&] { return answered; }));
    ASSERT_GE(seen.size(), 4u);
    int pairs = 0;
    for (std::size_t i = 1; i + 1 < seen.size(); i += 2) {
      EXPECT_TRUE(!seen[i].press && seen[i + 1].press && seen[i].time == seen[i + 1].time) << "at " << i;
      ++pairs;
    }
    EXPECT_GT(pairs, 0);
    // The release ends the run (on a busy machine it may come in the same millisecond as the last
    // repeat's pair, so its time is not before that pair's).
    const auto describe = [&] {
      std::string out;
      for (const auto& k : seen) out += (k.press ? " +" : " -") + std::to_string(k.time);
      return out;
    };
    EXPECT_TRUE(seen.front().press && !seen.back().press && seen.back().time >= seen[seen.size() - 2].time) << describe();
    EXPECT_EQ(seen.size() % 2, 0u) << describe();
  }
}

}  // namespace
