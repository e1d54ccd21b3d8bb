/*
 * Runs the wizard for infrared tables: its first page chooses between learning a new table,
 * changing the stored one, uploading a file and downloading to a file, and its second page does
 * the learning. Commands go out through the network library and the answers come back later as
 * messages to WindowProc, so wait cursors and file paths are held between the two. The pages share
 * the program's profile set, the learn key and state in the configuration, and g_bIRLearning.
 * Learning must be stopped before the wizard goes, which both the learn page and the sheet see to.
 */
#include "dialogs/ir_wizard.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <filesystem>

#include "core/app.h"
#include "core/box_text_told.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/receivers.h"
#include "core/remoter_mapping.h"
#include "core/user_data.h"
#include "dialogs/dialog_helpers.h"
#include "platform/ui/window.h"
#include "dialogs/ir_app.h"
#include "dialogs/remote_pane.h"
#include "platform/base/paths.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

// 1 from the start to the stop of learning. It picks ToggleLearning's branch, keeps reject() from
// closing the sheet and lets StopLearningOnClose return early when nothing runs.
int g_bIRLearning = 0;

namespace {

// The type page receives the table, upload and failure replies.
void TakeTypeReceiver(CPropertyPage* page) { RegisterReceiver(TZ_UI_Receiver::IRTypePage, page); }
void LeaveTypeReceiver(CPropertyPage* page) { ClearReceiver(TZ_UI_Receiver::IRTypePage, page); }

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

QFont PageFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(14);
  f.setWeight(QFont::Normal);
  return f;
}

bool EndsWith(const std::wstring& s, const wchar_t* tail) {
  const std::wstring t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Posted rather than sent, so the sheet changes its buttons after the handler now running has
// returned.
void PostWizButtons(CPropertySheet* sheet, DWORD flags) {
  if (sheet && sheet->GetSafeHwnd()) PostMessage(sheet->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, flags);
}

// A modal wizard blocks every window that is not its own, but learning
// happens on the pad: the pad belongs to the wizard while it runs.
void LendPadTo(QWidget* owner) {
  TZ_UI_RemotePaneDlg* pad = RemotePad();
  if (!pad || !owner) return;
  // winId() makes the native window, without which windowHandle() can be null.
  pad->winId();
  owner->winId();
  if (QWindow* w = pad->windowHandle()) w->setTransientParent(owner->windowHandle());
}

}  // namespace

// ---- type page -------------------------------------------------------------------------

CIRTypeSelPage::CIRTypeSelPage() : CPropertyPage(kTemplate), m_font(PageFont()) {
  setObjectName(QStringLiteral("CIRTypeSelPage"));
  m_psp.dwFlags &= ~PSP_HASHELP;
}

// Closing the page before the box has answered an upload still gives the wait cursor back.
CIRTypeSelPage::~CIRTypeSelPage() {
  EndWaitCursor();
  LeaveTypeReceiver(this);
}

BOOL CIRTypeSelPage::OnInitDialog() {
  static const char* const kTemplateTexts[4] = {"New", "Modify", "Upload", "Download"};
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  layout->setSpacing(14);
  // The index serves as the control id's offset, as m_nType and as the case in OnWizardNext, so
  // the order must stay the same in all of them.
  for (int i = 0; i < 4; ++i) {
    m_radios[i] = new QRadioButton(QString::fromLatin1(kTemplateTexts[i]), this);
    SetControlId(m_radios[i], kFirstRadio + i);
    layout->addWidget(m_radios[i]);
  }
  layout->addStretch(1);
  UpdateData(FALSE);
  return TRUE;
}

void CIRTypeSelPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, {m_radios[0], m_radios[1], m_radios[2], m_radios[3]}, m_nType);
}

