/*
 * Runs work on POSIX threads. run_with_stack creates a thread with a chosen stack size and an
 * optional name, then joins it. start wraps std::thread and turns a creation failure into panic.
 * The work and name reach the new thread through a NamedWork on the caller's stack.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace veltrane::platform {
namespace {

struct NamedWork {
  const std::function<void()>& work;
  const char* name;
};

void* run_work(void* arg) {
  const NamedWork& named = *static_cast<const NamedWork*>(arg);
  // Linux thread names hold at most 16 bytes including the terminator, so longer names are cut to
  // 15 characters; otherwise the setname call would fail.
  if (named.name) pthread_setname_np(pthread_self(), std::string(named.name).substr(0, 15).c_str());
  named.work();
  return nullptr;
}

class PosixThreads final : public Threads {
 public:
  bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& work, const char* name) override;
  std::thread start(std::function<void()> work) override;
};

}  // namespace

bool PosixThreads::run_with_stack(std::size_t stack_bytes, const std::function<void()>& work, const char* name) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  NamedWork named{work, name};
  // The work and name are passed by pointer to a local. This holds only because the call joins the
  // thread before returning.
  const bool started = pthread_create(&thread, &attr, run_work, &named) == 0;
  pthread_attr_destroy(&attr);
  // When creation fails nothing is joined and the work never runs, so false means "not run", not
  // "failed".
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::thread PosixThreads::start(std::function<void()> work) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error& e) {
    panic(std::string("failed to spawn thread: ") + e.what());
  }
}

Threads& process_threads() {
  static PosixThreads threads;
  return threads;
}

void end_process_now(int code) { ::_exit(code); }

void panic(const std::string& message) {
  // Standard output is flushed first so that anything already printed appears before the message.
  // _exit then skips destructors and atexit handlers.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  ::_exit(101);
}

}  // namespace veltrane::platform
