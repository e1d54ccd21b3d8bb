// The main window's four notices: why a login, link or player start failed
// (by code), the overtime notice that ends the program when nobody answers,
// the full box that offers to log in again taking over its recording, and
// the length of a timed recording.
#pragma once

#include <cstdint>
#include <functional>

#include "dialogs/dialogs_base.h"
#include "platform/ui/window.h"
#include "platform/ui/timers.h"

// The text key of an error code: a login or link error of the network
// library, a relay answer or a player result (link type 2 words the RTSP
// failure for an address the user gave).
const char* ErrorInfoTextKey(int code, int linkType);

// Dialog 190: the code's message (static 1188) and OK (1).
class TZ_UI_ErrorInfoDlg : public TZ_UI_ModalDialog {
 public:
  TZ_UI_ErrorInfoDlg(QWidget* parent, int errorCode);
  int m_nErrorCode;
  const char* m_strKey = nullptr;  // the text key shown
};

// Dialog 131: the overtime notice. Each notice counts its own minutes; the
// second without an answer ends the program.
class TZ_UI_NotifyWait : public TZ_UI_ModalDialog {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTickMs = 60000;
  explicit TZ_UI_NotifyWait(QWidget* parent = nullptr);
  ~TZ_UI_NotifyWait() override;
  void OnTimer();
  // Button 801: the user is there.
  void OnAnswer();
  int m_nTicks = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  HWND hwnd_ = nullptr;
};

// Dialog 245: the box is full; OK logs in again asking the box to give up
// its recording.
class CCancelRecWhenFull : public TZ_UI_ModalDialog {
 public:
  explicit CCancelRecWhenFull(QWidget* parent = nullptr);
  int m_nNetUsers = 0;
  int m_nRecordUsers = 0;
  // Fills the texts with the two counts (DoModal does it).
  void SetTexts();
  int DoModal() {
    SetTexts();
    return TZ_UI_ModalDialog::DoModal();
  }
  void OnOK();
};

// Dialog 133: the length of a timed recording in minutes (1..999). OK saves
// the logout choice, starts the recording and sets the main window's
// record-length timer.
class CSpecifyRecLenDlg : public TZ_UI_ModalDialog {
 public:
  explicit CSpecifyRecLenDlg(QWidget* parent = nullptr);
  // The main window's instant recording (started on OK) and the window that
  // owns the record-length timer.
  std::function<void()> m_startRecording;
  HWND m_hTimerWnd = nullptr;
  static constexpr UINT_PTR IDT_RECORD_LENGTH = 0x1009;
  void OnOK();
};
