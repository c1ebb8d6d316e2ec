#include "platform/memory.h"

#include <malloc.h>

namespace veltrane::platform {

namespace {

class GlibcMemory final : public Memory {
 public:
  void return_free_heap_pages() override { malloc_trim(0); }
};

}  // namespace

Memory& process_memory() {
  static GlibcMemory memory;
  return memory;
}

}  // namespace veltrane::platform
