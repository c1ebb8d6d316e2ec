#pragma once
// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: logout, shutdown, kill,
// Ctrl+C) into a call on the GUI thread, so they take the program's orderly exit.
#include <QObject>
#include <functional>

namespace veltrane::platform {

class EndingSignals {
 public:
  virtual ~EndingSignals() = default;
  // Starts watching (once); `on_signal` runs on `owner`'s thread with the signal's number.
  virtual void watch(QObject* owner, std::function<void(int signal)> on_signal) = 0;
};

// The process's own signal handlers.
EndingSignals& process_ending_signals();

}  // namespace veltrane::platform
