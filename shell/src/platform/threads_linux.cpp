#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace veltrane::platform {
namespace {

void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const bool started =
      pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::thread start_thread(std::function<void()> work) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error& e) {
    panic(std::string("failed to spawn thread: ") + e.what());
  }
}

void end_process_now(int code) { ::_exit(code); }

void panic(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  ::_exit(101);
}

}  // namespace veltrane::platform
