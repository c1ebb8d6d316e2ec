#pragma once
// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: logout, shutdown, kill,
// Ctrl+C) into a call on the GUI thread, so they take the program's orderly exit.
#include <QObject>
#include <functional>

namespace veltrane::platform {

// Installs the handlers once; `on_signal` runs on `owner`'s thread with the signal's number.
void watch_ending_signals(QObject* owner, std::function<void(int signal)> on_signal);

}  // namespace veltrane::platform
