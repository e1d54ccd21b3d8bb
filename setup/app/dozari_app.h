// Dozari's application object: settles the language on the first run, loads
// the texts, creates the one set-up client and runs the wizard sheet; the
// program ends when the sheet closes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"
#include "setup/box_setup_client.h"
#include "setup/settings.h"
#include "setup/upnp_port_test.h"

class CWizardFrame;

class CDozariApp {
 public:
  CDozariApp();
  ~CDozariApp();

  // In this order: the language on a first run ([Save] FirstDetect = 1),
  // the language index, the texts, the set-up client, the sheet. Returns
  // FALSE: the program ends when the sheet has closed.
  BOOL InitInstance();
  // Destroys the client (closing it) and clears the first-run flag.
  int ExitInstance();

  // Wizard mode with the Help button off, as the program runs its sheet.
  static void PrepareSheet(CWizardFrame& sheet);

  // The pages reach the set-up client here.
  CBoxSetupClient* m_pClient = nullptr;
  DozariSettings m_settings;

  // What the pages use of the PC, replaceable by tests: the router test,
  // the start page's random value and the start of another program of the
  // program folder.
  std::unique_ptr<CUpnpPortTest> m_pUpnpTest;
  RandomSource m_random;
  std::function<bool(const std::string& path)> m_launch;

 private:
  // Runs the wizard sheet modally.
  void RunWizardSheet();
};

extern CDozariApp theApp;
