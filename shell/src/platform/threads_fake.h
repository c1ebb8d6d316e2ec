#pragma once
// Threads for tests: a thread with its own stack runs the work on the caller's thread (or is
// refused when the test says so); started threads are real ones, counted.
#include <atomic>

#include "platform/threads.h"

namespace veltrane::platform {

class FakeThreads final : public Threads {
 public:
  bool refuse_stack = false;
  std::atomic<int> started{0};
  bool run_with_stack(std::size_t, const std::function<void()>& work, const char*) override {
    if (refuse_stack) return false;
    work();
    return true;
  }
  std::thread start(std::function<void()> work) override {
    ++started;
    return std::thread(std::move(work));
  }
};

}  // namespace veltrane::platform
