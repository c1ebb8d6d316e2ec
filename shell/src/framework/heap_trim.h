#pragma once
// Loading a page leaves the engine's side of the program with much freed heap that the allocator
// keeps. Once loads have settled it is given back to the system, which keeps the program's memory
// near the bare engine's without changing how later allocations are made.

namespace veltrane::fw {

// Asks for the free heap to be given back 2 s after the last call (each call restarts the wait).
void trim_heap_after_loads();

}  // namespace veltrane::fw
