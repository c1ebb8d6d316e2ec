// Keys held down reach a window as one press and its repeats, whichever way the system sends the
// repeats, and keys pressed again are presses of their own.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/held_keys.h"
#include "platform/keyboard_fake.h"

namespace veltrane::fw {
namespace {

constexpr quint32 kSpace = 65;  // the X11 keycode of the space bar

class Recorder : public QWindow {
 public:
  std::vector<std::string> seen;

 protected:
  void keyPressEvent(QKeyEvent* e) override { seen.push_back(e->isAutoRepeat() ? "repeat" : "press"); }
  void keyReleaseEvent(QKeyEvent* e) override { seen.push_back(e->isAutoRepeat() ? "repeat-release" : "release"); }
};

// One step of what the system sends: a key event (autorepeat as the toolkit flagged it), or the
// key going up or down under it.
struct Step {
  enum Kind { Press, Release, ToolkitRepeat, ToolkitRepeatRelease, KeyDown, KeyUp, FocusOut } kind;
};

std::vector<std::string> deliver(platform::FakeKeyboard& keyboard, const std::vector<Step::Kind>& steps) {
  static int argc = 1;
  static char name[] = "held_keys_test";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  HeldKeys held(keyboard, nullptr);
  qApp->installEventFilter(&held);
  Recorder window;
  window.show();
  const auto key = [&](QEvent::Type type, bool autorepeat) {
    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, kSpace, 0, 0, QStringLiteral(" "), autorepeat);
    QCoreApplication::sendEvent(&window, &e);
  };
  for (Step::Kind step : steps) {
    switch (step) {
      case Step::Press: key(QEvent::KeyPress, false); break;
      case Step::Release: key(QEvent::KeyRelease, false); break;
      case Step::ToolkitRepeat: key(QEvent::KeyPress, true); break;
      case Step::ToolkitRepeatRelease: key(QEvent::KeyRelease, true); break;
      case Step::KeyDown: keyboard.down.insert(kSpace); break;
      case Step::KeyUp: keyboard.down.erase(kSpace); break;
      case Step::FocusOut: {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(&window, &e);
        break;
      }
    }
  }
  qApp->removeEventFilter(&held);
  return window.seen;
}

TEST(HeldKeys, AHeldKeyIsOnePressAndItsRepeatsWhateverTheSystemSends) {
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step::Kind> steps;
    std::vector<std::string> seen;
    bool can_tell = true;
  };
  const Case cases[] = {
      {"repeats as release and press pairs the toolkit did not recognise",
       {S::KeyDown, S::Press, S::Release, S::Press, S::Release, S::Press, S::KeyUp, S::Release},
       {"press", "repeat", "repeat", "release"}},
      {"repeats the toolkit recognised pass as they are",
       {S::KeyDown, S::Press, S::ToolkitRepeatRelease, S::ToolkitRepeat, S::KeyUp, S::Release},
       {"press", "repeat-release", "repeat", "release"}},
      {"a key released and pressed again is two presses",
       {S::KeyDown, S::Press, S::KeyUp, S::Release, S::KeyDown, S::Press, S::KeyUp, S::Release},
       {"press", "release", "press", "release"}},
      {"a key released while the window had lost the focus: the next press is a press",
       {S::KeyDown, S::Press, S::Release, S::FocusOut, S::KeyUp, S::KeyDown, S::Press, S::KeyUp, S::Release},
       {"press", "press", "release"}},
      {"a system that cannot tell: events pass as they come",
       {S::KeyDown, S::Press, S::Release, S::Press, S::KeyUp, S::Release},
       {"press", "release", "press", "release"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeKeyboard keyboard;
    keyboard.can_tell = c.can_tell;
    EXPECT_EQ(deliver(keyboard, c.steps), c.seen);
  }
}

}  // namespace
}  // namespace veltrane::fw
