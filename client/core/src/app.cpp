#include "core/app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>

#include "core/dialog_openers.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/leftovers.h"
#include "core/log.h"
#include "core/main_record.h"
#include "core/main_window.h"
#include "core/one_client.h"
#include "core/panes.h"
#include "core/test_state_dlg.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "platform/base/code_page.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/ui/locale.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"

#include "net/TZ_NET_Manager.h"
#include "player/TZ_AV_Manager.h"

TZ_UI_RavavPlayApp theApp;

namespace {

const std::wstring kAppTitle = L"Duvuriz 2012";

// The network library's settings: its defaults, with the relay service's
// servers from [Relay] host1..host3 of configure.ini. None set (as shipped),
// the client looks for a box directly and on the LAN only.
TZ_NET_Settings NetSettings(TZ_UI_Config& cfg) {
  // The network library reads and rewrites the relay addresses here but
  // cannot tell the user: a damaged file is kept aside and told first.
  ReadKeptIni(ResolvePath(L".\\configure.ini"), "TZ_S_CONFIGURE_DAMAGED");
  // The code page the box's texts are in, before any of them is read.
  std::wstring refused;
  CodePageFit why = CodePageFit::Unknown;
  if (!UseConfiguredCodePage(L".\\configure.ini", &refused, &why))
    NoteFileProblem(why == CodePageFit::NotForTheBox ? "TZ_S_CODE_PAGE_NOT_FOR_BOX" : "TZ_S_CODE_PAGE_UNKNOWN",
                    {refused, Utf8ToWide(AnsiCodePage())});
  TZ_NET_Settings s;
  std::string* hosts[] = {&s.relayHost1, &s.relayHost2, &s.relayHost3};
  for (int i = 0; i < 3; ++i) {
    std::wstring v;
    cfg.GetString(L"Relay", (L"host" + std::to_wstring(i + 1)).c_str(), &v, L"", L".\\configure.ini");
    *hosts[i] = WideToAnsi(v);
  }
  return s;
}

void StartupMessage(const std::wstring& text) { ShowMessage(nullptr, text, kAppTitle, MB_OK); }

}  // namespace

int RegisterFilterModule(const std::wstring& path) {
  const std::string host = ResolvePath(path).string();
  HMODULE module = LoadLibrary(host);
  if (!module) {
    wchar_t text[64];
    std::swprintf(text, 64, L"LOADLIBRARY FIALED = %d", static_cast<int>(GetLastError()));
    StartupMessage(text);
    return 0;
  }
  auto reg = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(module, "DllRegisterServer"));
  if (!reg) {
    StartupMessage(L"get func pointer failed!");
    return 0;
  }
  if (FAILED(reg())) {
    StartupMessage(L"run func failed!");
    FreeLibrary(module);
    return 0;
  }
  return 1;  // stays loaded until the process ends
}

void DetectSystemLanguage(WORD id) {
  WriteLogLine("Start detecting system language:......\n");
  const UiLanguageChoice choice = ClassifyUiLanguage(id);
  theApp.m_config.WriteString(L"Save", L"Language", choice.language, L".\\Setup\\property.ini");
  theApp.m_config.WriteString(L"Save", L"strlanguage", choice.name, L".\\Setup\\property.ini");
  WriteLogLine(choice.logLine);
}

int ShutdownWindows() { return CurrentPower().Shutdown() ? 1 : 0; }

TZ_UI_RavavPlayApp::TZ_UI_RavavPlayApp() = default;
TZ_UI_RavavPlayApp::~TZ_UI_RavavPlayApp() = default;

void TZ_UI_RavavPlayApp::CreateOwnedWindows() {
  // Widgets need the running QApplication, so these by-value dialogs of the
  // application object are made here rather than before main().
  if (!m_dlgTestState) m_dlgTestState = std::make_unique<TZ_UI_TestStateDlg>();
  if (!m_dlgTranFilePro) m_dlgTranFilePro = DialogOpeners().makeTransferProgress();
}

