// Duvuriz 2012: the client program.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

#include "core/app.h"
#include "core/app_style.h"

namespace {

int g_quitPipe[2] = {-1, -1};

void OnTerminate(int) {
  char c = 1;
  ssize_t n = ::write(g_quitPipe[1], &c, 1);
  (void)n;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Duvuriz 2012"));
  ApplyAppStyle(app);

  // SIGTERM and SIGINT end the run the way closing the main window does, so
  // the settings are saved and the power settings restored.
  if (::pipe(g_quitPipe) == 0) {
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
      char c;
      ssize_t n = ::read(g_quitPipe[0], &c, 1);
      (void)n;
      theApp.RequestQuit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  return theApp.Run();
}
