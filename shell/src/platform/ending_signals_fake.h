#pragma once
// Ending signals for tests: the test raises a signal by hand; it reaches the watcher at once.
#include "platform/ending_signals.h"

namespace veltrane::platform {

class FakeEndingSignals final : public EndingSignals {
 public:
  std::function<void(int)> watcher;
  void watch(QObject*, std::function<void(int)> on_signal) override {
    if (!watcher) watcher = std::move(on_signal);
  }
  void raise(int signal) {
    if (watcher) watcher(signal);
  }
};

}  // namespace veltrane::platform
