// The settings, schedule and box maintenance dialogs as the core sees them.
// Each runs modally through the Prompter (DoModal) and carries its class name
// as objectName so tests can tell them apart. Their pages and behaviour come
// with their own windows; what stands here lets the core build and start.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/receivers.h"
#include "platform/ui/window.h"

class TZ_UI_ModalDialog : public QDialog {
 public:
  TZ_UI_ModalDialog(const char* className, int dialogId, QWidget* parent);
  // Runs modally through the Prompter; returns IDOK, IDCANCEL or EndDialog's code.
  int DoModal();
  void EndDialog(int result) { done(result); }
  int DialogId() const { return dialogId_; }

 private:
  int dialogId_;
};

// Dialog 165: the on-screen infra-red remote (no parent).
class TZ_UI_RemotePaneDlg : public TZ_UI_ModalDialog {
 public:
  TZ_UI_RemotePaneDlg();
  // Sends or learns the key of control id 1043..1078.
  void OnKeyButton(int controlId);
  // The learning page's window while it is open.
  HWND m_hLearnPage = nullptr;
};

// Dialog 168: snapshot browser.
class TZ_UI_SnapDialog : public TZ_UI_ModalDialog {
 public:
  TZ_UI_SnapDialog();
  void SetTexts();
};

// Dialog 201: download progress, constructed without parent.
class TZ_UI_TranFilePro : public TZ_UI_ModalDialog {
 public:
  TZ_UI_TranFilePro();
};

// Dialog 200: box recorded-file browser; mode 0 download, 1 play.
class TZ_UI_TranFileDlg : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_TranFileDlg(QWidget* parent = nullptr);
  int m_nMode = 0;
};

// The settings property sheet.
class TZ_UI_Set_Sheet : public TZ_UI_ModalDialog {
 public:
  TZ_UI_Set_Sheet(const std::wstring& caption, QWidget* parent, int firstPage);
  int m_nFirstPage;
};
// The open settings sheet's window, or null.
extern std::atomic<HWND> g_hSettingsSheet;

// Dialog 133: timed recording length.
class CSpecifyRecLenDlg : public TZ_UI_ModalDialog {
 public:
  CSpecifyRecLenDlg();
};

// Dialog 245: the box is full.
class CCancelRecWhenFull : public TZ_UI_ModalDialog {
 public:
  CCancelRecWhenFull(int netUsers, int recordUsers);
  int m_nNetUsers;
  int m_nRecordUsers;
};

// The text key of an error code: a login or link error of the network
// library, a relay answer or a player result (link type 2 words the RTSP
// failure for an address the user gave).
const char* ErrorInfoTextKey(int code, int linkType);

// Dialog 190: error text for a code, with an optional 4-byte detail record.
// It shows the code's message (static 1188) and OK (1).
class TZ_UI_ErrorInfoDlg : public TZ_UI_ModalDialog {
 public:
  TZ_UI_ErrorInfoDlg(const void* detail, QWidget* parent, int errorCode);
  int m_nErrorCode;
  std::uint8_t m_detail[4] = {0, 0, 0, 0};
  const char* m_strKey = nullptr;  // the text key shown
};

// Dialog 131: idle notice.
class TZ_UI_NotifyWait : public TZ_UI_ModalDialog {
 public:
  TZ_UI_NotifyWait();
};

// Dialog 170: about box.
class TZ_UI_CAboutDialog : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_CAboutDialog(QWidget* parent = nullptr);
};

// Pages that take a named receiver (core/receivers.h) while open.
class TZ_UI_PropertyPage : public QWidget {
 public:
  TZ_UI_PropertyPage(const char* className, std::optional<TZ_UI_Receiver> receiver,
                     QWidget* parent);
  // The receiver it takes while open; none for a page another window follows.
  std::optional<TZ_UI_Receiver> Receiver() const { return receiver_; }

 private:
  std::optional<TZ_UI_Receiver> receiver_;
};

class TZ_UI_Channel_Page : public TZ_UI_PropertyPage {  // ChannelPage
 public:
  explicit TZ_UI_Channel_Page(QWidget* parent = nullptr);
};
class CIRTypeSelPage : public TZ_UI_PropertyPage {  // IRTypePage
 public:
  explicit CIRTypeSelPage(QWidget* parent = nullptr);
};
class CIRLearPage : public TZ_UI_PropertyPage {  // reply target 2, held by the remote pane
 public:
  explicit CIRLearPage(QWidget* parent = nullptr);
};
class TZ_UI_Connect_Page : public TZ_UI_PropertyPage {  // ConnectionPage
 public:
  explicit TZ_UI_Connect_Page(QWidget* parent = nullptr);
};
class TZ_UI_Video_Page : public TZ_UI_PropertyPage {  // VideoPage
 public:
  explicit TZ_UI_Video_Page(QWidget* parent = nullptr);
};

class TZ_UI_Modify_Paw : public TZ_UI_ModalDialog {  // receiver PasswordDialog
 public:
  explicit TZ_UI_Modify_Paw(QWidget* parent = nullptr);
};
class TZ_UI_UpdateDialog : public TZ_UI_ModalDialog {  // receiver UpdateDialog
 public:
  explicit TZ_UI_UpdateDialog(QWidget* parent = nullptr);
};

// The message box the settings windows (and the main window) show for a
// refused permission; returns 0.
LRESULT OnPermissionDenied(QWidget* parent);

// The region of every pixel that is not the key colour (blue <= 17,
// green >= 238, red <= 17): one rectangle per run on each line.
QRegion BitmapToRegion(const QImage& bitmap);

// Appends a backslash to a folder path that does not end with one.
std::wstring AppendBackslash(const std::wstring& folder);

// The download folder (ends with a backslash) and the bytes of the current
// piece received so far, shared with the event bridge. A transfer dialog
// hands the folder to StartBoxFileDownload and names each piece it requests
// with ExpectBoxFilePiece; the bridge writes nothing else.
extern std::wstring g_strTranPath;
extern std::atomic<std::uint32_t> g_nDownloadReceived;
