// Dozari: the setup wizard.
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

#include "dozari_app.h"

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
  QApplication::setApplicationName(QStringLiteral("Dozari"));

  // SIGTERM and SIGINT end the run the way Cancel does, so the first-run
  // flag is cleared and the client closes its links.
  if (::pipe(g_quitPipe) == 0) {
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
      char c;
      ssize_t n = ::read(g_quitPipe[0], &c, 1);
      (void)n;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }

  theApp.InitInstance();
  return theApp.ExitInstance();
}
