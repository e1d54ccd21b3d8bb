/*
 * Fills the table of dialog openers with functions that build the real dialogs, so that callers
 * need not know the dialog classes. The modal openers create the dialog as a local, set its inputs
 * and return DoModal()'s result, so the dialog is gone by the time the caller has the answer.
 * InstallDialogs() has to run before the first opener is used.
 */
#include "dialogs/install.h"

#include "core/app.h"
#include "core/dialog_openers.h"
#include "dialogs/about_dialog.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/box_rec_link.h"
#include "dialogs/box_record_warn.h"
#include "dialogs/ir_app.h"
#include "dialogs/notices.h"
#include "dialogs/remote_pane.h"
#include "dialogs/set_sheet.h"
#include "dialogs/snap_dialog.h"

// Null when the pane is missing or of another type, so callers test the result.
TZ_UI_RemotePaneDlg* RemotePad() { return dynamic_cast<TZ_UI_RemotePaneDlg*>(theApp.m_pRemotePane); }

void InstallDialogs() {
  TZ_UI_DialogOpeners& o = DialogOpeners();
  o.settingsSheet = [](QWidget* parent, const std::wstring& caption, int firstPage, bool helpButton) {
    // Cleared before the sheet is built, so settingsSheetWindow does not return a former sheet's
    // handle meanwhile.
    g_hSettingsSheet = nullptr;
    TZ_UI_Set_Sheet sheet(caption, parent, firstPage);
    if (!helpButton) sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    return sheet.DoModal();
  };
  o.settingsSheetWindow = [] { return g_hSettingsSheet.load(); };
  o.recordLength = [](QWidget* parent, HWND timerWnd, std::function<void()> startRecording) {
    CSpecifyRecLenDlg dlg(parent);
    dlg.m_hTimerWnd = timerWnd;
    dlg.m_startRecording = std::move(startRecording);
    return dlg.DoModal();
  };
  o.idleNotice = [] {
    TZ_UI_NotifyWait notice;
    return notice.DoModal();
  };
  o.errorInfo = [](QWidget* parent, int errorCode) {
    TZ_UI_ErrorInfoDlg dlg(parent, errorCode);
    return dlg.DoModal();
  };
  o.boxFull = [](QWidget* parent, int netUsers, int recordUsers) {
    CCancelRecWhenFull dlg(parent);
    dlg.m_nNetUsers = netUsers;
    dlg.m_nRecordUsers = recordUsers;
    return dlg.DoModal();
  };
  o.aboutBox = [](QWidget* parent) {
    TZ_UI_CAboutDialog about(parent);
    return about.DoModal();
  };
  o.boxFileBrowser = [](QWidget* parent) {
    TZ_UI_TranFileDlg browser(parent);
    return browser.DoModal();
  };
  o.boxRecordingWarning = [](QWidget* parent, const TZ_UI_BoxBody* task) {
    TZ_UI_BoxRecord_Warn warn(parent);
    warn.m_pTask = TakeWarningTask(task);
    return warn.DoModal();
  };
  o.irTable = [](const std::vector<std::uint8_t>& table) {
    return ReceiveIRTable(table, IRTableReceiver::MainWindow);
  };
  // These two hand out plain pointers and leave the lifetime to the caller; makeTransferProgress
  // returns an owning one.
  o.makeRemotePad = []() -> TZ_UI_RemotePadFace* { return new TZ_UI_RemotePaneDlg; };
  o.makeSnapBrowser = []() -> TZ_UI_SnapBrowserFace* { return new TZ_UI_SnapDialog; };
  o.makeTransferProgress = [] { return std::unique_ptr<TZ_UI_ModalDialog>(new TZ_UI_TranFilePro); };
}
