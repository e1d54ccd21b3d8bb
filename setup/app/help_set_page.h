// The router help page (153): the box's remote assistance record.
#pragma once

#include "dozari_page.h"

class CHelpSetPage : public CDozariPage {
  Q_OBJECT
 public:
  CHelpSetPage() : CDozariPage(153) {}

};