BOOL CIRTypeSelPage::OnSetActive() {
  TakeTypeReceiver(this);
  static const char* const kKeys[4] = {"IDS_IR_NEW", "IDS_IR_MODIFY", "IDS_IR_UPLOAD", "IDS_IR_DOWNLOAD"};
  for (int i = 0; i < 4; ++i) {
    m_radios[i]->setText(Text(kKeys[i]));
    m_radios[i]->setFont(m_font);
  }
  PostWizButtons(GetParentSheet(), PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CIRTypeSelPage::OnCancel() {
  theApp.m_config.m_nIRLearnState = 0;
}

void CIRTypeSelPage::CloseWizard() {
  theApp.m_config.m_nIRLearnState = 0;
  if (CPropertySheet* sheet = GetParentSheet()) sheet->EndDialog(IDCANCEL);
}

void CIRTypeSelPage::EndWaitCursor() {
  if (!m_bWaitCursor) return;
  m_bWaitCursor = false;
  theApp.DoWaitCursor(-1);
}

// Returns -1 for every choice, so the sheet does not move on by itself: learning opens page 1
// through SetActivePage, while upload and download stay on this page.
LRESULT CIRTypeSelPage::OnWizardNext() {
  UpdateData(TRUE);
  TZ_UI_Config& cfg = theApp.m_config;
  CPropertySheet* sheet = GetParentSheet();
  const std::wstring stored = StoredProfileName();
  switch (m_nType) {
    case 0: {
      // A new table takes over the stored profile name, so the user is asked first when there is
      // one.
      if (!stored.empty()) {
        const std::wstring text = LangText("IDS_IR_LEARN_IS_GO_ON1") + L"\n" + LangText("IDS_IR_LEARN_IS_GO_ON2") +
                                  L"\n" + LangText("IDS_IR_LEARN_IS_GO_ON3");
        if (ShowMessage(this, text, L"Message", MB_YESNO | MB_SESSION, "IDS_IR_LEARN_IS_GO_ON1") != IDYES) break;
      }
      // 0 makes ToggleLearning build a new profile name, 1 makes it go on with the stored one.
      cfg.m_nIRLearnKey = 0;
      sheet->SetActivePage(1);
      break;
    }
    case 1:
      if (stored.empty()) {
        IRMessage(this, "IDS_IR_LEARN_NO_IRTABLE_WARN");
        break;
      }
      cfg.m_nIRLearnKey = 1;
      sheet->SetActivePage(1);
      break;
    case 2: Upload(); break;
    case 3: Download(); break;
    default: break;
  }
  return -1;
}

// Loads the chosen file into the shared profile set, checks that its names suit the box, and sends
// the packed set. The names found are kept in members because OnUploadOK stores them only after
// the box has accepted the table.
void CIRTypeSelPage::Upload() {
  TZ_UI_Config& cfg = theApp.m_config;
  std::wstring folder = GetUserDataFolder(theApp.m_strLoginID);
  if (folder.empty()) folder = L".";
  const auto path = CurrentPrompter().OpenFile(nullptr, L"", HostFolder(folder), L"Profile File (*.rpl)");
  if (!path) return;
  m_strFilePath = *path;
  const std::size_t slash = m_strFilePath.find_last_of(L"\\/");
  const std::size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
  // The last dot counts only inside the file name: C:\box.1\remote.rpl and C:\box.1\remote both
  // give "remote", as the second one's dot lies before nameAt.
  const std::size_t dot = m_strFilePath.find_last_of(L'.');
  m_strFileTitle = m_strFilePath.substr(nameAt, dot == std::wstring::npos || dot < nameAt ? std::wstring::npos
                                                                                          : dot - nameAt);
  if (g_irProfileSet.Load(m_strFilePath) == 0) {
    IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
    CloseWizard();
    return;
  }
  // A file of another kind of box is refused.
  if (cfg.m_nBoxKind != 2) {
    // The endings AV and AM belong to kind 2, where each profile needs one of them; on other kinds
    // a set name with such an ending is refused.
    m_strSetName = g_irProfileSet.GetName();
    if (EndsWith(m_strSetName, L"AV") || EndsWith(m_strSetName, L"AM")) {
      ShowMessage(this, LangText("IDS_ERROR_IR_TABLE"), L"Message", MB_OK, "IDS_ERROR_IR_TABLE");
      CloseWizard();
      return;
    }
  } else {
    // If several names share an ending, the last one listed is kept.
    for (const std::wstring& name : g_irProfileSet.ListNames()) {
      if (EndsWith(name, L"AV")) {
        m_strAVName = name;
      } else if (EndsWith(name, L"AM")) {
        m_strCAMName = name;
      } else {
        ShowMessage(this, LangText("IDS_ERROR_IR_TABLE"), L"Message", MB_OK, "IDS_ERROR_IR_TABLE");
        CloseWizard();
        return;
      }
    }
  }
  if (g_irProfileSet.m_profiles.empty()) {
    CloseWizard();
    return;
  }
  IRUploadBuffer buf;
  const IRUploadRefusal refused = g_irProfileSet.BuildUploadBuffer(buf);
  if (refused == IRUploadRefusal::BadName) {
    // Told before anything goes out: which name, and why the box cannot take it.
    TellBoxNameRefused(this, buf.m_badName, buf.m_badFit);
    return;
  }
  if (const char* why = UploadRefusalKey(refused)) {
    // Refused before anything goes out: the library could not hold it.
    IRMessage(this, why);
    return;
  }
  // Set before sending and cleared by EndWaitCursor, whose flag test gives the cursor back only
  // once even if a failed send and the destructor both call it.
  m_bWaitCursor = true;
  theApp.DoWaitCursor(1);
  rm_cmd cmd;
  cmd.type = 5;
  cmd.table_data = buf.m_bytes.data();
  cmd.table_len = static_cast<std::uint32_t>(buf.Size());
  const bool sent = Libraries().NetSndRMCmd(cmd);
  buf.Release();  // the library keeps its own copy
  // A command that was not sent gets no answer, so the failure is handled here.
  if (!sent) {
    OnUploadFailed();
    CloseWizard();
  }
}

// Asks where to save, then requests the table; OnIRTableDownloaded writes the file when the table
// arrives.
void CIRTypeSelPage::Download() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_nBoxKind != 2 && ReadProfileKey(L"Profile").empty()) {
    IRMessage(this, "IDS_IR_LEARN_NO_IRTABLE_WARN");
    return;
  }
  const std::wstring folder = GetUserDataFolder(theApp.m_strLoginID);
  const auto path = CurrentPrompter().SaveFile(this, L"", HostFolder(folder) + theApp.m_strLoginID + L".rpl",
                                               L"rpl Files (*.rpl)", L"rpl");
  if (!path) return;
  m_strSavePath = *path;
  theApp.DoWaitCursor(1);
  // The learn page asks for the table with the same command, so the target has to name this page
  // before the command goes out.
  theApp.m_nIRReplyTarget = TZ_UI_ReplyTarget::kIRTypePage;
  rm_cmd cmd;
  cmd.type = 4;
  if (!Libraries().NetSndRMCmd(cmd)) {
    OnIRTableFailed();
    CloseWizard();
  }
}

