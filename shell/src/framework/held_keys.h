#pragma once
// A key held down reaches the pages as one press and its repeats, whatever the windowing system
// sends for it. On X11 a held key repeats as a release and a press; the toolkit takes the pair for
// a repeat only when the press has already come in when it reads the release, so on a busy
// machine a held key now and then reaches a page as released and pressed again, and the control
// with the focus there (a button, a switch) takes it as a press of its own and clicks. Here the
// release of a key that is still held down is kept back, and the press that follows it goes on as
// a repeat. Where the system cannot tell whether a key is down, key events pass as they come.
#include <QObject>
#include <set>

#include "platform/keyboard.h"

namespace veltrane::fw {

class HeldKeys : public QObject {
 public:
  HeldKeys(platform::Keyboard& keyboard, QObject* parent);
  // Watches the key events of the program's shown windows (installed on the application).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::Keyboard& keyboard_;
  // Keys whose release was kept back: the next press of each is a repeat.
  std::set<quint32> kept_back_;
};

}  // namespace veltrane::fw
