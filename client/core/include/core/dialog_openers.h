// How the core opens the windows of the dialogs library without its
// headers: the core builds and links without that library. The program
// installs the real openers at start-up (InstallDialogs(), dialogs/install.h);
// tests link client_dialogs_installed, or set one opener to a fake. Until
// something is installed every opener does nothing and answers IDCANCEL,
// false or null.
//
// A new dialog the main window opens: add an opener here, set it in
// InstallDialogs() and call DialogOpeners().yourDialog(...) from the core.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/modal_dialog.h"
#include "platform/base/wintypes.h"
#include "platform/ui/window.h"

struct TZ_UI_BoxBody;

// The remote pad beside the main window, as the core drives it.
class TZ_UI_RemotePadFace : public QDialog {
 public:
  using QDialog::QDialog;
  // Sends or learns the key of control id 1043..1078 (the main window's
  // keyboard).
  virtual void OnKeyButton(int id) = 0;
  // The IR learn page's window for the event bridge, or null.
  virtual HWND LearnPageWindow() const = 0;
};

// The snapshot browser, as the core feeds it.
class TZ_UI_SnapBrowserFace : public TZ_UI_ModalDialog {
 public:
  using TZ_UI_ModalDialog::TZ_UI_ModalDialog;
  // Caption and control texts from their keys (a language change).
  virtual void SetTexts() = 0;
  // A snapshot just taken (file name, no folder): shown in the browser.
  virtual void AddSnapshot(const std::wstring& name) = 0;
};

struct TZ_UI_DialogOpeners {
  // Modal dialogs; each returns the dialog's result.
  // The settings sheet at a page; helpButton keeps its Help button.
  std::function<int(QWidget* parent, const std::wstring& caption, int firstPage, bool helpButton)>
      settingsSheet;
  // The settings sheet's window while it is open, else null.
  std::function<HWND()> settingsSheetWindow;
  // The recording length: on OK it runs startRecording and sets its timer on
  // timerWnd.
  std::function<int(QWidget* parent, HWND timerWnd, std::function<void()> startRecording)> recordLength;
  // The notice after the idle limit.
  std::function<int()> idleNotice;
  // An error code's message.
  std::function<int(QWidget* parent, int errorCode)> errorInfo;
  // The box is full: its network and recording users.
  std::function<int(QWidget* parent, int netUsers, int recordUsers)> boxFull;
  std::function<int(QWidget* parent)> aboutBox;
  std::function<int(QWidget* parent)> boxFileBrowser;
  // A recording warning with the task its message carries (null: none).
  std::function<int(QWidget* parent, const TZ_UI_BoxBody* task)> boxRecordingWarning;

  // The IR table a TZ_UI_MSG_RM_IR_TABLE message carries, taken by the main
  // window; false for a damaged table (nothing changes).
  std::function<bool(const std::vector<std::uint8_t>& table)> irTable;

  // Windows the application object keeps for the whole run.
  std::function<TZ_UI_RemotePadFace*()> makeRemotePad;
  std::function<TZ_UI_SnapBrowserFace*()> makeSnapBrowser;
  std::function<std::unique_ptr<TZ_UI_ModalDialog>()> makeTransferProgress;
};

// The one set of openers; changed only on the UI thread.
TZ_UI_DialogOpeners& DialogOpeners();
// Every opener back to doing nothing.
void ResetDialogOpeners();
