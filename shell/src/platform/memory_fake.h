#pragma once
// Memory for tests: counts the times free pages were given back and the engine's heaps bounded.
#include "platform/memory.h"

namespace veltrane::platform {

class FakeMemory final : public Memory {
 public:
  int returns = 0;
  int engine_bounds = 0;
  void return_free_heap_pages() override { ++returns; }
  void bound_engine_heaps() override { ++engine_bounds; }
};

}  // namespace veltrane::platform
