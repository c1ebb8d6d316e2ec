// The program's own ends before it runs: a context that cannot be built, an application that cannot
// be built. Each ends the process with one line on standard error and exit code 101.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "app/shell.h"
#include "config/context.h"
#include "platform/threads_fake.h"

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
              testing::ExitedWithCode(101),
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
  EXPECT_EXIT(run_without_a_thread(), testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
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
      testing::ExitedWithCode(101), "error while building Veltrane: cannot open the single-instance lock /dev/null/data/");
}

}  // namespace
}  // namespace veltrane
