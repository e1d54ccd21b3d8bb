// Dozari: the setup wizard.
#include <QApplication>
#include <QDialog>

#include "dozari_app.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terminate.h"
#include "setup/file_notices.h"
#include "wizard_style.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dozari"));
  ApplyWizardStyle(app);

  // SIGTERM and SIGINT end the run the way Cancel does, so the first-run
  // flag is cleared and the client closes its links; with no one to answer
  // a message then, a save that fails is told at the next start. A signal
  // that comes before the sheet shows ends the sheet as it opens.
  QuitOnTerminateSignals(&app, [] {
    QuitBySignal();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    EndPromptsForQuit(nullptr);
  });

  theApp.InitInstance();
  return theApp.ExitInstance();
}
