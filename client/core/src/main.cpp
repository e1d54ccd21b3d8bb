// Duvuriz 2012: the client program.
#include <QApplication>

#include "core/app.h"
#include "core/app_style.h"
#include "platform/ui/terminate.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Duvuriz 2012"));
  ApplyAppStyle(app);
  // SIGTERM and SIGINT end the run the way closing the main window does, so
  // the settings are saved and the power settings restored.
  QuitOnTerminateSignals(&app, [] { theApp.RequestQuit(); });
  return theApp.Run();
}
