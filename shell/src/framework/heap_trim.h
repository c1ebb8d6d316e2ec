#pragma once
// Loading a page leaves the engine's side of the program with much freed heap that the allocator
// keeps. Once loads have settled it is given back to the system, which keeps the program's memory
// near the bare engine's without changing how later allocations are made.
#include <QObject>
#include <QTimer>
#include <chrono>

#include "platform/memory.h"

namespace veltrane::fw {

class HeapTrim : public QObject {
 public:
  // Gives `memory`'s free heap back `delay` after the last load.
  HeapTrim(platform::Memory& memory, QObject* parent, std::chrono::milliseconds delay = std::chrono::seconds(2));
  // A page has finished loading: the wait starts again.
  void after_load();

 private:
  platform::Memory& memory_;
  QTimer timer_;
};

}  // namespace veltrane::fw