// Only now do the stored names and the mappings change. The file is loaded again before the
// mappings take their profiles by name.
void CIRTypeSelPage::OnUploadOK() {
  EndWaitCursor();
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_nBoxKind == 2) {
    WriteProfileKey(L"Profile", m_strAVName);
    WriteProfileKey(L"ProfileCAM", m_strCAMName);
    g_irProfileSet.Load(m_strFilePath);
    cfg.m_remoterA.LoadProfile(m_strAVName);
    cfg.m_remoterB.LoadProfile(m_strCAMName);
  } else {
    WriteProfileKey(L"Profile", m_strSetName);
    g_irProfileSet.Load(m_strFilePath);
    cfg.m_remoterA.LoadProfile(m_strSetName);
  }
  ShowMessage(this, LangText("IDS_UPLOAD_IR_SUCCESS"), L"Message", MB_OK, "IDS_UPLOAD_IR_SUCCESS");
  if (TZ_UI_RemotePaneDlg* pad = RemotePad()) {
    pad->ClearLearnedMarks();
    pad->OnUpdateKeyUI();
  }
  CloseWizard();
}

void CIRTypeSelPage::OnUploadFailed() { EndWaitCursor(); }

void CIRTypeSelPage::OnIRTableFailed() {
  theApp.DoWaitCursor(-1);
  IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
}

