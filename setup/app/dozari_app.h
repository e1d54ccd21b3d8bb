// Dozari's application object: settles the language on the first run, loads
// the texts, creates the one set-up client and runs the wizard sheet; the
// program ends when the sheet closes.
#pragma once

#include "platform/base/wintypes.h"
#include "setup/box_setup_client.h"
#include "setup/settings.h"

class CDozariApp {
 public:
  // In this order: the language on a first run ([Save] FirstDetect = 1),
  // the language index, the texts, the set-up client, the sheet. Returns
  // FALSE: the program ends when the sheet has closed.
  BOOL InitInstance();
  // Destroys the client (closing it) and clears the first-run flag.
  int ExitInstance();

  // The pages reach the set-up client here.
  CBoxSetupClient* m_pClient = nullptr;
  DozariSettings m_settings;

 private:
  // Runs the wizard sheet modally.
  void RunWizardSheet();
};

extern CDozariApp theApp;
