/*
 * Lets the user choose the snapshot and recording folders, two start options and a fixed address
 * with its RTSP port. OnInitDialog builds the controls once, and OnSetActive fills them each time
 * the page comes into view: the address from the history.ini of the box named in the login dialog,
 * the start options from theApp.m_config. Edits just mark the page as modified. ApplyChanges
 * checks the whole input before it stores a value, then writes the link settings for the box and
 * the rest to the configuration.
 */
#include "dialogs/save_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <filesystem>

#include "core/app.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/user_data.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"
#include "platform/ui/prompter.h"

namespace {

constexpr int kSnapEdit = 3208, kRecordEdit = 3209, kSnapBrowse = 3214, kRecordBrowse = 3215;
constexpr int kAutoLogin = 1084, kFullScreen = 1001, kSpecify = 1083, kBoxId = 1330;
constexpr int kAddress = 1323, kPort = 1151;

// The host path of an existing folder the text names, else empty.
std::wstring FolderOf(const std::wstring& text) {
  if (text.empty()) return {};
  const std::filesystem::path host = ResolvePath(text);
  // With an error code is_directory answers false instead of throwing, so a path that cannot be
  // read counts as no folder.
  std::error_code ec;
  return std::filesystem::is_directory(host, ec) ? WideFromPath(host) : std::wstring();
}

}  // namespace

bool IsUsableAddress(const std::wstring& text) {
  const QStringList fields = QString::fromStdWString(text).split(QLatin1Char('.'));
  if (fields.size() != 4) return false;
  for (const QString& f : fields) {
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok || f.isEmpty() || f.size() > 3 || v < 0 || v > 255) return false;
  }
  return fields[0].toInt() != 0;
}

TZ_UI_Save_Page::TZ_UI_Save_Page() : TZ_UI_SettingsPage(3001, "TZ_S_SET_SAVE_TITLE", std::nullopt) {
  setObjectName(QStringLiteral("TZ_UI_Save_Page"));
}

// Called once the controls exist and again at each OnSetActive, so the texts are looked up anew
// whenever the page is shown.
void TZ_UI_Save_Page::SetTexts() {
  const std::pair<int, const char*> keyed[] = {{1333, "TZ_S_SET_SAVE_TXT_PATH_TITLE"},
                                               {3202, "TZ_S_SET_SAVE_TXT_SNAP_PATH"},
                                               {3203, "TZ_S_SET_SAVE_TXT_RECORD_PATH"},
                                               {1334, "TZ_UI_SET_SAVE_TITLE_OTHER"},
                                               {kAutoLogin, "TZ_S_SET_CONNECT_AUTO_LOGIN"},
                                               {kFullScreen, "ID_FULLSCREEN_WHEN_START"},
                                               {kSpecify, "ID_SPECIFY_STATIC_IP"}};
  for (const auto& [id, key] : keyed) SetKeyText(id, key);
  AlignColumn({1326}, {kPort}, 288);
}

