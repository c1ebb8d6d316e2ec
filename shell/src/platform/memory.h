#pragma once
// The process's heap, as the program needs it beyond the standard library.

namespace veltrane::platform {

class Memory {
 public:
  virtual ~Memory() = default;
  // Gives the free pages of every heap arena back to the system (the pages stay reserved, so a
  // later allocation there costs a page fault, not a new mapping).
  virtual void return_free_heap_pages() = 0;
};

// The process's own allocator.
Memory& process_memory();

}  // namespace veltrane::platform
