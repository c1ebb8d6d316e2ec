#pragma once
// The process's heap, as the program needs it beyond the standard library.

namespace veltrane::platform {

// Gives the free pages of every heap arena back to the system (the pages stay reserved, so a
// later allocation there costs a page fault, not a new mapping).
void return_free_heap_pages();

}  // namespace veltrane::platform
