/*
 * A frameless tool window that lists either the mp4 files of the record folder plus files the user
 * added, or, while the main window is in box file mode, the files on the box. Button ids arrive
 * through OnCommand, and an event filter on the list lets the window decide what Enter and the
 * wheel do. m_addedFiles outlives the rows, and ScanRecordFolder merges it back in after each
 * local scan. A rename spans two calls: OnRename opens an edit over the row, and a message to
 * WindowProc later leads to EndRename.
 */
#include "core/play_list.h"

#include <fcntl.h>
#include <stdio.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "controls/image_button.h"
#include "controls/name_edits.h"
#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/main_record.h"
#include "core/main_window.h"
#include "core/ui_state.h"
#include "net/link_state.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"
#include "platform/ui/prompter.h"
#include "platform/ui/shape.h"

namespace {

constexpr int kListId = 1272;
constexpr int kPageUp = 1128, kPageDown = 1129, kAdd = 1200, kDelete = 1273, kRename = 1277;

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

// The text after the last separator of a path.
std::wstring FileNameOf(const std::wstring& path) {
  // Both separators count, so "C:\rec\a.mp4" and "/rec/a.mp4" both give "a.mp4". A path that ends
  // in a separator gives an empty name.
  const std::size_t at = path.find_last_of(L"/\\");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  // The length is tested first because the subtraction would wrap around for an s shorter than
  // tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::filesystem::path HostPath(const std::wstring& path) { return PathFromWide(path); }

// Moves a file to a new name in its folder without ever replacing a file
// that has that name; false when it did not move.
bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel checks for the target and renames in one step, so no other program can create the
  // name in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any other error is final, such as EEXIST for a name that is taken. In the fallback the new
  // link is made before the old name goes, so the file has a name throughout.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: a hard link cannot replace.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

CPlayList::CPlayList() {
  setObjectName(QStringLiteral("CPlayList"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAcceptDrops(true);
  m_list = new Play_list<File_Info>(this, kListId);
  m_list->SetHost(this);
  m_list->installEventFilter(this);
  m_btnPageUp = new TZ_UI_ImageButton(this, kPageUp);
  m_btnPageDown = new TZ_UI_ImageButton(this, kPageDown);
  m_btnAdd = new TZ_UI_ImageButton(this, kAdd);
  m_btnDelete = new TZ_UI_ImageButton(this, kDelete);
  m_btnRename = new TZ_UI_ImageButton(this, kRename);
  m_pRenameEdit = new TZ_UI_RenameEdit(this, 0);
  // hwnd_ must be set before OnInitDialog, which hands it to the rename edit.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) { OnCommand(id); });
  OnInitDialog();
}

// The registered handler captures this, so it has to be withdrawn when the window goes.
CPlayList::~CPlayList() { UnregisterWindow(hwnd_); }

TZ_UI_RavavPlayDlg* CPlayList::Main() { return dynamic_cast<TZ_UI_RavavPlayDlg*>(theApp.m_pMainWnd); }

BOOL CPlayList::OnInitDialog() {
  // The window takes the background picture's size; without it, the size
  // the layout below was drawn for.
  m_bkg = ReadImageFile(ResolvePath(L".\\skins\\playlistbkg.png"));
  resize(m_bkg.isNull() ? QSize(158, 448) : m_bkg.size());
  // At 158 by 448 the list is 152 wide and 359 high. It ends at y 395 and leaves 53 pixels for the
  // buttons below.
  m_list->setGeometry(3, 36, width() - 6, height() - 89);

  struct Face {
    TZ_UI_ImageButton* button;
    const char* image;
    QRect place;
  };
  // The places are fixed pixels for a window of 158 by 448. They do not move when the background
  // picture has another size.
  const Face faces[] = {
      {m_btnPageUp, ".\\skins\\up.bmp", {9, 414, 24, 24}},
      {m_btnPageDown, ".\\skins\\down.bmp", {34, 414, 24, 24}},
      {m_btnAdd, ".\\skins\\addfile.bmp", {105, 419, 19, 17}},
      {m_btnDelete, ".\\skins\\delfile.bmp", {130, 419, 19, 17}},
      {m_btnRename, ".\\skins\\rename.bmp", {82, 417, 20, 20}},
  };
  for (const Face& f : faces) {
    f.button->SetStrip(QImage());
    f.button->LoadStrip(f.image);  // a missing picture leaves the button bare
    f.button->setGeometry(f.place);
  }

  m_pRenameEdit->hide();
  m_pRenameEdit->setGeometry(QRect());
  m_pRenameEdit->m_hNotifyWnd = hwnd_;
  SetTexts();
  m_list->m_pRedrawWnd = m_pRenameEdit;
  return TRUE;
}

void CPlayList::SetTexts() {
  // Setting a tip again replaces the one before.
  const std::pair<TZ_UI_ImageButton*, const char*> tips[] = {
      {m_btnPageUp, "IDS_TIPS_LastPage"}, {m_btnPageDown, "IDS_TIPS_NextPage"}, {m_btnAdd, "IDS_TIPS_AddFile"},
      {m_btnDelete, "IDS_TIPS_DelFile"},  {m_btnRename, "IDS_TIPS_Rename"},
  };
  for (const auto& [button, key] : tips) button->setToolTip(Text(key));
}

int CPlayList::Msg(const char* key, UINT type) { return ShowMessage(this, LangText(key), L"Message", type, key); }

// ---- what the list reaches ------------------------------------------------------

bool CPlayList::BoxFileMode() {
  TZ_UI_RavavPlayDlg* m = Main();
  // Without a main window the list counts as local.
  return m && m->m_bBoxFileMode;
}

void CPlayList::SelectBoxFile(int row) {
  if (auto* m = Main()) m->SelectBoxFileAt(row);
}

void CPlayList::PlayBoxFiles() {
  if (auto* m = Main()) SendMessage(m->hwnd(), TZ_UI_MSG_PLAY_BOX_FILES, 0, 0);
}

bool CPlayList::PlayLocalFile(const std::wstring& path) {
  TZ_UI_RavavPlayDlg* m = Main();
  return m && m->PlayLocalFile(path) != 0;
}

bool CPlayList::NetIdle() { return Libraries().NetGetNetStat() == NET_STAT_IDLE; }

void CPlayList::SetUIState(int state) { theApp.m_nUIState = state; }

void CPlayList::UpdateControls(int flags) {
  if (auto* m = Main()) m->UpdateControls(flags);
}

void CPlayList::PlaySelectedItem() { m_list->PlaySelected(); }

// ---- the local list --------------------------------------------------------------

void CPlayList::ScanRecordFolder() {
  // In box mode the rows stand for the box's files, and the reset below would wipe them.
  if (BoxFileMode()) return;
  m_list->ResetContent();
  const std::filesystem::path folder = ResolvePath(theApp.m_config.m_RecordPath);
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  // With the error_code overloads a missing or unreadable folder gives an empty scan instead of an
  // exception. A failed is_regular_file does not end the loop, since increment sets ec anew before
  // the next test.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::wstring name = WideFromPath(it->path().filename());
    // *.MP4 matches without regard to case.
    if (name.size() < 4 || QString::fromStdWString(name.substr(name.size() - 4)).compare(
                               QStringLiteral(".mp4"), Qt::CaseInsensitive) != 0)
      continue;
    found.push_back(it->path());
  }
  // In name order, as the PC's own file system lists a folder.
  std::sort(found.begin(), found.end());
  for (const auto& p : found) m_list->AddPlayListFile(WideFromPath(p.filename()), WideFromPath(p));
  // Files the user added from elsewhere stay for the run, while they are
  // there (a path the folder listed already is not listed twice).
  std::erase_if(m_addedFiles, [](const auto& f) {
    // A path that cannot be checked counts as gone, and its entry is dropped without an exception.
    std::error_code missing;
    return !std::filesystem::is_regular_file(HostPath(f.second), missing);
  });
  for (const auto& [name, path] : m_addedFiles) m_list->AddPlayListFile(name, path);
}

void CPlayList::AddLocalFile(const std::wstring& name, const std::wstring& path) {
  // Paths are compared as text, so the same file reached by two spellings makes two entries.
  if (std::find_if(m_addedFiles.begin(), m_addedFiles.end(), [&](const auto& f) { return f.second == path; }) ==
      m_addedFiles.end())
    m_addedFiles.emplace_back(name, path);
  // The box's pieces are listed meanwhile: the file comes with the local list.
  if (!BoxFileMode()) m_list->AddPlayListFile(name, path);
}

void CPlayList::AddMp4File(const std::wstring& name, const std::wstring& path) {
  if (EndsWith(name, L"mp4")) AddLocalFile(name, path);
}

void CPlayList::OnAddFile() {
  // Every chosen file, in the dialog's order.
  for (const std::wstring& path :
       CurrentPrompter().OpenFiles(this, L"", HostFolder(RecordFolder()), L"mp4 (*.mp4)"))
    AddLocalFile(FileNameOf(path), path);
}

void CPlayList::OnDropFiles(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    const std::wstring name = FileNameOf(path);
    // Other files are passed over without a message, so a mixed drop still adds what fits.
    if (EndsWith(name, L"mp4")) AddLocalFile(name, path);
  }
}

void CPlayList::dragEnterEvent(QDragEnterEvent* e) {
  // The pointer shows a possible drop for any URL; whether there are usable paths is settled in
  // dropEvent.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CPlayList::dropEvent(QDropEvent* e) {
  const std::vector<std::wstring> paths = DroppedFiles(e->mimeData());
  if (paths.empty()) return;
  OnDropFiles(paths);
  e->acceptProposedAction();
}

// ---- delete ------------------------------------------------------------------------

void CPlayList::OnDeleteFile() {
  TZ_UI_RavavPlayDlg* m = Main();
  if (m && m->m_bBoxFileMode) {
    // In box mode the row is also the index into m_boxFiles, which is why it can be compared with
    // m_nCurBoxFile.
    const int sel = m_list->GetCurSel();
    if (sel < 0) {
      Msg("IDS_SEL_DEL_RECORDED_FILE_WARN", MB_OK);
      return;
    }
    if (sel == m->m_nCurBoxFile) {
      Msg("IDS_NOT_ALLOWED_DEL_RECORDED_FILE", MB_OK);
      return;
    }
    if (sel >= static_cast<int>(m->m_boxFiles.size())) return;
    // A recording on the box is gone for good: asked first, naming the box.
    if (Msg("TZ_S_DEL_BOX_RECORDING", MB_YESNO | MB_ICONWARNING | MB_SESSION) != IDYES) return;
    // An index does not survive a removal in front of it: with row 2 deleted, the current file at
    // 5 would sit at 4. Its name is noted before the command goes out.
    if (m->m_nCurBoxFile >= 0 && m->m_nCurBoxFile < static_cast<int>(m->m_boxFiles.size()))
      m->m_strBoxFile = ReadField(m->m_boxFiles[static_cast<std::size_t>(m->m_nCurBoxFile)].name,
                                  sizeof m->m_boxFiles[0].name);
    dl_cmd cmd;
    cmd.type = 4;
    cmd.file = m->m_boxFiles[static_cast<std::size_t>(sel)];
    // The row stays for now: this only sends the command and does not touch the list.
    Libraries().NetSndDLCmd(cmd);
    return;
  }
  // A local file is handled by item id from here on, so the path and the removed row belong
  // together even if rows shift while the question is open.
  const int id = m_list->GetCurSelId(1);
  if (id == -1) return;
  if (Msg("TZ_S_ADD7", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  std::wstring path;
  m_list->GetItemPath(id, path);
  if (path.empty()) return;
  std::error_code ec;
  // remove returns false without an error when the file was already gone, so both results are
  // tested. In either case the row stays and the user is told.
  if (!std::filesystem::remove(HostPath(path), ec) || ec) {
    Msg("TZ_S_ADD8", MB_OK | MB_ICONINFORMATION);
    return;
  }
  std::erase_if(m_addedFiles, [&](const auto& f) { return f.second == path; });
  m_list->DeleteItemById(id);
  update();
}

// ---- rename ------------------------------------------------------------------------

void CPlayList::OnRename() {
  const int row = m_list->GetCurSel();
  if (row < 0) return;
  m_nRenameId = m_list->GetCurSelId(1);
  const QRect item = m_list->visualItemRect(m_list->item(row));
  std::wstring name;
  m_list->GetItemName(m_nRenameId, name);
  m_pRenameEdit->setText(QString::fromStdWString(name));
  // The item's rectangle is relative to the list, which OnInitDialog puts at (3, 36) in this
  // window. A row at top 20 therefore puts the edit at 56. Both places must change together.
  m_pRenameEdit->setGeometry(item.left() + 3, item.top() + 36, item.width(), item.height());
  m_pRenameEdit->show();
  m_pRenameEdit->raise();
  m_pRenameEdit->setFocus();
  m_pRenameEdit->update();
  // Set last: when no rename was open before, an end message that arrives while the edit is being
  // set up is ignored by EndRename.
  m_bRenaming = 1;
}

void CPlayList::EndRename() {
  if (m_bRenaming != 1) return;  // the second end of a pair
  const std::wstring typed = m_pRenameEdit->text().toStdWString();
  // The item under rename, not the selection: a click on another row ends
  // the rename too.
  std::wstring old;
  if (m_nRenameId != -1) m_list->GetItemName(m_nRenameId, old);
  // An unchanged or empty name, or an item that is not known, ends the rename quietly and leaves
  // the file alone.
  if (typed == old || typed.empty() || m_nRenameId == -1) {
    EndRenameNow();
    return;
  }
  std::wstring name = typed;
  if (!EndsWith(name, L".mp4")) name += L".mp4";
  std::wstring oldPath;
  m_list->GetItemPath(m_nRenameId, oldPath);
  const std::size_t sep = oldPath.find_last_of(L"/\\");
  // The separator is kept: typing "b" for "/rec/a.mp4" gives "/rec/" plus "b.mp4".
  const std::wstring newPath = (sep == std::wstring::npos ? std::wstring() : oldPath.substr(0, sep + 1)) + name;
  // The name stays in the file's folder and never replaces another file.
  if (NameProblem(name) == FileNameProblem::TooLong) {
    // The rename is closed before the message opens, so an end message that arrives while the box
    // is up finds nothing left to do.
    EndRenameNow();
    Msg("TZ_S_FILE_NAME_TOO_LONG", MB_OK);
    return;
  }
  // The order matters: the move is tried last, so a refused name never touches the disk.
  if (oldPath.empty() || !IsSafeDownloadName(name) || !MoveWithoutReplacing(HostPath(oldPath), HostPath(newPath))) {
    EndRenameNow();
    Msg("TZ_S_ADD9", MB_OK);
    return;
  }
  // The file has its new name now, and every record of it must follow. A stale path in
  // m_addedFiles would be dropped at the next scan as a missing file.
  for (auto& f : m_addedFiles)
    if (f.second == oldPath) f = {name, newPath};
  m_list->SetItemName(m_nRenameId, name);
  // Deleting and renaming take the path from the item, so the old one would make the next such
  // action fail.
  if (auto it = m_list->m_mapItems.find(m_nRenameId); it != m_list->m_mapItems.end()) it->second.path = newPath;
  // Only the id is known here, and the row may have changed since OnRename, so the row is searched
  // by its item data.
  for (int r = 0; r < m_list->GetCount(); ++r)
    if (m_list->GetItemData(r) == m_nRenameId) m_list->item(r)->setText(QString::fromStdWString(name));
  EndRenameNow();
}

void CPlayList::EndRenameNow() {
  // Cleared before hide(), which takes the focus from the edit: an end message set off by that
  // must find no rename under way.
  m_bRenaming = 0;
  m_nRenameId = -1;
  m_pRenameEdit->hide();
  m_pRenameEdit->clear();
  m_list->viewport()->update();
}

// ---- window ------------------------------------------------------------------------

void CPlayList::OnCommand(int id) {
  switch (id) {
    case kPageUp:
    case kPageDown:
      m_list->verticalScrollBar()->triggerAction(id == kPageUp ? QAbstractSlider::SliderPageStepSub
                                                               : QAbstractSlider::SliderPageStepAdd);
      update();
      return;
    case kAdd: OnAddFile(); return;
    case kDelete: OnDeleteFile(); return;
    case kRename: OnRename(); return;
    default: return;
  }
}

LRESULT CPlayList::WindowProc(UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case TZ_UI_MSG_RENAMEEDIT_END: EndRename(); return 0;
    default: return 0;
  }
}

void CPlayList::SetBoxModeButtons(bool boxMode) {
  m_btnAdd->setEnabled(!boxMode);
  // Delete stays on in both modes because OnDeleteFile has a branch for each; adding and renaming
  // deal with local files.
  m_btnDelete->setEnabled(true);
  m_btnRename->setEnabled(!boxMode);
}

void CPlayList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (m_bkg.isNull()) p.fillRect(rect(), QColor(0x20, 0x24, 0x2A));
  else p.drawImage(QPoint(0, 0), m_bkg);
}

void CPlayList::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The outline depends on the size, so the region is built anew at each resize; an old one would
  // clip a larger window.
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
  SetWindowRgn(this, QRegion(path.toFillPolygon().toPolygon()));
}

void CPlayList::mousePressEvent(QMouseEvent* e) {
  QDialog::mousePressEvent(e);
  // Dragged by any point of it.
  if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

void CPlayList::wheelEvent(QWheelEvent* e) {
  // The wheel sets the volume here and does not scroll. The list's wheel events come this way too,
  // through eventFilter.
  if (auto* m = Main(); m && e->angleDelta().y() != 0) m->WheelVolume(e->angleDelta().y() > 0 ? 100 : -100);
  e->accept();
}

void CPlayList::keyPressEvent(QKeyEvent* e) {
  // Enter never closes the window; Escape neither.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // During a rename Enter is swallowed, so it cannot start a file while its name is being
    // edited.
    if (!m_bRenaming) PlaySelectedItem();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool CPlayList::eventFilter(QObject* watched, QEvent* e) {
  // The list's own Enter would play a local file in either mode: the window
  // decides first, as it does for its other keys.
  if (watched == m_list && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (!m_bRenaming) PlaySelectedItem();
      // Returning true keeps the key from the list, also when nothing was played because a rename
      // is open.
      return true;
    }
  }
  if (watched == m_list && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    // The list would scroll as well if the event went on to it.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}
