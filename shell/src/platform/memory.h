#pragma once
// The process's heap, as the program needs it beyond the standard library.

namespace veltrane::platform {

class Memory {
 public:
  virtual ~Memory() = default;
  // Gives the free pages of every heap arena back to the system (the pages stay reserved, so a
  // later allocation there costs a page fault, not a new mapping).
  virtual void return_free_heap_pages() = 0;
  // Has the web engine's processes started from now on give the memory they free back to the
  // system instead of keeping their peaks for later; this process and the programs it starts
  // itself keep the allocator as the user set it. Called once, before the engine starts.
  virtual void bound_engine_heaps() = 0;
};

// The process's own allocator.
Memory& process_memory();

}  // namespace veltrane::platform
