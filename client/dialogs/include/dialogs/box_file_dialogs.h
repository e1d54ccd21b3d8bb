// The box file browser (dialog 200), its deletion wait (202) and the
// download dialog (201).
//
// The browser asks the box for its recordings, keeps its own copy of the
// list, lets the user check pieces, add them to the download list, pick the
// local folder and delete checked pieces on the box (one command per reply).
// OK turns the choice into g_vecDownloadFiles and runs the download dialog,
// which requests each piece, starts it on the size reply and moves on when
// the event bridge has written it; afterwards it deletes the complete pieces
// on the box when asked to, sends the end command, awaits its reply and only
// then logs out when asked to.
//
// Every box command goes out on the UI thread, from the handler of the reply
// before it, so no other thread reads the lists the UI changes.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialogs_base.h"
#include "core/receivers.h"
#include "net/box_records.h"
#include "platform/ui/timers.h"

// One chosen piece: its recording's running number, its file id and the
// download-list entry's serial.
struct BoxFileSel {
  std::uint16_t folderId = 0;
  std::uint16_t fileId = 0;
  int serial = 0;
};

// The pieces to download and to delete, and the transfer counters.
extern std::vector<BOX_FILE_RECORD> g_vecDownloadFiles;
extern std::vector<BOX_FILE_RECORD> g_vecDeleteFiles;
extern unsigned g_nDeleteIndex;
extern unsigned g_nDownloadCount;
extern unsigned g_nDownloadIndex;
extern unsigned g_nDownloadFileSize;
extern unsigned g_nDownloadedDeleteIndex;

// Finds each selection's piece in the list by recording number and file id
// (a selection whose piece is gone adds nothing); returns the number of
// selections.
int BuildTransferList(const BOX_FOLDER_LIST& folders, const std::vector<BoxFileSel>& sel,
                      std::vector<BOX_FILE_RECORD>& out);

// Dialog 202: "deleting" notice, no buttons.
class TZ_UI_DelFile_Now : public TZ_UI_ModalDialog {
 public:
  TZ_UI_DelFile_Now();
};

class TZ_UI_TranFileDlg : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_TranFileDlg(QWidget* parent = nullptr);
  ~TZ_UI_TranFileDlg() override;
  // Runs the browser; after OK with a transfer list the download dialog runs
  // before this returns IDOK.
  int DoModal();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  void FillBoxFileTree(std::unique_ptr<BOX_FOLDER_LIST> folders);
  void OnAdd();
  void OnRemove();
  void OnPickFolder();
  void OnSelectAll();
  void OnDelete();
  void OnOK();

  QTreeWidget* m_tree;
  QListWidget* m_list;
  int m_nSelSerial = 0;
  std::vector<BoxFileSel> m_vecDownloadSel;
  std::vector<BoxFileSel> m_vecDeleteSel;
  // The browser's own copy of the box's list (the library's lives only
  // during its event).
  std::unique_ptr<BOX_FOLDER_LIST> m_boxFolders;
  TZ_UI_DelFile_Now m_dlgDeleting;
  // 0 download (the only mode offered).
  int m_nMode = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnInitDialog();
  void OnTreeCheck(QTreeWidgetItem* item);
  void OnListEmpty(WPARAM value);
  void OnDeleteReply();
  void SendDelete();
  void RequestList();
  bool CollectDeleteSelection();
  void ClearSelections();
  HWND hwnd_ = nullptr;
  bool m_bQuiet = false;       // the code changes check boxes: no reactions
  bool m_bDeleting = false;    // a deletion batch runs
  bool m_bStartDownload = false;
};

class TZ_UI_TranFilePro : public TZ_UI_ModalDialog {
 public:
  explicit TZ_UI_TranFilePro(QWidget* parent = nullptr);
  ~TZ_UI_TranFilePro() override;
  // IDCANCEL after the end command (Cancel, Esc, the normal end, a failed
  // transfer), IDOK when a refusal closed it.
  int DoModal();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void UpdateTransferProgress();
  // Cancel: the end command at once (a second Cancel closes without its reply).
  void EndTransfer();

  // The flag sent with each request: 0, or 2 once the user let the box stop
  // its recording (this run only).
  int m_nRequestFlag = 0;
  // Logs out of the box; the default is the main window's Logout.
  std::function<void()> m_logout;

  QProgressBar* m_progress;
  QLabel* m_text;
  QLabel* m_percent;

 protected:
  void reject() override;

 private:
  void OnInitDialog();
  void RequestNextFile();
  void OnFileDone();
  void AfterDownload();
  void DeleteNextDownloaded();
  void SendEnd(bool logoutAfter);
  void TransferFailed();
  // Ends the transfer saying why (a keyed text, the key for tests).
  void TransferFailed(const std::wstring& why, const char* key);
  // The download folder refused at the start: why.
  void FolderRefused();
  // This PC could not write the piece (the system's error number).
  void WriteFailed(int error);
  void Finish(int result);
  void CleanUp();
  HWND hwnd_ = nullptr;
  std::vector<bool> m_complete;  // pieces whose local file has the announced size
  bool m_bEnding = false;
  bool m_bLogoutAfterEnd = false;
  bool m_bDeletingDone = false;
  bool m_bRunning = false;
};
