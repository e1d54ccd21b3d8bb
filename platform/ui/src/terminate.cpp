/*
 * Turns SIGTERM and SIGINT into a call of quit() from the Qt event loop: the signal handler writes
 * a byte to a pipe, and a notifier reads it.
 */
#include "platform/ui/terminate.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

int g_quitPipe[2] = {-1, -1};

// Only a write is safe in a signal handler.
void OnTerminate(int) {
  char c = 1;
  ssize_t n = ::write(g_quitPipe[1], &c, 1);
  (void)n;
}

}  // namespace

bool QuitOnTerminateSignals(QObject* owner, std::function<void()> quit) {
  // An open pipe marks the setup as done, so a second call returns false and changes nothing.
  if (g_quitPipe[0] >= 0 || ::pipe(g_quitPipe) != 0) return false;
  auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit = std::move(quit)] {
    char c;
    ssize_t n = ::read(g_quitPipe[0], &c, 1);
    (void)n;
    quit();
  });
  // Installed last, when the pipe is open for the handler to write to.
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return true;
}