void CIRTypeSelPage::OnIRTableDownloaded(const std::vector<std::uint8_t>& table) {
  // A set of its own: the program's profiles and mappings stay as they are.
  const bool whole = ParseIRTable(table.data(), table.size()).has_value();
  // SaveIRTableToFile returns false both for a damaged table and for a failed write, so whole is
  // kept apart to choose the message below.
  const bool saved = whole && SaveIRTableToFile(table, m_strSavePath);
  theApp.DoWaitCursor(-1);
  if (!saved) {
    // A file that would not take the table was told with its cause.
    if (!whole) IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
    return;
  }
  ShowMessage(this, LangText("IDS_DOWNLOAD_IR_SUCCESS"), L"Message", MB_OK, "IDS_DOWNLOAD_IR_SUCCESS");
  CloseWizard();
}

LRESULT CIRTypeSelPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TZ_UI_MSG_RM_UPLOAD_FAILED: OnUploadFailed(); return 0;
    case TZ_UI_MSG_RM_UPLOAD_OK: OnUploadOK(); return 0;
    case TZ_UI_MSG_RM_IR_FAILED: OnIRTableFailed(); return 0;
    case TZ_UI_MSG_RM_IR_TABLE: OnIRTableDownloaded(IRTableOfMessage()); return 0;
    default: return CPropertyPage::WindowProc(msg, wParam, lParam);
  }
}

// ---- learn page ----------------------------------------------------------------------------

CIRLearPage::CIRLearPage() : CPropertyPage(kTemplate), m_font(PageFont()) {
  setObjectName(QStringLiteral("CIRLearPage"));
  m_psp.dwFlags &= ~PSP_HASHELP;
  // The pad writes each key's result into this page's log.
  if (TZ_UI_RemotePaneDlg* pad = RemotePad()) {
    // The callback captures nothing and gets the page back as a QWidget; the cast holds because
    // the page registered with it is this one.
    pad->SetLogPage(this, [](QWidget* page, const std::wstring& line) {
      static_cast<CIRLearPage*>(page)->AddLogLine(line);
    });
  }
}

CIRLearPage::~CIRLearPage() { StopLearningOnClose(); }

BOOL CIRLearPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_btnLearn = new QPushButton(QStringLiteral("Start Learn"), this);
  SetControlId(m_btnLearn, kLearnButton);
  m_list = new QListWidget(this);
  SetControlId(m_list, kLogList);
  // Long texts of other languages wrap instead of hiding their end.
  m_list->setWordWrap(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(m_btnLearn);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addWidget(m_list, 1);
  // The learn button's click is handled in WindowProc as WM_COMMAND.
  RouteCommandsToHandle(this);
  return TRUE;
}

