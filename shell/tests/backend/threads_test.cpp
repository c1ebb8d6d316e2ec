// A thread the program needs that the system will not create ends the program with the reason,
// never with an unexplained abort.
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

namespace veltrane::platform {
namespace {

// Leaves the process one more MiB of address space than it uses: a thread's stack no longer fits.
void leave_no_room_for_a_thread() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{used + (1 << 20), used + (1 << 20)};
  setrlimit(RLIMIT_AS, &limit);
}

TEST(Threads, AThreadThatCannotBeCreatedEndsTheProgramWithItsReason) {
  EXPECT_EXIT(
      {
        leave_no_room_for_a_thread();
        process_threads().start([] {}).join();
      },
      testing::ExitedWithCode(101), "failed to spawn thread: ");
  EXPECT_EXIT(
      {
        leave_no_room_for_a_thread();
        std::exit(process_threads().run_with_stack(8 << 20, [] {}) ? 0 : 7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace veltrane::platform
