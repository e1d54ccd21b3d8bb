/*
 * Lets the user pick recorded files on the box, copy them to a local folder or delete them there.
 * A box reply fills the tree, checked pieces become folder/file id pairs, and BuildTransferList
 * turns those pairs back into the box's own records when OK or Delete is pressed. Downloads are
 * handed over in g_vecDownloadFiles, and the progress dialog starts after this one has closed.
 * Deletions run from here one command at a time, with the next sent when the reply to the previous
 * one arrives. DoModal must be the entry point, because it runs OnInitDialog, which registers the
 * receiver and requests the list.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/dialogs_base.h"
#include "core/receivers.h"
#include "platform/ui/window.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

// Filled by OnOK and read by the progress dialog, which empties it when its run ends.
std::vector<BOX_FILE_RECORD> g_vecDownloadFiles;
// Copies of the records to delete, fixed when OnDelete starts. g_nDeleteIndex is the position of
// the one whose reply is awaited.
std::vector<BOX_FILE_RECORD> g_vecDeleteFiles;
unsigned g_nDeleteIndex = 0;

namespace {

// The same role holds different numbers: the folder id on a tree root, the file id on a piece, and
// the selection serial on a download-list entry.
constexpr int kRoleId = Qt::UserRole;

QString Key(const char* key) { return QString::fromStdWString(LangText(key)); }

void Info(QWidget* parent, const char* key) {
  ShowMessage(parent, LangText(key), L"Message", MB_OK | MB_ICONINFORMATION, key);
}

// Works for widgets whose constructor takes a text and a parent. The id set here is how
// FindControl and RouteCommands later reach the widget, so it must match the numbers used there.
template <class W>
W* Add(QWidget* parent, int id, const char* text) {
  auto* w = new W(QString::fromUtf8(text), parent);
  SetControlId(w, id);
  return w;
}

// A copy of the list TZ_UI_MSG_DL_FILE_LIST carries, ours to keep.
std::unique_ptr<BOX_FOLDER_LIST> TakeFileList() {
  // Null when the message carries no record; FillBoxFileTree then leaves the tree as it is.
  const auto list = MessageRecord<TZ_UI_MSG_DL_FILE_LIST>();
  return list ? std::make_unique<BOX_FOLDER_LIST>(*list) : nullptr;
}

// The first download-list entry that begins with text (case-insensitive).
QListWidgetItem* EntryBeginningWith(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) return list->item(i);
  return nullptr;
}

// Narrows the stored number back to the 16-bit id that BoxFileSel is filled with. It suits tree
// items only, as list entries keep a serial under this role.
std::uint16_t ItemId(const QTreeWidgetItem* item) {
  return static_cast<std::uint16_t>(item->data(0, kRoleId).toUInt());
}

}  // namespace

// Looks up each selection by folder id and then file id, because a file id is matched only inside
// its folder. A selection that is no longer in the list adds nothing to out. The result counts the
// selections, not the matches: with three selected and one gone, it returns 3 while out holds 2,
// so callers must test out as well.
int BuildTransferList(const BOX_FOLDER_LIST& folders, const std::vector<BoxFileSel>& sel,
                      std::vector<BOX_FILE_RECORD>& out) {
  out.clear();
  for (const BoxFileSel& s : sel) {
    for (const BOX_FOLDER_RECORD& f : folders) {
      if (f.folder != s.folderId) continue;
      for (const BOX_FILE_RECORD& p : f.pieces) {
        if (p.fileId == s.fileId) {
          out.push_back(p);
          break;
        }
      }
    }
  }
  return static_cast<int>(sel.size());
}

TZ_UI_DelFile_Now::TZ_UI_DelFile_Now() : TZ_UI_ModalDialog("TZ_UI_DelFile_Now", 202, nullptr) {
  setWindowTitle(QStringLiteral("Message"));
  // CustomizeWindowHint with just the title hint leaves out the close button; OnDeleteReply closes
  // the notice once the last reply is in.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* text = new QLabel(Key("TZ_DELFILE_NOW"), this);
  text->setMinimumWidth(260);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
}

// ---- browser ---------------------------------------------------------------------------

TZ_UI_TranFileDlg::TZ_UI_TranFileDlg(QWidget* parent) : TZ_UI_ModalDialog("TZ_UI_TranFileDlg", 200, parent) {
  // Box replies and the failure message SendDelete posts to hwnd_ both arrive through this
  // handler.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  // The captions given here are placeholders; OnInitDialog replaces them with the language texts
  // by control id.
  auto* pathLabel = Add<QLabel>(this, 1196, "本地目录:");
  auto* path = new QLineEdit(this);
  SetControlId(path, 1151);
  path->setReadOnly(true);
  auto* pick = Add<QPushButton>(this, 1195, "...");
  auto* treeLabel = Add<QLabel>(this, 1193, "存储在Box的视频文件：");
  m_tree = new QTreeWidget(this);
  SetControlId(m_tree, 1191);
  m_tree->setHeaderHidden(true);
  m_tree->setMinimumSize(260, 280);
  auto* add = Add<QPushButton>(this, 1128, " 加入>>");
  auto* remove = Add<QPushButton>(this, 1129, "移除<<");
  auto* listLabel = Add<QLabel>(this, 1194, "回传文件：");
  m_list = new QListWidget(this);
  SetControlId(m_list, 1192);
  // Sorting means a row number says nothing about the position in m_vecDownloadSel, so the two are
  // tied together by serial instead.
  m_list->setSortingEnabled(true);
  m_list->setMinimumSize(240, 280);
  auto* all = Add<QCheckBox>(this, 1083, "Select All");
  auto* del = Add<QPushButton>(this, 1200, "Delete");
  auto* download = Add<QRadioButton>(this, 1237, "Download");
  auto* playback = Add<QRadioButton>(this, 1238, "Playback");
  for (QRadioButton* r : {download, playback}) {
    r->setEnabled(false);
    r->hide();
  }
  auto* logout = Add<QCheckBox>(this, 1236, "Auto logout when complete.");
  auto* autoDel = Add<QCheckBox>(this, 1239, "Auto delete the downloaded files when complete.");
  auto* ok = Add<QPushButton>(this, 1, "确定");
  ok->setDefault(true);
  auto* cancel = Add<QPushButton>(this, 2, "取消");

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(pathLabel);
  pathRow->addWidget(path, 1);
  pathRow->addWidget(pick);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(add);
  middle->addWidget(remove);
  middle->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(treeLabel, 0, 0);
  grid->addWidget(listLabel, 0, 2);
  grid->addWidget(m_tree, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_list, 1, 2);
  auto* treeButtons = new QHBoxLayout;
  treeButtons->addWidget(all);
  treeButtons->addStretch(1);
  treeButtons->addWidget(del);
  grid->addLayout(treeButtons, 2, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pathRow);
  layout->addLayout(grid, 1);
  layout->addWidget(logout);
  layout->addWidget(autoDel);
  layout->addLayout(buttons);

  // setCheckState emits itemChanged as well, so m_bQuiet keeps changes made by the code itself
  // from running OnTreeCheck again.
  QObject::connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (!m_bQuiet) OnTreeCheck(item);
  });
  RouteCommands(this, [this](int id) {
    switch (id) {
      case 1128: OnAdd(); return;
      case 1129: OnRemove(); return;
      case 1195: OnPickFolder(); return;
      case 1083: OnSelectAll(); return;
      case 1200: OnDelete(); return;
      case 1: OnOK(); return;
      case 2: done(IDCANCEL); return;
      default: return;
    }
  });
}

TZ_UI_TranFileDlg::~TZ_UI_TranFileDlg() { ClearSelections(); }

void TZ_UI_TranFileDlg::ClearSelections() {
  m_vecDownloadSel.clear();
  m_vecDeleteSel.clear();
}

// Runs at the start of every DoModal, so settings, texts and folder are read afresh each time the
// dialog is shown.
void TZ_UI_TranFileDlg::OnInitDialog() {
  const TZ_UI_Config& cfg = theApp.m_config;
  FindControlAs<QCheckBox>(this, 1236)->setChecked(cfg.m_AutoLogout != 0);
  FindControlAs<QCheckBox>(this, 1239)->setChecked(cfg.m_AutoDel != 0);
  RegisterReceiver(TZ_UI_Receiver::FileBrowser, this);
  // Texts.
  setWindowTitle(Key("IDS_GET_REC_FILE_CAPTION"));
  static const std::pair<int, const char*> kTexts[] = {
      {1196, "TZ_TRANFILE_LOCALPATH"}, {1193, "TZ_TRANFILE_BOXFILE_LIST"},
      {1128, "TZ_TRANFILE_ADD"}, {1129, "TZ_TRANFILE_REMOVE"},
      {1194, "TZ_TRANFILE_DOWNLOAD_FILE"}, {1083, "TZ_TRANFILE_SEL_ALL"},
      {1200, "TZ_TRANFILE_DEL_SEL"}, {1237, "TZ_S_TRANFILE_DOWNFILE"},
      {1238, "TZ_S_TRANFILE_LIVE_FILE"}, {1236, "IDS_DOWNLOAD_RECFILE_AUTO_LOGOUT"},
      {1239, "IDS_DOWNLOAD_RECFILE_AUTO_DELETE"}, {1, "TZ_TRANFILE_OK"}, {2, "TZ_TRANFILE_CANCEL"}};
  for (const auto& [id, key] : kTexts) {
    QWidget* w = FindControl(this, id);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Key(key));
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Key(key));
  }
  // The local folder: the stored one, else the program's "record" folder,
  // shown and kept as the host path it names.
  std::wstring stored;
  theApp.m_config.GetString(L"transmission file path ", L"TranPath", &stored, L"");
  if (stored.size() > 255) stored.resize(255);
  g_strTranPath = HostFolder(stored.empty() ? std::wstring(L".\\record\\") : stored);
  // Only the download mode is offered.
  theApp.m_config.m_download_playback = 0;
  m_nMode = 0;
  FindControlAs<QRadioButton>(this, 1237)->setChecked(true);
  FindControlAs<QLineEdit>(this, 1151)->setText(QString::fromStdWString(g_strTranPath));
  // OK stays disabled until OnAdd puts something in the list or OnPickFolder returns a folder.
  FindControl(this, 1)->setEnabled(false);
  RequestList();
}

// The target is set before the command goes out, so that the reply is already marked as meant for
// the browser. The answer comes later, as a file list or a list-empty message.
void TZ_UI_TranFileDlg::RequestList() {
  theApp.m_nFileListTarget = TZ_UI_ReplyTarget::kFilesBrowser;
  dl_cmd list;
  list.type = 0;
  Libraries().NetSndDLCmd(list);
}

// The receiver is cleared before the progress dialog runs, so the browser no longer takes messages
// during the transfer. Once a download was started the result is IDOK, whatever the progress
// dialog returns.
int TZ_UI_TranFileDlg::DoModal() {
  m_bStartDownload = false;
  OnInitDialog();
  const int r = TZ_UI_ModalDialog::DoModal();
  ClearReceiver(TZ_UI_Receiver::FileBrowser, this);
  ClearSelections();
  if (!m_bStartDownload) return r;
  if (theApp.m_dlgTranFilePro) theApp.m_dlgTranFilePro->DoModal();
  return IDOK;
}

LRESULT TZ_UI_TranFileDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case TZ_UI_MSG_DL_FILE_LIST: FillBoxFileTree(TakeFileList()); return 0;
    case TZ_UI_MSG_DL_LIST_EMPTY: OnListEmpty(wParam); return 0;
    // Success and failure are treated alike: either one moves on to the next file. Replies that
    // arrive while no deletion is running here are ignored.
    case TZ_UI_MSG_DL_DELETE_OK:
    case TZ_UI_MSG_DL_DELETE_FAILED:
      if (m_bDeleting) OnDeleteReply();
      return 0;
    default:
      return 0;
  }
}

void TZ_UI_TranFileDlg::FillBoxFileTree(std::unique_ptr<BOX_FOLDER_LIST> folders) {
  if (!folders) return;
  // The selections hold ids from the old list, which may not fit the new one.
  ClearSelections();  // the download list's texts stay until the next Add
  // Creating the roots and setting their check state would otherwise emit itemChanged for
  // half-built items.
  const QSignalBlocker quiet(m_tree);
  m_tree->clear();
  m_boxFolders = std::move(folders);
  for (const BOX_FOLDER_RECORD& f : *m_boxFolders) {
    auto* root = new QTreeWidgetItem(m_tree);
    root->setText(0, QString::fromStdWString(AnsiToWide(ReadField(f.name, sizeof f.name))));
    root->setData(0, kRoleId, f.folder);
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    for (const BOX_FILE_RECORD& p : f.pieces) {
      const QString name = QString::fromStdWString(BoxPieceName(p));
      auto* child = new QTreeWidgetItem;
      child->setText(0, name);
      child->setData(0, kRoleId, p.fileId);
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Unchecked);
      // Equal names go after the ones already there. With "a" and "c" present, "B" passes "a",
      // stops at "c" and is inserted at 1.
      int at = 0;  // sorted by name among its siblings
      while (at < root->childCount() && root->child(at)->text(0).compare(name, Qt::CaseInsensitive) <= 0) ++at;
      root->insertChild(at, child);
    }
    root->setExpanded(true);
  }
}

// The value picks the message: 1 reports a missing USB device, 2 stays silent, and anything else
// reports that loading failed.
void TZ_UI_TranFileDlg::OnListEmpty(WPARAM value) {
  {
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
  }
  m_boxFolders.reset();
  ClearSelections();
  // The main window's words for the box's answer.
  if (value == 1) Info(this, "IDS_TIP_NO_USB");
  else if (value != 2) Info(this, "IDS_LOAD_RECORDED_FILE_FAIL");
}

// A folder passes its state down to its pieces, while an unchecked piece also unchecks its folder.
// Checking the last open piece does not check the folder. Any manual change clears Select All,
// since it may no longer hold.
void TZ_UI_TranFileDlg::OnTreeCheck(QTreeWidgetItem* item) {
  m_bQuiet = true;
  FindControlAs<QCheckBox>(this, 1083)->setChecked(false);
  m_tree->setCurrentItem(item);
  if (item->childCount() > 0) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) item->child(i)->setCheckState(0, item->checkState(0));
  } else if (item->checkState(0) == Qt::Unchecked && item->parent()) {
    item->parent()->setCheckState(0, Qt::Unchecked);
  }
  m_bQuiet = false;
}

void TZ_UI_TranFileDlg::OnSelectAll() {
  const Qt::CheckState state =
      FindControlAs<QCheckBox>(this, 1083)->isChecked() ? Qt::Checked : Qt::Unchecked;
  m_bQuiet = true;
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = m_tree->topLevelItem(r);
    if (root->childCount() == 0) break;
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setCheckState(0, state);
    root->setCheckState(0, state);
  }
  m_bQuiet = false;
}

// Rebuilds the download list from the checks in the tree instead of adding to it, so entries from
// an earlier Add disappear unless their pieces are still checked.
void TZ_UI_TranFileDlg::OnAdd() {
  m_list->clear();
  m_vecDownloadSel.clear();
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = m_tree->topLevelItem(r);
    for (int i = 0; i < root->childCount(); ++i) {
      QTreeWidgetItem* piece = root->child(i);
      if (piece->checkState(0) != Qt::Checked) continue;
      if (EntryBeginningWith(m_list, piece->text(0))) continue;
      auto* entry = new QListWidgetItem(piece->text(0));
      // The entry and its selection get the same serial. The counter is not reset here, so a
      // rebuilt list does not reuse the numbers of the previous one.
      entry->setData(kRoleId, m_nSelSerial);
      m_list->addItem(entry);
      m_vecDownloadSel.push_back({ItemId(root), ItemId(piece), m_nSelSerial});
      ++m_nSelSerial;
    }
  }
  if (m_list->count() > 0) {
    FindControl(this, 1)->setEnabled(true);
    m_list->setCurrentRow(m_list->count() - 1);
  }
}

void TZ_UI_TranFileDlg::OnRemove() {
  QListWidgetItem* entry = m_list->currentItem();
  if (!entry || !entry->isSelected()) return;
  const int serial = entry->data(kRoleId).toInt();
  auto it = std::find_if(m_vecDownloadSel.begin(), m_vecDownloadSel.end(),
                         [serial](const BoxFileSel& s) { return s.serial == serial; });
  // Entries left over from before the tree was refilled have no selection any more and stay in
  // place.
  if (it == m_vecDownloadSel.end()) return;
  m_vecDownloadSel.erase(it);
  const int row = m_list->row(entry);
  // takeItem hands ownership to the caller, so the entry has to be deleted here. The row is read
  // beforehand because the entry has none once it is taken out.
  delete m_list->takeItem(row);
  if (m_list->count() == 0) {
    FindControl(this, 1)->setEnabled(false);
    return;
  }
  // Keeps the cursor in place so that repeated removals work. Removing row 2 of three leaves two
  // entries, and min(2, 1) selects row 1.
  m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

// Delete acts like the remove button. The key still goes on to the base class, which keeps its own
// key handling working.
void TZ_UI_TranFileDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete) OnRemove();
  TZ_UI_ModalDialog::keyPressEvent(e);
}

void TZ_UI_TranFileDlg::OnPickFolder() {
  if (auto path = CurrentPrompter().PickFolder(this, L"Select Path", g_strTranPath)) {
    FindControl(this, 1)->setEnabled(true);
    g_strTranPath = HostFolder(*path);
    FindControlAs<QLineEdit>(this, 1151)->setText(QString::fromStdWString(g_strTranPath));
  }
  // The check also runs when the picker was cancelled, and then tests the folder already set. With
  // the error code, a failing lookup counts as "not a directory" instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(ResolvePath(g_strTranPath), ec))
    ShowMessage(this, L"Error Path", L"", MB_OK, "Error Path");
}

// The folder is stored even when no download follows, whereas the two check boxes are saved only
// with a selection present. If no records result, the dialog stays open.
void TZ_UI_TranFileDlg::OnOK() {
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.WriteString(L"transmission file path ", L"TranPath", g_strTranPath);
  if (!m_vecDownloadSel.empty()) {
    cfg.m_AutoLogout = FindControlAs<QCheckBox>(this, 1236)->isChecked() ? 1 : 0;
    cfg.m_AutoDel = FindControlAs<QCheckBox>(this, 1239)->isChecked() ? 1 : 0;
    cfg.Save();
  }
  cfg.WriteInt(L"Save", L"download_playback", m_nMode);
  // Nothing chosen, or nothing of it left in the box's list: no download.
  if (!m_boxFolders || BuildTransferList(*m_boxFolders, m_vecDownloadSel, g_vecDownloadFiles) == 0 ||
      g_vecDownloadFiles.empty()) {
    g_vecDownloadFiles.clear();
    Info(this, "TZ_TRANFILE_NO_SEL_DOWNLOAD_FILE");
    return;
  }
  // DoModal reads this flag after the dialog has closed and only then starts the progress dialog.
  m_bStartDownload = true;
  done(IDOK);
}

// Gathers the checked pieces and asks about those that also stand in the download list. Answering
// No unchecks the piece and leaves it out; answering Yes takes it off the download list first.
// Returns false when nothing is left to delete.
bool TZ_UI_TranFileDlg::CollectDeleteSelection() {
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = m_tree->topLevelItem(r);
    if (root->childCount() == 0) break;
    for (int i = 0; i < root->childCount(); ++i) {
      QTreeWidgetItem* piece = root->child(i);
      if (piece->checkState(0) != Qt::Checked) continue;
      if (QListWidgetItem* entry = EntryBeginningWith(m_list, piece->text(0))) {
        const std::wstring question = LangText("TZ_TRANFILE_FILE_WANT_DEL") + piece->text(0).toStdWString() +
                                      LangText("TZ_TRANFILE_INDOWNLOAD_LIST");
        if (ShowMessage(this, question, L"Message", MB_YESNO | MB_ICONQUESTION | MB_SESSION, "TZ_TRANFILE_FILE_WANT_DEL") !=
            IDYES) {
          // Without the quiet flag, unchecking the folder would run OnTreeCheck and uncheck its
          // other pieces too.
          m_bQuiet = true;
          piece->setCheckState(0, Qt::Unchecked);
          root->setCheckState(0, Qt::Unchecked);
          m_bQuiet = false;
          continue;
        }
        // OnRemove works on the current entry, so this one has to be made current first.
        m_list->setCurrentItem(entry);
        OnRemove();
      }
      // The serial merely fills the field here; delete selections are looked up by folder and file
      // id.
      m_vecDeleteSel.push_back({ItemId(root), ItemId(piece), m_nSelSerial});
    }
  }
  return !m_vecDeleteSel.empty();
}

void TZ_UI_TranFileDlg::OnDelete() {
  if (m_bDeleting) return;
  g_vecDeleteFiles.clear();
  m_vecDeleteSel.clear();
  g_nDeleteIndex = 0;
  // The order matters: m_boxFolders is tested before it is dereferenced, and the comma operator
  // fills g_vecDeleteFiles before its emptiness is tested.
  if (!CollectDeleteSelection() || !m_boxFolders ||
      (BuildTransferList(*m_boxFolders, m_vecDeleteSel, g_vecDeleteFiles), g_vecDeleteFiles.empty())) {
    g_vecDeleteFiles.clear();
    m_vecDeleteSel.clear();
    Info(this, "TZ_TRANFILE_NO_SELFILE_WANT_DEL");
    return;
  }
  if (ShowMessage(this, LangText("TZ_TRANFILE_SURE_TO_DEL"), L"Message", MB_YESNO | MB_ICONQUESTION | MB_SESSION,
                  "TZ_TRANFILE_SURE_TO_DEL") != IDYES) {
    g_vecDeleteFiles.clear();
    m_vecDeleteSel.clear();
    return;
  }
  // Set before the first command goes out, because WindowProc drops delete replies while it is
  // false.
  m_bDeleting = true;
  FindControl(this, 1200)->setEnabled(false);
  SendDelete();
  // Closing the notice early leaves the deletions running.
  if (m_bDeleting) m_dlgDeleting.DoModal();
}

// Needs g_nDeleteIndex to be below the size of g_vecDeleteFiles; OnDelete and OnDeleteReply check
// this before calling. A failed send is posted rather than handled on the spot, so it takes the
// same path as a box reply and a row of failures does not nest calls.
void TZ_UI_TranFileDlg::SendDelete() {
  dl_cmd del;
  del.type = 4;
  del.file = g_vecDeleteFiles[g_nDeleteIndex];
  // A command that cannot go out counts as a failed deletion.
  if (!Libraries().NetSndDLCmd(del)) PostMessage(hwnd_, TZ_UI_MSG_DL_DELETE_FAILED, 0, 0);
}

// Counts the reply, then sends the next file or ends the run. With three files, the first two
// replies move the index to 1 and 2 and send again; the third makes it 3, which equals the size
// and ends the run.
void TZ_UI_TranFileDlg::OnDeleteReply() {
  ++g_nDeleteIndex;
  if (g_nDeleteIndex < g_vecDeleteFiles.size()) {
    SendDelete();
    return;
  }
  m_bDeleting = false;
  // The user may have closed the notice already, so it is ended only while visible.
  if (m_dlgDeleting.isVisible()) m_dlgDeleting.done(0);
  // Fetches the list again so that the tree shows what the box still holds, including files whose
  // deletion failed.
  RequestList();
  FindControl(this, 1200)->setEnabled(true);
}