BOOL CIRLearPage::OnSetActive() {
  m_btnLearn->setText(Text("TZ_S_SET_LEARN"));
  m_btnLearn->setFont(m_font);
  m_list->setFont(m_font);
  PostWizButtons(GetParentSheet(), PSWIZB_BACK | PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

void CIRLearPage::OnCancel() {
  StopLearningOnClose();
  theApp.m_config.m_nIRLearnState = 0;
}

BOOL CIRLearPage::OnWizardFinish() {
  theApp.m_config.m_nIRLearnState = 0;
  theApp.m_config.Save();
  return TRUE;
}

void CIRLearPage::AddLogLine(const std::wstring& text) {
  // The constructor has already given the pad this log, but the list exists only from OnInitDialog
  // on.
  if (!m_list) return;
  m_list->addItem(QString::fromStdWString(text));
  m_list->scrollToBottom();
}

// While learning runs, Finish, Cancel and Back are all off, so the user has to stop it first.
void CIRLearPage::SetLearnControls(bool learning) {
  CPropertySheet* sheet = GetParentSheet();
  PostWizButtons(sheet, learning ? PSWIZB_DISABLEDFINISH : PSWIZB_BACK | PSWIZB_FINISH);
  if (!sheet) return;
  for (int id : {IDCANCEL, ID_WIZBACK})
    if (QPushButton* b = sheet->GetButton(id)) b->setEnabled(!learning);
}

// Sends nothing when the source has no profile slot or the box cannot take the name; in the second
// case NameProfile has told the user.
void CIRLearPage::SendLearnCommand(std::uint32_t type) {
  const auto slot = CurrentProfileSlot();
  if (!slot) return;  // no profile for this source: nothing is sent
  rm_cmd cmd;
  cmd.type = type;
  if (NameProfile(cmd, MappingOf(*slot).m_strName, this)) Libraries().NetSndRMCmd(cmd);
}

// Starts or stops according to g_bIRLearning. On the start, the profile name is settled before
// SendLearnCommand, because the command carries the mapping's name. On the stop, a short timer
// leads to reading the box's table.
void CIRLearPage::ToggleLearning() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RemotePaneDlg* pad = RemotePad();
  if (g_bIRLearning == 0) {
    m_nTimer = SetTimer(GetSafeHwnd(), kButtonTimer, 1000);
    SetLearnControls(true);
    if (pad) {
      if (pad->isVisible()) pad->hide();
      pad->show();
      LendPadTo(GetParentSheet());
      SendMessage(pad->hwnd(), TZ_UI_MSG_IR_LEARN_START, 0, 0);
    }
    if (const auto slot = CurrentProfileSlot()) {
      TZ_UI_RemoterMapping& mapping = MappingOf(*slot);
      if (cfg.m_nIRLearnKey == 0) {
        const LocalTime t = CurrentClock().Local();
        wchar_t stamp[16];
        // Six parts of two digits make 12 characters, which fit in 16 with the closing zero; hour
        // 9 is written 09.
        std::swprintf(stamp, 16, L"%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
                      t.second);
        const std::wstring name = theApp.m_strLoginID + stamp + slot->suffix;
        WriteProfileKey(slot->historyKey, name);
        mapping.m_strName = name;
      } else if (cfg.m_nIRLearnKey == 1) {
        mapping.m_strName = ReadProfileKey(slot->historyKey);
      }
    }
    m_btnLearn->setText(Text("TZ_S_SET_STOP"));
    AddLogLine(LangText("TZ_S_RM_LEARN_START"));
    SendLearnCommand(0);
    g_bIRLearning = 1;
    return;
  }
  KillTimer(GetSafeHwnd(), kButtonTimer);
  // The timer may have left the button disabled, and once the timer is gone OnTimer no longer
  // enables it.
  m_btnLearn->setEnabled(true);
  SetLearnControls(false);
  if (pad) {
    SendMessage(pad->hwnd(), TZ_UI_MSG_IR_LEARN_STOP, 0, 0);
    pad->ClearLearnedMarks();
  }
  m_btnLearn->setText(Text("TZ_S_SET_LEARN"));
  AddLogLine(LangText("TZ_S_RM_LEARN_END"));
  SendLearnCommand(1);
  // The box needs a moment before its table has the keys just learned.
  SetTimer(GetSafeHwnd(), kReadTableTimer, 100);
  g_bIRLearning = 0;
}

// Reached from OnCancel, done() and the destructors of page and sheet, so it may run several times
// in one closing; after the first, g_bIRLearning is 0 and only the read timer is cancelled. That
// timer goes first, since it may still be waiting after a normal stop. Unlike ToggleLearning, this
// does not fetch the table.
void CIRLearPage::StopLearningOnClose() {
  KillTimer(GetSafeHwnd(), kReadTableTimer);
  if (g_bIRLearning == 0) return;
  KillTimer(GetSafeHwnd(), kButtonTimer);
  if (TZ_UI_RemotePaneDlg* pad = RemotePad()) {
    pad->OnLearnStop();
    pad->ClearLearnedMarks();
  }
  SendLearnCommand(1);
  g_bIRLearning = 0;
  theApp.m_config.m_nIRLearnState = 0;
}

// The cursor stays until OnIRTableReceived or the TZ_UI_MSG_RM_IR_FAILED case gives it back; only
// a failed send ends it here.
void CIRLearPage::ReadIRTableFromBox() {
  theApp.DoWaitCursor(1);
  theApp.m_nIRReplyTarget = TZ_UI_ReplyTarget::kIRLearnPage;
  rm_cmd cmd;
  cmd.type = 4;
  if (!Libraries().NetSndRMCmd(cmd)) {
    theApp.DoWaitCursor(-1);
    IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
  }
}

void CIRLearPage::OnTimer(UINT_PTR id) {
  if (id == kReadTableTimer) {
    // SetTimer repeats until killed, so this makes the timer fire once.
    KillTimer(GetSafeHwnd(), kReadTableTimer);
    ReadIRTableFromBox();
    return;
  }
  if (id != kButtonTimer) return;
  // The Stop button waits while the box learns a key.
  const int state = theApp.m_config.m_nIRPendingKey;
  // Values other than 0 and 1 leave the button as it is.
  if (state == 1) m_btnLearn->setEnabled(true);
  else if (state == 0) m_btnLearn->setEnabled(false);
}

void CIRLearPage::OnIRTableReceived(const std::vector<std::uint8_t>& table) {
  const bool ok = ReceiveIRTable(table, IRTableReceiver::LearnPage);
  theApp.DoWaitCursor(-1);
  if (!ok) IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
  if (TZ_UI_RemotePaneDlg* pad = RemotePad()) pad->OnUpdateKeyUI();
}

LRESULT CIRLearPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kLearnButton) ToggleLearning();
      return 0;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
    case TZ_UI_MSG_RM_IR_FAILED:
      theApp.DoWaitCursor(-1);
      IRMessage(this, "TZ_S_EXTRA_LOAD_IR_FAIL");
      return 0;
    case TZ_UI_MSG_RM_IR_TABLE: OnIRTableReceived(IRTableOfMessage()); return 0;
    default: return CPropertyPage::WindowProc(msg, wParam, lParam);
  }
}

