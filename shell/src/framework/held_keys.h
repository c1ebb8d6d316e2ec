#pragma once
// A key held down reaches the pages as one press and its repeats, and a key let go and pressed
// again as two presses, whatever the windowing system sends and however late the program reads it.
// On X11 a held key repeats as a release and a press that the server records at one and the same
// time; the toolkit takes the pair for a repeat only when the press has already come in when it
// reads the release, so on a busy machine a held key now and then reaches a page as released and
// pressed again, and the control with the focus there (a button, a switch) clicks. Here every key
// transition is seen with the server's time as it comes in, and a release is told from the first
// half of a repeat by the transition that came right after it: a press of the same key at the same
// time makes it a repeat. A release whose next transition has not come in yet waits for it, or for
// a round trip to the server that shows none came (nothing waits for that answer meanwhile).
// Where the system does not give its transitions, key events pass as they come.
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/keyboard.h"

class QKeyEvent;

namespace veltrane::fw {

class HeldKeys : public QObject {
 public:
  HeldKeys(platform::Keyboard& keyboard, QObject* parent);
  // Watches the key events of the program's shown windows (installed on the application).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A transition as it came in, numbered in order.
  struct Seen {
    uint64_t number;
    platform::KeyTransition key;
  };
  // A release kept back until the transition after it tells what it is.
  struct Waiting {
    uint64_t number;  // of its transition
    QPointer<QWindow> window;
    std::unique_ptr<QKeyEvent> event;
  };
  void seen(const platform::KeyTransition& key);
  // The transition seen under this key event, searched from the latest.
  const Seen* find(bool press, uint32_t code, uint32_t time) const;
  const Seen* at(uint64_t number) const;
  // What the transition after `number` says of the release there: nothing while none has come.
  enum class Verdict { Unknown, Repeat, Release };
  Verdict verdict(uint64_t number) const;
  // Lets the waiting release at `index` go (or drops it, for a repeat).
  void settle(std::size_t index, bool deliver);

  platform::Keyboard& keyboard_;
  bool watching_ = false;
  uint64_t next_number_ = 0;
  std::deque<Seen> seen_;  // the latest transitions
  std::deque<Waiting> waiting_;
  bool delivering_ = false;
};

}  // namespace veltrane::fw
