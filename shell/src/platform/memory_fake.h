#pragma once
// Memory for tests: counts the times free pages were given back.
#include "platform/memory.h"

namespace veltrane::platform {

class FakeMemory final : public Memory {
 public:
  int returns = 0;
  void return_free_heap_pages() override { ++returns; }
};

}  // namespace veltrane::platform
