// How the live graph and the recorder report to the player manager's
// callback. Runs on the reporting thread; the program reposts the message.
#pragma once

#include "player/AV_Types.h"

class Cv_GraphDelegate {
 public:
  virtual ~Cv_GraphDelegate() = default;
  virtual void HandleMsg(int msg, int wParam, char* data, int len) = 0;
};
