// The channel region page (156): the box's cable-TV region and operator.
#pragma once

#include "dozari_page.h"

class CChSelectPage : public CDozariPage {
  Q_OBJECT
 public:
  CChSelectPage() : CDozariPage(156) {}

};
