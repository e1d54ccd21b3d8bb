// The application object: everything that lives for the whole run.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/receivers.h"
#include "platform/base/wintypes.h"
#include "platform/ui/window.h"

class TZ_UI_TestStateDlg;
class TZ_UI_ModalDialog;
class TZ_UI_CLoginDialog;
class TZ_UI_RemotePadFace;
class CDvbtTVDlg;
class TZ_UI_SnapBrowserFace;
class CRightPanel;
class CPlayList;
class TZ_UI_FullScreenPane;
class TZ_UI_OSDMgr;
class TZ_NET_Manager;
class TZ_AV_Manager;
class TZ_UI_ClientLock;
class QWidget;

// One slot per named receiver (core/receivers.h).
constexpr int kEventWndSlots = kReceiverCount;

class TZ_UI_RavavPlayApp {
 public:
  TZ_UI_RavavPlayApp();
  ~TZ_UI_RavavPlayApp();

  // Start-up; FALSE in every case (the main window has run when it returns).
  BOOL InitInstance();
  // Shut-down; returns the exit code.
  int ExitInstance();
  // InitInstance then ExitInstance, as the framework runs them.
  int Run();

  // Ends the run from outside (SIGTERM, tests): closes the main window, or
  // makes it close as soon as it is up.
  void RequestQuit();

  std::unique_ptr<TZ_UI_TestStateDlg> m_dlgTestState;
  int m_nUIState = -1;
  TZ_UI_Config m_config;
  TZ_UI_CLoginDialog* m_pLoginDlg = nullptr;
  // The windows the dialogs library makes (core/dialog_openers.h).
  TZ_UI_RemotePadFace* m_pRemotePane = nullptr;
  CDvbtTVDlg* m_pDvbtDlg = nullptr;
  TZ_UI_SnapBrowserFace* m_pSnapDlg = nullptr;
  CRightPanel* m_pRightPanel = nullptr;
  CPlayList* m_pPlayList = nullptr;
  TZ_UI_FullScreenPane* m_pFullScreenPane = nullptr;
  TZ_UI_OSDMgr* m_pOSDMgr = nullptr;
  // The transfer progress dialog (TZ_UI_TranFilePro).
  std::unique_ptr<TZ_UI_ModalDialog> m_dlgTranFilePro;
  // Read by library threads: atomics. Windows take and leave the slots
  // through RegisterReceiver (core/receivers.h), never by index.
  std::atomic<HWND> m_hEventWnd[kEventWndSlots] = {};
  std::atomic<int> m_nIRReplyTarget{-1};
  std::atomic<int> m_nTaskInfoTarget{-1};
  std::atomic<int> m_nFileListTarget{-1};
  TZ_NET_Manager* m_pNetManager = nullptr;
  TZ_AV_Manager* m_pAVManager = nullptr;
  int m_nBoxTaskRows = 0;

  // The box ID of the current login (names its UserData folder and files).
  std::wstring m_strLoginID;

  // The busy cursor: 1 shows it, -1 ends it.
  void DoWaitCursor(int code);

  QWidget* m_pMainWnd = nullptr;
  std::wstring m_strRegistryKey;
  std::atomic<bool> m_bQuitRequested{false};

 private:
  void CreateOwnedWindows();
  bool started_ = false;
  // The program folder's lock, held from the start to the end of ExitInstance.
  std::unique_ptr<TZ_UI_ClientLock> lock_;
};

extern TZ_UI_RavavPlayApp theApp;

// 1 when the module at the (program-relative) path loaded and registered
// itself, else 0 after a message box.
int RegisterFilterModule(const std::wstring& path);

// First-run language choice for a LANGID: writes [Save] Language and
// strlanguage and logs the choice.
void DetectSystemLanguage(WORD langId);

// Forced shut-down of the PC through the power interface; nonzero when
// requested.
int ShutdownWindows();
