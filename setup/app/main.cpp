// Dozari: the setup wizard.
#include <QApplication>
#include <QDialog>

#include "dozari_app.h"
#include "platform/ui/terminate.h"
#include "wizard_style.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dozari"));
  ApplyWizardStyle(app);

  // SIGTERM and SIGINT end the run the way Cancel does, so the first-run
  // flag is cleared and the client closes its links.
  QuitOnTerminateSignals(&app, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  });

  theApp.InitInstance();
  return theApp.ExitInstance();
}
