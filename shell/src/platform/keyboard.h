#pragma once
// The keyboard as the windowing system knows it, beyond the toolkit's key events.
#include <cstdint>
#include <optional>

namespace veltrane::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether the key of this native scan code (a key event's nativeScanCode()) is held down right
  // now; nothing when the windowing system cannot tell. GUI thread only.
  virtual std::optional<bool> key_down(uint32_t scan_code) = 0;
};

// The keyboard of the display the program runs on (the X server's when it runs on X11).
Keyboard& system_keyboard();

}  // namespace veltrane::platform
