/*
 * Delivers SIGTERM, SIGINT and SIGHUP to the owner's thread through a pipe: the handler only
 * writes the signal's number as one byte, and a socket notifier reads each byte and calls the
 * watcher with it.
 */
#include "platform/ending_signals.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane::platform {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void on_ending_signal(int sig) {
  // Saved and restored because write may change errno under the code the signal interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

class ProcessEndingSignals final : public EndingSignals {
 public:
  void watch(QObject* owner, std::function<void(int)> on_signal) override;
};

}  // namespace

void ProcessEndingSignals::watch(QObject* owner, std::function<void(int)> on_signal) {
  if (g_pipe[0] >= 0) return;
  // Non-blocking, so a full pipe drops the byte instead of stalling the handler, and the drain
  // loop stops once the pipe is empty.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [on_signal = std::move(on_signal)] {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) on_signal(byte);
  });
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

EndingSignals& process_ending_signals() {
  static ProcessEndingSignals handlers;
  return handlers;
}

}  // namespace veltrane::platform
