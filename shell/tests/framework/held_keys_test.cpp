// Keys held down reach a window as one press and its repeats, and keys let go and pressed again as
// presses of their own, told apart by the times the X server recorded, however late the program
// reads what it sent.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <random>
#include <string>
#include <vector>

#include "framework/held_keys.h"
#include "platform/keyboard_fake.h"

namespace veltrane::fw {
namespace {

constexpr quint32 kSpace = 65, kA = 38;  // X11 keycodes

class Recorder : public QWindow {
 public:
  std::vector<std::string> seen;

 protected:
  void keyPressEvent(QKeyEvent* e) override { record(e->isAutoRepeat() ? "repeat" : "press", e); }
  void keyReleaseEvent(QKeyEvent* e) override { record(e->isAutoRepeat() ? "repeat-release" : "release", e); }

 private:
  void record(std::string what, QKeyEvent* e) {
    if (e->nativeScanCode() != kSpace) what += " a";
    seen.push_back(what);
  }
};

// The toolkit's key event of a transition (flagged as a repeat when the toolkit recognised one).
void toolkit(QWindow& window, bool press, quint32 code, quint32 time, bool autorepeat = false) {
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, code == kSpace ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier,
              code, 0, 0, code == kSpace ? QStringLiteral(" ") : QStringLiteral("a"), autorepeat);
  e.setTimestamp(time);
  QCoreApplication::sendEvent(&window, &e);
}

// One step: the server's transition coming in (X), the toolkit's key event of it (Q), or the
// answer to the oldest round trip.
struct Step {
  enum Kind { X, Q, QRepeat, Answer } kind;
  bool press = false;
  quint32 time = 0;
  quint32 code = kSpace;
};
Step x_press(quint32 t, quint32 code = kSpace) { return {Step::X, true, t, code}; }
Step x_release(quint32 t, quint32 code = kSpace) { return {Step::X, false, t, code}; }
Step q_press(quint32 t, quint32 code = kSpace) { return {Step::Q, true, t, code}; }
Step q_release(quint32 t, quint32 code = kSpace) { return {Step::Q, false, t, code}; }
Step answer() { return {Step::Answer}; }

std::vector<std::string> deliver(bool can_watch, const std::vector<Step>& steps) {
  platform::FakeKeyboard keyboard;
  keyboard.can_watch = can_watch;
  HeldKeys held(keyboard, nullptr);
  qApp->installEventFilter(&held);
  Recorder window;
  window.show();
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::X: keyboard.send(s.press, s.code, s.time); break;
      case Step::Q: toolkit(window, s.press, s.code, s.time); break;
      case Step::QRepeat: toolkit(window, s.press, s.code, s.time, true); break;
      case Step::Answer: keyboard.answer(); break;
    }
  }
  qApp->removeEventFilter(&held);
  return window.seen;
}

TEST(HeldKeys, ARepeatIsAReleaseAndAPressOfOneKeyAtOneServerTime) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> seen;
    bool can_watch = true;
  } cases[] = {
      {"a repeat pair the toolkit did not recognise",
       {x_press(10), q_press(10), x_release(20), x_press(20), q_release(20), q_press(20), x_release(30), q_release(30),
        answer()},
       {"press", "repeat", "release"}},
      {"a repeat pair read apart: the release waits for the press",
       {x_press(10), q_press(10), x_release(20), q_release(20), x_press(20), q_press(20), answer(), x_release(45),
        q_release(45), answer()},
       {"press", "repeat", "release"}},
      {"released and pressed again while the program was behind: two presses",
       {x_press(10), q_press(10), x_release(20), x_press(35), q_release(20), q_press(35), x_release(50), q_release(50),
        answer()},
       {"press", "release", "press", "release"}},
      {"a release read before the re-press came in goes once the press comes",
       {x_press(10), q_press(10), x_release(20), q_release(20), x_press(35), q_press(35), answer(), x_release(50),
        q_release(50), answer()},
       {"press", "release", "press", "release"}},
      {"a release with nothing after it goes when the round trip is answered",
       {x_press(10), q_press(10), x_release(20), q_release(20), answer()}, {"press", "release"}},
      {"a release waits for the answer, not for the next key",
       {x_press(10), q_press(10), x_release(20), q_release(20)}, {"press"}},
      {"another key pressed at the same server time: a release",
       {x_press(10), q_press(10), x_release(20), x_press(20, kA), q_release(20), q_press(20, kA)},
       {"press", "release", "press a"}},
      {"the toolkit's own repeats pass as they are",
       {x_press(10), q_press(10), x_release(20), x_press(20), {Step::QRepeat, false, 20}, {Step::QRepeat, true, 20},
        x_release(30), q_release(30), answer()},
       {"press", "repeat-release", "repeat", "release"}},
      {"a system that gives no transitions: events pass as they come",
       {q_press(10), q_release(20), q_press(20), q_release(30)},
       {"press", "release", "press", "release"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deliver(c.can_watch, c.steps), c.seen);
  }
}

