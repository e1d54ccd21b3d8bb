// The PPPoE page (141).
#pragma once

#include "dozari_page.h"

class CPPPoEPage : public CDozariPage {
  Q_OBJECT
 public:
  CPPPoEPage() : CDozariPage(141) {}

};
