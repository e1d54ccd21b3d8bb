// Dozari: the setup wizard.
#include <QApplication>

#include "dozari_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dozari"));
  theApp.InitInstance();
  return theApp.ExitInstance();
}