// A fake X server that records the time of each transition the user makes: random presses,
// releases and holds (a held key repeats as a release and a press at one time) of two keys, read by
// the program in random pieces (a stall may fall anywhere, even inside a repeat pair), with the
// toolkit's key events made as each piece is read or after it, the toolkit recognising a repeat
// only when both halves are in the piece, and each round trip answered after everything the server
// had sent by then. The presses and releases the window sees are the ones the user made.
TEST(HeldKeys, ThePressesAndReleasesSeenAreTheOnesMadeWhateverTheStalls) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };

    // What the user does and what the server sends for it, in units sent as one.
    struct Sent {
      platform::KeyTransition key;
      std::size_t unit;
    };
    std::vector<Sent> sent;
    std::vector<std::string> made;
    bool down[2] = {false, false};
    const quint32 codes[2] = {kSpace, kA};
    quint32 time = 1000;
    const int actions = 4 + static_cast<int>(random() % 30);
    for (int unit = 0; unit < actions; ++unit) {
      const int k = chance(75) ? 0 : 1;
      time += 1 + random() % 40;
      if (down[k] && chance(55)) {  // held: a repeat pair
        sent.push_back({{false, codes[k], time}, static_cast<std::size_t>(unit)});
        sent.push_back({{true, codes[k], time}, static_cast<std::size_t>(unit)});
        continue;
      }
      down[k] = !down[k];
      sent.push_back({{down[k], codes[k], time}, static_cast<std::size_t>(unit)});
      made.push_back(std::string(down[k] ? "press" : "release") + (k == 1 ? " a" : ""));
    }
    for (int k = 0; k < 2; ++k)
      if (down[k]) {
        time += 5;
        sent.push_back({{false, codes[k], time}, static_cast<std::size_t>(actions + k)});
        made.push_back(std::string("release") + (k == 1 ? " a" : ""));
      }

    platform::FakeKeyboard keyboard;
    HeldKeys held(keyboard, nullptr);
    qApp->installEventFilter(&held);
    Recorder window;
    window.show();
    // Round trips asked for, each answered once the program has read past the last transition the
    // server had sent when it was asked.
    std::vector<std::size_t> answer_after;
    std::size_t read = 0;  // transitions read so far
    const auto ask = [&] {
      while (answer_after.size() < keyboard.round_trips.size()) {
        std::size_t last = read;  // the server has sent the whole unit of the last read transition
        while (last < sent.size() && sent[last].unit == sent[read - 1].unit) ++last;
        answer_after.push_back(last);
      }
    };
    const auto answer_due = [&] {
      while (!answer_after.empty() && answer_after.front() <= read) {
        answer_after.erase(answer_after.begin());
        keyboard.answer();
      }
    };
    while (read < sent.size()) {
      const std::size_t piece_end = std::min(sent.size(), read + 1 + random() % 4);
      const bool toolkit_after_piece = chance(50);
      std::vector<std::pair<platform::KeyTransition, bool>> toolkit_events;
      for (std::size_t i = read; i < piece_end; ++i) {
        const platform::KeyTransition& key = sent[i].key;
        keyboard.send(key.press, key.code, key.time);
        // The toolkit recognises a repeat when the press of the pair is in the piece read.
        bool repeat = false;
        if (!key.press && i + 1 < piece_end) {
          const auto& next = sent[i + 1].key;
          repeat = next.press && next.code == key.code && next.time == key.time;
        }
        if (key.press && i > read) {
          const auto& before = sent[i - 1].key;
          repeat = !before.press && before.code == key.code && before.time == key.time;
        }
        toolkit_events.push_back({key, repeat});
        if (!toolkit_after_piece) {
          read = i + 1;
          toolkit(window, key.press, key.code, key.time, repeat);
          toolkit_events.clear();
          ask();
        }
      }
      read = piece_end;
      for (const auto& [key, repeat] : toolkit_events) toolkit(window, key.press, key.code, key.time, repeat);
      ask();
      answer_due();
    }
    while (!keyboard.round_trips.empty()) keyboard.answer();
    qApp->removeEventFilter(&held);

    std::vector<std::string> seen;
    for (const std::string& s : window.seen)
      if (s.rfind("repeat", 0) != 0) seen.push_back(s);
    ASSERT_EQ(seen, made);
  }
}

}  // namespace
}  // namespace veltrane::fw
