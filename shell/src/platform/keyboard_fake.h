#pragma once
// A keyboard for tests: the keys a test holds down, or one that cannot tell.
#include <set>

#include "platform/keyboard.h"

namespace veltrane::platform {

class FakeKeyboard final : public Keyboard {
 public:
  std::set<uint32_t> down;
  bool can_tell = true;
  std::optional<bool> key_down(uint32_t scan_code) override {
    if (!can_tell) return std::nullopt;
    return down.count(scan_code) > 0;
  }
};

}  // namespace veltrane::platform
