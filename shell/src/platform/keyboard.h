#pragma once
// The keyboard as the windowing system sends it, beneath the toolkit's key events: each key going
// down or up with the time the system recorded for it.
#include <cstdint>
#include <functional>

namespace veltrane::platform {

// One key going down or up, as the windowing system recorded it.
struct KeyTransition {
  bool press = false;
  uint32_t code = 0;  // the native scan code (a key event's nativeScanCode())
  uint32_t time = 0;  // the system's time of it (a key event's timestamp())
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Starts handing every key transition the system sends the program to `seen`, on the GUI thread,
  // in the order sent and before the toolkit makes its key event of it. False when the system
  // cannot (not X11): then nothing is seen.
  virtual bool watch(std::function<void(const KeyTransition&)> seen) = 0;
  // Asks the system for a round trip without waiting for it: `done` runs on the GUI thread once
  // every transition the system sent before it answered has been seen. Only after watch().
  virtual void catch_up(std::function<void()> done) = 0;
};

// The keyboard of the display the program runs on (the X server's when it runs on X11).
Keyboard& system_keyboard();

}  // namespace veltrane::platform