BOOL TZ_UI_Save_Page::OnInitDialog() {
  AddBar(1362, 3, 5);
  AddHeading(1333, "TZ_S_SET_SAVE_TXT_PATH_TITLE", {7, 9, 147, 15});
  AddLabel(3202, {}, {15, 39, 87, 18});
  AddEdit(kSnapEdit, {15, 58, 230, 18});
  AddButton(kSnapBrowse, QStringLiteral("..."), {250, 59, 22, 15});
  AddLabel(3203, {}, {15, 90, 87, 18});
  AddEdit(kRecordEdit, {15, 109, 230, 18});
  AddButton(kRecordBrowse, QStringLiteral("..."), {250, 110, 22, 15});
  AddBar(1356, 3, 155);
  AddHeading(1334, "TZ_UI_SET_SAVE_TITLE_OTHER", {7, 159, 147, 15});
  AddCheck(kAutoLogin, {}, {15, 178, 250, 25});
  AddCheck(kFullScreen, {}, {15, 208, 250, 25});
  AddCheck(kSpecify, {}, {15, 238, 200, 25});
  AddLabel(1000, QStringLiteral("Corresponding ID:"), {32, 268, 110, 25})->setEnabled(false);
  // More than a display: OnSetActive and BoxFolder read the box's id back from this label's text,
  // so nothing else may be written into it.
  AddLabel(kBoxId, {}, {144, 268, 120, 25})->setEnabled(false);
  AddLabel(1325, QStringLiteral("IP:"), {32, 288, 20, 15});
  QLineEdit* ip = AddEdit(kAddress, {55, 288, 140, 19});
  // Four fields of up to three digits; the apply checks their values.
  ip->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^[0-9]{0,3}(\\.[0-9]{0,3}){0,3}$")), ip));
  AddLabel(1326, QStringLiteral("RTSP:"), {215, 288, 30, 15});
  QLineEdit* port = AddEdit(kPort, {248, 288, 40, 19});
  // Five digits still let 65536 to 99999 through; OnPortChanged turns those away as they are
  // typed.
  port->setMaxLength(5);
  port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), port));
  SetTexts();

  const TZ_UI_Config& cfg = theApp.m_config;
  SetPathText(FindControlAs<QLineEdit>(this, kSnapEdit), cfg.m_SnapPath);
  SetPathText(FindControlAs<QLineEdit>(this, kRecordEdit), cfg.m_RecordPath);
  // The snapshot format stays as stored (BMP or JPEG).
  m_nLinkType = cfg.m_DLink;
  // Link type 2 means the specified address and 1 means without it, the two values ApplyChanges
  // stores. The port and the address can be edited for type 2 alone.
  const bool specified = m_nLinkType == 2;
  EnableControl(kPort, specified);
  EnableControl(kAddress, specified);

  // textEdited comes from typing and not from text set by code, so filling the fields in
  // OnSetActive does not mark the page as modified, and the 0 put back by OnPortChanged does not
  // call it again.
  connect(ip, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
  connect(port, &QLineEdit::textEdited, this, [this] { OnPortChanged(); });
  for (int id : {kSnapEdit, kRecordEdit})
    connect(static_cast<QLineEdit*>(Control(id)), &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
  for (int id : {kAutoLogin, kFullScreen})
    connect(static_cast<QCheckBox*>(Control(id)), &QCheckBox::clicked, this, [this] { SetModified(TRUE); });
  connect(static_cast<QCheckBox*>(Control(kSpecify)), &QCheckBox::clicked, this, [this] { OnSpecifyAddress(); });
  connect(static_cast<QPushButton*>(Control(kSnapBrowse)), &QPushButton::clicked, this,
          [this] { OnBrowse(kSnapBrowse); });
  connect(static_cast<QPushButton*>(Control(kRecordBrowse)), &QPushButton::clicked, this,
          [this] { OnBrowse(kRecordBrowse); });
  return CPropertyPage::OnInitDialog();
}

// Empty when no box is chosen; the callers then leave history.ini alone.
std::wstring TZ_UI_Save_Page::BoxFolder() const {
  const std::wstring id = ControlText(kBoxId);
  return id.empty() ? std::wstring() : GetUserDataFolder(id);
}

BOOL TZ_UI_Save_Page::OnSetActive() {
  SetTexts();
  std::wstring id;
  if (theApp.m_pLoginDlg && theApp.m_pLoginDlg->m_combo)
    id = theApp.m_pLoginDlg->m_combo->currentText().toStdWString();
  // What the user typed and has not applied yet stays when the page comes
  // back (a refused OK shows it again); another box's settings come in.
  const bool keepTyped = IsModified() && id == ControlText(kBoxId);
  SetControlText(kBoxId, id);
  if (keepTyped) return CPropertyPage::OnSetActive();
  TZ_UI_Config& cfg = theApp.m_config;
  const std::wstring folder = BoxFolder();
  if (!folder.empty()) {
    const std::wstring history = folder + L"history.ini";
    // The -1 stands for a missing key. With it, or with a value other than 1 and 2, the check mark
    // and the state of the two fields stay as they are.
    int linkType = -1;
    cfg.GetInt(L"Last Config", L"LinkTypeFlag", &linkType, -1, history);
    if (linkType == 1 || linkType == 2) {
      SetCheck(kSpecify, linkType == 2);
      EnableControl(kPort, linkType == 2);
      EnableControl(kAddress, linkType == 2);
    }
    std::wstring address;
    cfg.GetString(L"Last Config", L"SpecifyIP", &address, L"0.0.0.0", history);
    if (address.size() > 512) address.resize(512);
    int port = 0;
    cfg.GetInt(L"Last Config", L"SpecifyRtspPort", &port, 0, history);
    SetControlText(kAddress, address);
    SetControlText(kPort, std::to_wstring(port));
  } else {
    // Without a folder the fields show the same values that missing keys give above.
    SetControlText(kPort, L"0");
    SetControlText(kAddress, L"0.0.0.0");
  }
  SetCheck(kAutoLogin, cfg.m_AutoLogin != 0);
  SetCheck(kFullScreen, cfg.m_FullscreenWhenStart != 0);
  return CPropertyPage::OnSetActive();
}

// The state of the two fields follows the check mark, and ApplyChanges checks their values under
// the same condition.
void TZ_UI_Save_Page::OnSpecifyAddress() {
  const bool on = IsChecked(kSpecify);
  EnableControl(kPort, on);
  EnableControl(kAddress, on);
  SetModified(TRUE);
}

// Runs at each typed change and does not leave the field empty or above 65535. Typing 70000 passes
// as far as 7000; the last digit brings the message and puts 0 back. A 0 is accepted here, but
// ApplyChanges refuses it when the address is specified.
void TZ_UI_Save_Page::OnPortChanged() {
  const std::wstring text = ControlText(kPort);
  bool ok = false;
  const int value = QString::fromStdWString(text).toInt(&ok);
  if (text.empty()) {
    Message("TZ_S_SAVEPAGE_INVALIDPORT");
    SetControlText(kPort, L"0");
    return;
  }
  if (!ok || value < 0 || value > 65535) {
    Message("TZ_S_SAVEPAGE_INVALIDPORT");
    SetControlText(kPort, L"0");
  }
  SetModified(TRUE);
}

void TZ_UI_Save_Page::OnBrowse(int id) {
  const bool snap = id == kSnapBrowse;
  const TZ_UI_Config& cfg = theApp.m_config;
  // The picker starts in the folder the field names, else the stored one.
  std::wstring start = FolderOf(PathText(FindControlAs<QLineEdit>(this, snap ? kSnapEdit : kRecordEdit)));
  if (start.empty()) start = WideFromPath(ResolvePath(snap ? cfg.m_SnapPath : cfg.m_RecordPath));
  const auto picked = CurrentPrompter().PickFolder(this, LangText("TZ_S_SET_SAVE_TXT_GET_PATH"), start);
  // A cancelled picker leaves the field and the modified state as they were.
  if (!picked || picked->empty()) return;
  (snap ? m_strSnapPath : m_strRecordPath) = *picked;
  SetPathText(FindControlAs<QLineEdit>(this, snap ? kSnapEdit : kRecordEdit), *picked);
  // The choice has reached the field but not the configuration; ApplyChanges checks and stores it.
  SetModified(TRUE);
}

// Does nothing for a page that is not in view. For the active page the answer is FALSE whether the
// save went through or was refused; ApplyChanges itself resets the modified state when it
// succeeds.
BOOL TZ_UI_Save_Page::OnApply() {
  if (!IsActivePage()) return TRUE;
  ApplyChanges(false);
  return FALSE;
}

// All checks come before the first assignment to cfg, so a false return leaves the stored settings
// unchanged. Keep new checks above that point as well.
bool TZ_UI_Save_Page::ApplyChanges(bool) {
  TZ_UI_Config& cfg = theApp.m_config;
  // A folder typed into its field counts as much as one picked with "...":
  // both are checked, and both are stored as the host path they name.
  // A folder no file can be made in is refused with the system's reason:
  // recordings and snapshots would fail there later, when it is too late.
  std::wstring folders[2];
  const struct {
    int id;
    const char *missing, *notWritable;
  } fields[] = {{kSnapEdit, "TZ_S_SET_INVALID_SNAP_PATH", "TZ_S_SET_SNAP_PATH_NOT_WRITABLE"},
                {kRecordEdit, "TZ_S_SET_INVALID_RECORD_PATH", "TZ_S_SET_RECORD_PATH_NOT_WRITABLE"}};
  for (int i = 0; i < 2; ++i) {
    const auto& f = fields[i];
    folders[i] = FolderOf(PathText(FindControlAs<QLineEdit>(this, f.id)));
    // Stays empty for a missing folder, which is not tested for writing. Below, an empty
    // folders[i] therefore means missing, and a filled why means that the folder exists but cannot
    // be written to.
    const std::wstring why =
        folders[i].empty() ? std::wstring() : FolderWriteProblem(PathFromWide(folders[i]));
    if (folders[i].empty() || !why.empty()) {
      // The page is shown first, so the message speaks of what is in view.
      if (GetParentSheet()) GetParentSheet()->SetActivePage(this);
      if (QWidget* w = Control(f.id)) w->setFocus();
      if (folders[i].empty())
        Message(f.missing);
      else
        ShowMessage(this, LangTextWith(f.notWritable, {folders[i], why}), L"Message", MB_ICONINFORMATION,
                    f.notWritable);
      return false;
    }
  }
  const int linkType = IsChecked(kSpecify) ? 2 : 1;
  const std::wstring portText = ControlText(kPort);
  const std::wstring address = ControlText(kAddress);
  if (linkType == 2) {
    // Text that is no number gives 0, which the range test refuses like a typed 0.
    const int port = QString::fromStdWString(portText).toInt();
    const bool badPort = port < 1 || port > 65535;
    if (badPort || !IsUsableAddress(address)) {
      if (GetParentSheet()) GetParentSheet()->SetActivePage(this);
      // The port is judged first: when both values are wrong, the focus and the message go to the
      // port, and the address has its turn at the next try.
      if (QWidget* w = Control(badPort ? kPort : kAddress)) w->setFocus();
      Message(badPort ? "TZ_S_SAVEPAGE_INVALIDPORT" : "TZ_S_SAVEPAGE_INVALIDIP");
      if (badPort) SetControlText(kPort, L"0");
      return false;
    }
  }
  m_nLinkType = linkType;
  cfg.m_SnapPath = m_strSnapPath = folders[0];
  cfg.m_RecordPath = m_strRecordPath = folders[1];
  // The fields are written back because the stored host path can differ from what was typed.
  SetPathText(FindControlAs<QLineEdit>(this, kSnapEdit), folders[0]);
  SetPathText(FindControlAs<QLineEdit>(this, kRecordEdit), folders[1]);
  cfg.m_AutoLogin = IsChecked(kAutoLogin) ? 1 : 0;
  cfg.m_FullscreenWhenStart = IsChecked(kFullScreen) ? 1 : 0;
  // The link settings belong to a box. They go into its history.ini, or into the configuration
  // when the box has no folder; with no box chosen neither is written.
  if (!ControlText(kBoxId).empty()) {
    const std::wstring folder = BoxFolder();
    if (!folder.empty()) {
      const std::wstring history = folder + L"history.ini";
      // The three keys together, or none: the file keeps its address whole.
      IniBatch batch(history);
      cfg.WriteString(L"Last Config", L"LinkTypeFlag", std::to_wstring(m_nLinkType), history);
      cfg.WriteString(L"Last Config", L"SpecifyRtspPort", portText, history);
      cfg.WriteString(L"Last Config", L"SpecifyIP", address, history);
      const bool written = batch.Commit();
      // A failed write is told to the user but does not stop the configuration from being saved
      // below.
      TellIfNotSaved(this, ResolvePath(history), written, IniWriteError());
    } else {
      cfg.m_DLink = m_nLinkType;
      cfg.m_CustomRTSPPORT = QString::fromStdWString(portText).toInt();
      cfg.m_CustomIP = address;
    }
  }
  cfg.Save();
  EnableSheetApply(false);
  SetModified(FALSE);
  return true;
}
