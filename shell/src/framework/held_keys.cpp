#include "framework/held_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace veltrane::fw {

HeldKeys::HeldKeys(platform::Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard) {}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  // A key event comes first to the shown window that has the focus, which hands it on to its
  // widgets (and a web view to a window of its own that is never shown): it is looked at there, once.
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window || !window->isVisible()) return false;
  switch (event->type()) {
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const quint32 code = key->nativeScanCode();
      if (key->isAutoRepeat() || code == 0) return false;
      if (keyboard_.key_down(code) == true) {
        kept_back_.insert(code);
        return true;
      }
      kept_back_.erase(code);
      return false;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->isAutoRepeat() || kept_back_.erase(key->nativeScanCode()) == 0) return false;
      QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), true, key->count());
      QCoreApplication::sendEvent(window, &repeat);
      return true;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
      // The keys held now are released where this window does not hear it.
      kept_back_.clear();
      return false;
    default:
      return false;
  }
}

}  // namespace veltrane::fw
