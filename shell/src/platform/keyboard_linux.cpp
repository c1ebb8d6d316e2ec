// The keyboard on Linux: the X server's key events, seen on the toolkit's own xcb connection as the
// toolkit reads them (the scan code of an X11 key event is its keycode, its timestamp the server's
// time). A round trip is a message the program sends to a window of its own: the server puts it
// after every event it sent before, so once it comes back every earlier key event has been seen,
// and nothing waits for it.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <cstring>
#include <deque>
#include <utility>

#include "platform/keyboard.h"
#include "platform/xcb_linux.h"

namespace veltrane::platform {
namespace {

class X11Keyboard final : public Keyboard, public QAbstractNativeEventFilter {
 public:
  bool watch(std::function<void(const KeyTransition&)> seen) override {
    xcb_connection_t* c = xcb::toolkit_connection();
    if (!c) return false;
    if (!connection_) {
      const char name[] = "_VELTRANE_KEYS_CAUGHT_UP";
      xcb::Reply<xcb_intern_atom_reply_t> atom(
          xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
      const xcb_setup_t* setup = xcb_get_setup(c);
      if (!atom || !setup) return false;
      const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
      if (!screen) return false;
      atom_ = atom->atom;
      window_ = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_flush(c);
      connection_ = c;
      QCoreApplication::instance()->installNativeEventFilter(this);
    }
    seen_ = std::move(seen);
    return true;
  }

  void catch_up(std::function<void()> done) override {
    if (!connection_) return done();
    const uint32_t id = ++asked_;
    waiting_.emplace_back(id, std::move(done));
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = atom_;
    message.data.data32[0] = id;
    // No event mask: the event goes to the client that made the window, this one.
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (seen_) seen_({(event->response_type & 0x7f) == XCB_KEY_PRESS, key->detail, key->time});
        return false;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->window != window_ || m->type != atom_) return false;
        const uint32_t id = m->data.data32[0];
        while (!waiting_.empty() && waiting_.front().first <= id) {
          auto done = std::move(waiting_.front().second);
          waiting_.pop_front();
          done();
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t atom_ = 0;
  std::function<void(const KeyTransition&)> seen_;
  uint32_t asked_ = 0;
  std::deque<std::pair<uint32_t, std::function<void()>>> waiting_;
};

}  // namespace

Keyboard& system_keyboard() {
  static X11Keyboard keyboard;
  return keyboard;
}

}  // namespace veltrane::platform
