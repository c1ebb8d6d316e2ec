#include "platform/memory.h"

#include <malloc.h>

#include <cstdlib>

#include "platform/program_environment_linux.h"

namespace veltrane::platform {

namespace {

class GlibcMemory final : public Memory {
 public:
  void return_free_heap_pages() override { malloc_trim(0); }

  void bound_engine_heaps() override {
    if (bounded_) return;
    bounded_ = true;
    const char* user = std::getenv(kHeapTunables);
    remember_user_heap_tunables(user);
    // Read by each process at its start: this one keeps its allocator as it is, the engine's
    // processes started from now on take the bounds.
    ::setenv(kHeapTunables, with_engine_heap_bounds(user ? user : "").c_str(), 1);
  }

 private:
  bool bounded_ = false;
};

}  // namespace

Memory& process_memory() {
  static GlibcMemory memory;
  return memory;
}

}  // namespace veltrane::platform
