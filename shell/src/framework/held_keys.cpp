#include "framework/held_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace veltrane::fw {

namespace {

// Transitions remembered: far more than come in between a key event and its transition.
constexpr std::size_t kSeenKept = 1024;

std::unique_ptr<QKeyEvent> copy(const QKeyEvent& e, bool autorepeat, QEvent::Type type) {
  auto out = std::make_unique<QKeyEvent>(type, e.key(), e.modifiers(), e.nativeScanCode(), e.nativeVirtualKey(),
                                         e.nativeModifiers(), e.text(), autorepeat, e.count());
  out->setTimestamp(e.timestamp());
  return out;
}

}  // namespace

HeldKeys::HeldKeys(platform::Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard) {
  watching_ = keyboard_.watch([this](const platform::KeyTransition& key) { seen(key); });
}

void HeldKeys::seen(const platform::KeyTransition& key) {
  seen_.push_back({next_number_++, key});
  if (seen_.size() > kSeenKept) seen_.pop_front();
  // The release right before this transition, if one waits, is told now (before the toolkit's key
  // event of this transition).
  for (std::size_t i = 0; i < waiting_.size();) {
    const Verdict v = verdict(waiting_[i].number);
    if (v == Verdict::Unknown) {
      ++i;
      continue;
    }
    settle(i, v == Verdict::Release);
  }
}

const HeldKeys::Seen* HeldKeys::find(bool press, uint32_t code, uint32_t time) const {
  for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
    if (it->key.press == press && it->key.code == code && it->key.time == time) return &*it;
  return nullptr;
}

const HeldKeys::Seen* HeldKeys::at(uint64_t number) const {
  if (seen_.empty() || number < seen_.front().number || number > seen_.back().number) return nullptr;
  return &seen_[number - seen_.front().number];
}

HeldKeys::Verdict HeldKeys::verdict(uint64_t number) const {
  const Seen* release = at(number);
  const Seen* next = at(number + 1);
  if (!release || !next) return Verdict::Unknown;
  const bool repeat = next->key.press && next->key.code == release->key.code && next->key.time == release->key.time;
  return repeat ? Verdict::Repeat : Verdict::Release;
}

void HeldKeys::settle(std::size_t index, bool deliver) {
  Waiting w = std::move(waiting_[index]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!deliver || !w.window) return;
  delivering_ = true;
  QCoreApplication::sendEvent(w.window, w.event.get());
  delivering_ = false;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  // A key event comes first to the shown window that has the focus, which hands it on to its
  // widgets (and a web view to a window of its own that is never shown): it is looked at there, once.
  if (!watching_ || delivering_) return false;
  if (event->type() != QEvent::KeyRelease && event->type() != QEvent::KeyPress) return false;
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window || !window->isVisible()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const quint32 code = key->nativeScanCode();
  const auto time = static_cast<uint32_t>(key->timestamp());
  if (key->isAutoRepeat() || code == 0) return false;

  if (event->type() == QEvent::KeyPress) {
    // The second half of a repeat the toolkit did not recognise goes on as a repeat.
    const Seen* press = find(true, code, time);
    const Seen* before = press ? at(press->number - 1) : nullptr;
    if (!before || before->key.press || before->key.code != code || before->key.time != time) return false;
    auto repeat = copy(*key, true, QEvent::KeyPress);
    delivering_ = true;
    QCoreApplication::sendEvent(window, repeat.get());
    delivering_ = false;
    return true;
  }

  const Seen* release = find(false, code, time);
  if (!release) return false;  // not the system's (made by the program or a test)
  switch (verdict(release->number)) {
    case Verdict::Repeat:
      return true;
    case Verdict::Release:
      return false;
    case Verdict::Unknown:
      break;
  }
  const uint64_t number = release->number;
  waiting_.push_back({number, QPointer<QWindow>(window), copy(*key, false, QEvent::KeyRelease)});
  QPointer<HeldKeys> self(this);
  keyboard_.catch_up([self, number] {
    if (!self) return;
    // Nothing came right after it in time for the answer: a release of its own.
    for (std::size_t i = 0; i < self->waiting_.size(); ++i)
      if (self->waiting_[i].number == number) return self->settle(i, true);
  });
  return true;
}

}  // namespace veltrane::fw