// ---- the sheet ---------------------------------------------------------------------------------

CWizardFrame::CWizardFrame(QWidget* parent)
    : CPropertySheet(QString::fromStdWString(LangText("TZ_S_SET_TITLE")), parent) {
  setObjectName(QStringLiteral("CWizardFrame"));
  SetWizardMode();
  m_psh.dwFlags &= ~PSH_HASHELP;
  // The order fixes the page numbers: OnWizardNext opens the learn page as page 1.
  AddPage(&m_typePage);
  AddPage(&m_learnPage);
}

CWizardFrame::~CWizardFrame() {
  // The page is still whole here, as members are destroyed only after this body.
  m_learnPage.StopLearningOnClose();
  theApp.m_config.m_nIRLearnState = 0;
}

BOOL CWizardFrame::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  setWindowTitle(QStringLiteral("IR Table"));
  struct {
    int id;
    const char* key;
  } const texts[] = {{IDCANCEL, "IDS_CANCEL"},   {ID_WIZBACK, "IDS_WIZBACK"}, {ID_WIZNEXT, "IDS_WIZNEXT"},
                     {ID_WIZFINISH, "IDS_CANCEL"}, {IDHELP, "IDS_HELP"}};
  for (const auto& t : texts)
    if (QPushButton* b = GetButton(t.id)) b->setText(Text(t.key));
  // Finish carries the IDS_CANCEL text instead and is the button left for closing.
  if (QPushButton* cancel = GetButton(IDCANCEL)) cancel->hide();
  return TRUE;
}

void CWizardFrame::reject() {
  // Leaving is not offered while learning runs.
  if (g_bIRLearning) return;
  CPropertySheet::reject();
}

void CWizardFrame::done(int r) {
  m_learnPage.StopLearningOnClose();
  theApp.m_config.m_nIRLearnState = 0;
  CPropertySheet::done(r);
}

void OpenIRWizard() {
  TZ_UI_Config& cfg = theApp.m_config;
  // A second call while a wizard is open returns at once.
  if (cfg.m_nIRLearnState == 1) return;
  CWizardFrame wizard(theApp.m_pMainWnd);
  cfg.m_nIRLearnState = 1;
  wizard.Create();
  LendPadTo(&wizard);
  wizard.DoModal();
  // Done while the wizard still exists, so the pad is not left with a parent about to be
  // destroyed.
  LendPadTo(theApp.m_pMainWnd);
}
