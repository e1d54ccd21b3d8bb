#include "pc_test_page.h"

#include "wizard_frame.h"

LRESULT CPCTestPage::OnWizardBack() {
  if (CWizardFrame* f = Frame()) JumpTo(&f->m_SwitchInitPage);
  return -1;
}
