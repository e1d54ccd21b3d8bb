// The static address page (142).
#pragma once

#include "dozari_page.h"

class CStaticIPpage : public CDozariPage {
  Q_OBJECT
 public:
  CStaticIPpage() : CDozariPage(142) {}

};