BOOL TZ_UI_RavavPlayApp::InitInstance() {
  started_ = true;
  CoInitialize(nullptr);
  CreateOwnedWindows();

  SetCurrentDirectoryToProgramFolder();
  PrepareProgramFolder();

  // One client per program folder. A later start gives the running client
  // the box it was started for and ends before it touches any file.
  if (!lock_) lock_ = std::make_unique<TZ_UI_ClientLock>();
  TZ_UI_ClientLock& lock = *lock_;
  if (!lock.Take()) {
    started_ = false;
    std::wstring id;
    const wchar_t* ini = L".\\Setup\\property.ini";
    m_config.GetString(L"Remember User", L"ID", &id, L"", ini);
    m_config.GetString(L"Save", L"strlanguage", &m_config.m_strlanguage, L"English", ini);
    UseQtTexts(m_config.m_strlanguage);
    // A lock that cannot be taken may hide a running client: this start
    // ends without touching its files, and says why.
    if (!lock.closedFolder().empty())
      ShowMessage(nullptr,
                  LangTextWith("TZ_S_CLIENT_FOLDER_CLOSED",
                               {WideFromPath(lock.closedFolder()), WriteErrorText(lock.error())}),
                  L"Message", MB_OK | MB_ICONWARNING, "TZ_S_CLIENT_FOLDER_CLOSED");
    else if (const auto& link = lock.foreignLink())
      ShowMessage(nullptr,
                  LangTextWith("TZ_S_CLIENT_LOCK_FOREIGN_LINK", {WideFromPath(link->link),
                                                                 Utf8ToWideKeepingBytes(UserName(link->owner)),
                                                                 WideFromPath(link->target)}),
                  L"Message", MB_OK | MB_ICONWARNING, "TZ_S_CLIENT_LOCK_FOREIGN_LINK");
    else if (lock.error() != 0)
      ShowMessage(nullptr,
                  LangTextWith("TZ_S_CLIENT_LOCK_FAILED", {WideFromPath(lock.where()), WriteErrorText(lock.error())}),
                  L"Message", MB_OK | MB_ICONWARNING, "TZ_S_CLIENT_LOCK_FAILED");
    else if (!HandOverToRunningClient(id))
      ShowMessage(nullptr, LangText("TZ_S_CLIENT_RUNNING"), L"Message", MB_OK | MB_ICONINFORMATION,
                  "TZ_S_CLIENT_RUNNING");
    return FALSE;
  }

  // Without a lock another client may run from this folder: its log is
  // added to, and it is told (with the other notices) which lock this start
  // holds, if any.
  const bool alone = lock.place() != TZ_UI_ClientLock::Place::None;
  if (!alone) MessageLog().Continue();
  if (lock.place() == TZ_UI_ClientLock::Place::Runtime)
    NoteFileProblem("TZ_S_CLIENT_LOCK_ELSEWHERE", {WideFromPath(TZ_UI_ClientLock::File()),
                                                   WriteErrorText(lock.folderError()), WideFromPath(lock.where())});
  else if (!alone)
    NoteFileProblem("TZ_S_CLIENT_LOCK_NONE",
                    {WideFromPath(TZ_UI_ClientLock::File()), WriteErrorText(lock.folderError())});

  // The texts every window shows, whole or the built-in English ones.
  const bool texts = CheckTextsFile();

  struct Module {
    const wchar_t* path;
    const wchar_t* failure;
  };
  static const Module kModules[] = {
      {L".\\TZAudioDecode.so", L"REGESTER audio failed!"},
      {L".\\TZVideoDecode.so", L"REGESTER video failed!"},
      {L".\\MP4Splitter.so", L"REGESTER pllitter failed!"},
  };
  for (const Module& m : kModules) {
    if (!RegisterFilterModule(m.path)) {
      StartupMessage(m.failure);
      return FALSE;
    }
  }

  m_strRegistryKey = L"Corvane";
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

  CurrentPower().SetScreenSaverActive(false);

  m_config.GetInt(L"Save", L"FirstDetect", &m_config.m_FirstDetect, 0, L".\\Setup\\property.ini");
  if (m_config.m_FirstDetect == 1) DetectSystemLanguage(SystemUiLanguageId());

  m_config.Load();
  // Qt's own buttons and file dialogs speak the program's language (the
  // built-in texts' English without the texts file).
  UseQtTexts(texts ? m_config.m_strlanguage : std::wstring(L"English"));
  if (alone) {
    // Held by the lock above: no other client writes in these folders now.
    std::wstring download;
    m_config.GetString(L"transmission file path ", L"TranPath", &download, L"");
    RemoveLeftovers({ResolvePath(SnapFolder()), ResolvePath(RecordFolder()),
                     ResolvePath(download.empty() ? RecordFolder() : download)});
  }
  m_nUIState = UI_STATE_INIT;

  m_pLoginDlg = new TZ_UI_CLoginDialog;
  m_pRemotePane = DialogOpeners().makeRemotePad();
  m_pDvbtDlg = new CDvbtTVDlg;
  m_pSnapDlg = DialogOpeners().makeSnapBrowser();
  m_pRightPanel = new CRightPanel;
  m_pPlayList = new CPlayList;
  m_pFullScreenPane = new TZ_UI_FullScreenPane;
  m_pOSDMgr = new TZ_UI_OSDMgr;
  m_pNetManager = new TZ_NET_Manager(NetSettings(m_config));
  m_pAVManager = new TZ_AV_Manager();

  {
    TZ_UI_RavavPlayDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int TZ_UI_RavavPlayApp::ExitInstance() {
  delete m_pLoginDlg;
  m_pLoginDlg = nullptr;
  delete m_pRemotePane;
  m_pRemotePane = nullptr;
  delete m_pDvbtDlg;
  m_pDvbtDlg = nullptr;
  delete m_pSnapDlg;
  m_pSnapDlg = nullptr;

  delete m_pNetManager;  // its destructor stops and joins every library thread
  m_pNetManager = nullptr;
  // After the network manager: its threads write into the player's rings.
  delete m_pAVManager;
  m_pAVManager = nullptr;

  delete m_pRightPanel;
  m_pRightPanel = nullptr;
  delete m_pPlayList;
  m_pPlayList = nullptr;
  delete m_pFullScreenPane;
  m_pFullScreenPane = nullptr;
  delete m_pOSDMgr;
  m_pOSDMgr = nullptr;

  ClearAllReceivers();
  CoUninitialize();

  // Saves only a store that start-up loaded (see TZ_UI_Config::Save).
  m_config.Save();

  if (started_) CurrentPower().SetScreenSaverActive(true);

  m_dlgTestState.reset();
  m_dlgTranFilePro.reset();
  // Last: the settings are saved under it.
  lock_.reset();
  return 0;
}

void TZ_UI_RavavPlayApp::DoWaitCursor(int code) {
  if (code > 0) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (code < 0 && QGuiApplication::overrideCursor()) {
    QGuiApplication::restoreOverrideCursor();
  }
}

int TZ_UI_RavavPlayApp::Run() {
  InitInstance();
  return ExitInstance();
}

void TZ_UI_RavavPlayApp::RequestQuit() {
  m_bQuitRequested = true;
  // A message box or dialog open over the main window runs its own loop:
  // those end first, and nothing asks anything any more, or the quit waits
  // for a click nobody makes. The main window then closes as its close
  // button closes it, and start-up's end closes the panes.
  EndPromptsForQuit(m_pMainWnd);
  if (m_pMainWnd) PostMessage(HandleFromObject(m_pMainWnd), WM_CLOSE, 0, 0);
}
