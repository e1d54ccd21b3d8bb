// The about box (dialog 170), the firmware upload dialog (184) and the wait
// while the box installs the image (193).
//
// The about box shows the program's version and build stamp and what the
// box reports of itself; Update reads an image file, hands it to the network
// library and closes; the upload dialog then announces the image and shows
// the bytes sent every second; when the library reports the image uploaded
// the wait dialog runs its 300 ms ticks (logging in again at tick 50) and,
// at tick 800, reports success only when the client is logged in again.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/dialogs_base.h"
#include "core/receivers.h"
#include "platform/ui/timers.h"

// Images of this many bytes or more are refused.
constexpr std::uint64_t kMaxUpdateImageBytes = 5242880;

// The program's version ("%d.%d.%d.%d") and its build stamp ("Nov 13 2012,15:14:07").
std::wstring ProgramVersionText();
std::wstring ProgramBuildStamp();
// Whether Update is offered in a UI state for a user type, and whether the
// box information is asked for.
bool AboutUpdateAllowed(int uiState, int userType);
bool AboutAsksBoxInfo(int uiState);

struct NET_BOX_INFO;

class TZ_UI_CAboutDialog : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_CAboutDialog(QWidget* parent = nullptr);
  // Runs the about box; when it handed an image over, the upload follows.
  int DoModal();

  void OnUpdate();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnBoxInfo(const NET_BOX_INFO* info);

  std::wstring m_strVersion;
  int m_nAVPort = 0, m_nRtspPort = 0, m_nCmdPort = 0;
  // The size of the image handed over by Update, 0 when none.
  std::uint32_t m_nImageSize = 0;

 private:
  void OnInitDialog();
  HWND hwnd_ = nullptr;
  QPushButton* m_btnUpdate;
};

class TZ_UI_UpdateDialog : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_UpdateDialog(std::uint32_t imageSize, QWidget* parent = nullptr);
  ~TZ_UI_UpdateDialog() override;
  // Runs the upload; then the wait dialog (done) or the failure message.
  int DoModal();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // The bar and the text from the bytes sent so far.
  void ShowProgress();

  std::uint32_t m_nImageSize;
  UINT_PTR m_nTimer = 0;
  QProgressBar* m_progress;
  // 1 uploaded, -1 failed before any of the image was sent, -2 broke off
  // while it was being sent, 0 still running (closed by the user).
  int m_nOutcome = 0;

 private:
  void OnInitDialog();
  HWND hwnd_ = nullptr;
  QLabel* m_text;
};

// Ticks of the wait dialog's timer (300 ms each).
extern int g_nUpdateWaitTicks;

class TZ_UI_WaitUpdateDlg : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_WaitUpdateDlg(QWidget* parent = nullptr);
  ~TZ_UI_WaitUpdateDlg() override;
  // Runs the wait; afterwards "TZ_S_UPDATE_OK" when logged in to the box
  // again, else "TZ_S_UPDATE_NO_LOGIN". Returns the dialog's result.
  int DoModal();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  UINT_PTR m_nTimer = 0;
  // True once the 800 ticks have run.
  bool m_bWaited = false;
  // True once the login after the restart has been started.
  bool m_bLoginStarted = false;

  // The login pane's log-in action (tick 50) and whether the client is
  // logged in to the box again; the defaults use the login pane and
  // LoggedInSinceWaitBegan.
  static std::function<void()>& LoginAction();
  static std::function<bool()>& LoggedIn();
  // True when a login ran to its end after the last wait began and the
  // client is still logged in: a login still running, refused or left
  // half-way is no success.
  static bool LoggedInSinceWaitBegan();

 private:
  void ShowTick(int n);
  // Out from under the login pane, which the wait's login shows over the
  // main window where this dialog lies too.
  void KeepClearOfLoginPane();
  HWND hwnd_ = nullptr;
  QLabel* m_text;
};
