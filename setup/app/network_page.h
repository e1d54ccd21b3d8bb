// The network page (104): the box's network mode and port forwarding.
#pragma once

#include "dozari_page.h"

class CNetworkPage : public CDozariPage {
  Q_OBJECT
 public:
  CNetworkPage() : CDozariPage(104) {}

};
