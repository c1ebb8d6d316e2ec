// The program's own ends before its main window: a context that cannot be built and an application
// that cannot be built end the process with one line on standard error and exit code 101; a setup
// that fails ends it with 1. Those a user can do something about also say why in the fatal start-up
// dialog where a person sees the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/shell.h"
#include "config/context.h"
#include "platform/threads_fake.h"
#include "xvfb.h"

namespace veltrane {
namespace {

int run_with(std::function<config::AppContext()> build_context) {
  int argc = 1;
  char name[] = "veltrane";
  char* argv[] = {name, nullptr};
  return run(argc, argv, std::move(build_context));
}

// The context is built on a thread of its own, named so in a debugger or the process's task list.
TEST(RunFailures, AContextThatFailsToBuildEndsWith101) {
  EXPECT_EXIT(run_with([]() -> config::AppContext {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                std::cerr << "built on the thread " << name << std::endl;
                throw std::runtime_error("broken");
              }),
              ::testing::ExitedWithCode(101),
              "built on the thread app-context");
}

// The system will not make the context's thread: the program ends with that reason, before building
// anything.
int run_without_a_thread() {
  platform::FakeThreads threads;
  threads.refuse_stack = true;
  int argc = 1;
  char name[] = "veltrane";
  char* argv[] = {name, nullptr};
  return run(argc, argv, []() -> config::AppContext { std::abort(); }, threads);
}

TEST(RunFailures, NoThreadForTheContextEndsWith101) {
  EXPECT_EXIT(run_without_a_thread(), ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
}

// The single-instance lock cannot be opened (the folder that holds the data directory cannot be
// made): the program does not run without it.
TEST(RunFailures, AnApplicationThatCannotBeBuiltEndsWith101) {
  EXPECT_EXIT(
      {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_STATE_HOME", "/tmp/veltrane-run-failures", 1);
        setenv("XDG_DATA_HOME", "/dev/null/data", 1);
        run_with(nullptr);
      },
      ::testing::ExitedWithCode(101),
      "error while building Veltrane: cannot use the single-instance lock /dev/null/data/.xyz.tindervex.veltrane.lock: "
      "what is at /dev/null is a device, not a folder. Set XDG_DATA_HOME to a folder of your own, then start the program again.");
}

// Runs the program on `display` with the data home `data` (and the state home beside it, unless
// given); every dialog it shows is read as a person would (to standard error) and dismissed.
void run_reading_dialogs(const std::string& display, const std::filesystem::path& data,
                         std::optional<std::filesystem::path> state = std::nullopt) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);  // as root
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_STATE_HOME", state.value_or(data.parent_path() / "state").c_str(), 1);
  static int argc = 1;
  static char name[] = "veltrane";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // the program's own, which the build then uses
  auto* reader = new QTimer;
  QObject::connect(reader, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::cerr << "dialog [" << box->windowTitle().toStdString() << "] " << box->text().toStdString() << std::endl;
      box->accept();
    }
  });
  reader->start(50);
  run_with(nullptr);
}

// Started from a desktop menu no one reads standard error: a launch whose lock cannot be used (the
// user's own FIFO at its name) shows the path and what to change in the fatal start-up dialog, and
// ends with 101 once it is dismissed. The FIFO stays where it is.
TEST(RunFailures, ALockThatCannotBeUsedIsShownInTheFatalDialog) {
  namespace fs = std::filesystem;
  auto xvfb = veltrane::testing::start_xvfb("800x600");
  ASSERT_FALSE(xvfb.display.empty()) << "no Xvfb could be started";
  const fs::path home = "/tmp/veltrane-run-failures-fifo-" + std::to_string(getpid());
  fs::remove_all(home);
  fs::create_directories(home / "data");
  const fs::path fifo = home / "data" / ".xyz.tindervex.veltrane.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(run_reading_dialogs(xvfb.display, home / "data"), ::testing::ExitedWithCode(101),
              "error while building Veltrane: cannot use the single-instance lock .*dialog \\[Veltrane couldn't start\\] "
              "Cannot use the single-instance lock /tmp/veltrane-run-failures-fifo-[0-9]+/data/.xyz.tindervex.veltrane.lock: "
              "what is at its name is a FIFO \\(named pipe\\), not a plain file. Remove it \\(rm ");
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was removed";
  fs::remove_all(home);
}

// A set-up failure (here another user's state folder, which the program does not use) keeps its line
// on standard error and is shown in the fatal start-up dialog, with the path, what is wrong and what
// the user can do; the program ends with 1 once it is dismissed, and has written nothing there.
TEST(RunFailures, ASetupFailureIsShownInTheFatalDialog) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  auto xvfb = veltrane::testing::start_xvfb("800x600");
  ASSERT_FALSE(xvfb.display.empty()) << "no Xvfb could be started";
  const fs::path home = "/tmp/veltrane-run-failures-state-" + std::to_string(getpid());
  fs::remove_all(home);
  fs::create_directories(home / "data");
  const fs::path state = home / "state" / "xyz.tindervex.veltrane";
  fs::create_directories(state);
  ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
  EXPECT_EXIT(run_reading_dialogs(xvfb.display, home / "data", home / "state"), ::testing::ExitedWithCode(1),
              "Failed to setup app: cannot trust the state folder .*dialog \\[Veltrane couldn't start\\] "
              "Cannot trust the state folder /tmp/veltrane-run-failures-state-[0-9]+/state/xyz.tindervex.veltrane: "
              "it belongs to another user \\(uid 65534\\). Move it out of the way \\(mv .*\\) or set XDG_STATE_HOME to a "
              "folder of your own, then start the program again.");
  EXPECT_TRUE(fs::is_empty(state)) << "the program wrote into another user's state folder";
  fs::remove_all(home);
}

}  // namespace
}  // namespace veltrane
