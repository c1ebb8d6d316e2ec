#pragma once
// Threads and the end of the process, as the program needs them beyond the standard library.
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace veltrane::platform {

class Threads {
 public:
  virtual ~Threads() = default;
  // Runs `work` on a new thread with a stack of `stack_bytes` (named `name` when given, at most
  // 15 characters) and waits for it; false when no such thread could be created (nothing ran).
  virtual bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& work,
                              const char* name = nullptr) = 0;
  // Starts a thread for `work`. A thread that cannot be created ends the program as a failed
  // invariant does: "failed to spawn thread" and the reason on standard error, exit code 101.
  virtual std::thread start(std::function<void()> work) = 0;
};

// The process's own threads.
Threads& process_threads();

// Ends the process at once with `code`: no static object is torn down, no handler runs.
[[noreturn]] void end_process_now(int code);

// The same end after one line on standard error (a broken invariant: exit code 101).
[[noreturn]] void panic(const std::string& message);

}  // namespace veltrane::platform
