// How the live graph and the recorder report to the player manager's
// callback. Runs on the reporting thread; the program reposts the message.
#pragma once

class Cv_GraphDelegate {
 public:
  virtual ~Cv_GraphDelegate() = default;
  virtual void HandleMsg(int msg, int wParam, char* data, int len) = 0;
};

// Less than the low-disk mark is free on the recording drive, or a write to
// the recording failed.
constexpr int TZ_UI_MSG_DISK_SPACE_LOW = 0x10809;
