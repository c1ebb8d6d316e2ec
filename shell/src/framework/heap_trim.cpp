/*
 * Each load restarts a single-shot timer, so free heap goes back only after loads stop for the
 * whole delay.
 */
#include "framework/heap_trim.h"

namespace veltrane::fw {

HeapTrim::HeapTrim(platform::Memory& memory, QObject* parent, std::chrono::milliseconds delay)
    : QObject(parent), memory_(memory) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay);
  connect(&timer_, &QTimer::timeout, this, [this] { memory_.return_free_heap_pages(); });
}

void HeapTrim::after_load() { timer_.start(); }

}  // namespace veltrane::fw
