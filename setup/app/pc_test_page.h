// The PC test page (132): the PC's Internet, relay and router test. Back returns to the start page.
#pragma once

#include "dozari_page.h"

class CPCTestPage : public CDozariPage {
  Q_OBJECT
 public:
  CPCTestPage() : CDozariPage(132) {}
  LRESULT OnWizardBack() override;
};
