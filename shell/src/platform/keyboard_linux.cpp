// The keyboard on Linux: the X server's key map, asked over the toolkit's own xcb connection (the
// scan code of an X11 key event is its keycode).
#include "platform/keyboard.h"
#include "platform/xcb_linux.h"

namespace veltrane::platform {
namespace {

class X11Keyboard final : public Keyboard {
 public:
  std::optional<bool> key_down(uint32_t scan_code) override {
    xcb_connection_t* c = xcb::toolkit_connection();
    if (!c || scan_code == 0 || scan_code > 255) return std::nullopt;
    xcb::Reply<xcb_query_keymap_reply_t> map(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!map) return std::nullopt;
    return (map->keys[scan_code / 8] >> (scan_code % 8) & 1) != 0;
  }
};

}  // namespace

Keyboard& system_keyboard() {
  static X11Keyboard keyboard;
  return keyboard;
}

}  // namespace veltrane::platform
