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
#include "dialogs/remote_pane.h"
#include "platform/ui/window.h"

#include "dialogs/dialogs_base.h"


// Dialog 168: snapshot browser.
#include "dialogs/snap_dialog.h"

// Dialogs 200, 201 and 202: box file browser, download and deletion notice.
#include "dialogs/box_file_dialogs.h"

// The settings property sheet.
class TZ_UI_Set_Sheet : public TZ_UI_ModalDialog {
 public:
  TZ_UI_Set_Sheet(const std::wstring& caption, QWidget* parent, int firstPage);
  int m_nFirstPage;
};
// The open settings sheet's window, or null.
extern std::atomic<HWND> g_hSettingsSheet;

// Dialog 133: timed recording length (minutes in edit 1151, log out after
// it in check box 1083). OK starts the recording and its length timer on the
// main window; an empty or zero length only asks again.
class QCheckBox;
class QLineEdit;
class CSpecifyRecLenDlg : public TZ_UI_ModalDialog {
 public:
  CSpecifyRecLenDlg();
  void OnOK();
  QLineEdit* m_editMinutes = nullptr;
  QCheckBox* m_checkLogout = nullptr;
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

// Dialogs 170, 184 and 193: about box, firmware upload and wait.
#include "dialogs/about_dialog.h"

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
