/*
 * Keeps a list of snapshot files, previews the selected one and renames files on disk. Each list
 * row carries its folder and file name as bytes, and both the preview and the rename build their
 * path from those, not from the text on screen. AddSnapshot appends a row, selects it and shows
 * the dialog; a change of selection then refills the name field, the preview and the extension
 * label, which OnRename reads back. Closing hides the window, so the rows stay for the next
 * snapshot. Clearing the list leaves the files on disk.
 */
#include "dialogs/snap_dialog.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "controls/picture_ex.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "dialogs/dialogs_base.h"
#include "core/box_download.h"
#include "core/box_files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

QString Key(const char* key) { return QString::fromStdWString(LangText(key)); }

// The folder a listed snapshot was taken into (it stays there when the
// snapshot folder setting changes later), and its file's name. Both are
// kept as the bytes the host names them by: a QString would turn a byte
// that is not UTF-8 into another character, and name no file.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// Must stay the exact counterpart of PathOfData: a name written by one and read by the other has
// to come back with the same bytes, or the file is not found.
QVariant PathData(const std::wstring& text) { return QByteArray::fromStdString(WideToUtf8KeepingBytes(text)); }
std::wstring PathOfData(const QVariant& data) { return Utf8ToWideKeepingBytes(data.toByteArray().toStdString()); }

// A row whose folder is empty falls back to the folder now set for snapshots.
std::wstring FolderOf(const QListWidgetItem* item) {
  const std::wstring folder = PathOfData(item->data(kFolderRole));
  return folder.empty() ? TZ_UI_SnapDialog::SnapFolder() : folder;
}
std::wstring NameOf(const QListWidgetItem* item) { return PathOfData(item->data(kNameRole)); }

// The new item belongs to no list yet; the caller passes it to addItem, which takes ownership. Its
// visible text is for reading, while file access goes through the two roles.
QListWidgetItem* SnapshotItem(const std::wstring& folder, const std::wstring& name) {
  auto* item = new QListWidgetItem(QString::fromStdWString(name));
  item->setData(kFolderRole, PathData(folder));
  item->setData(kNameRole, PathData(name));
  return item;
}

// Check boxes and push buttons both match the first cast. An id with no control, or with a control
// of another type, is passed over without an error.
void SetKeyText(QWidget* dlg, int id, const char* key) {
  QWidget* w = FindControl(dlg, id);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Key(key));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Key(key));
}

// Moves a file without ever replacing one: 0 or the system's error.
int MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel checks for the target and moves the file in one step, so a file that appears at the
  // last moment gives EEXIST instead of being overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL is what a file system without the flag reports, ENOSYS a kernel without the call; these
  // two go on to the link method, and other errors go straight back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // After the link both names lead to the same file, and dropping the old one completes the move.
  // If that fails, the new name is taken away again, so the file is left under its old name.
  if (::unlink(from.c_str()) != 0) {
    // Saved first, because the next unlink may overwrite errno.
    const int e = errno;
    ::unlink(to.c_str());
    return e;
  }
  return 0;
}

}  // namespace

// The control ids matter beyond this constructor: SetTexts finds controls by them, and the command
// handler tells Rename (1108), Clear (1111) and Close (2) apart by them. The texts given here are
// placeholders until SetTexts runs at the end.
TZ_UI_SnapDialog::TZ_UI_SnapDialog() : TZ_UI_SnapBrowserFace("TZ_UI_SnapDialog", 168, nullptr) {
  // A tool window: no task-bar button of its own.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Picture Capture"));
  auto* listLabel = new QLabel(QString::fromUtf8("截图列表"), this);
  SetControlId(listLabel, 1105);
  m_list = new QListWidget(this);
  SetControlId(m_list, 1104);
  m_list->setMinimumWidth(180);
  m_preview = new TZ_UI_CPictureBrowser(this, 1110);
  SetControlId(m_preview, 1110);
  m_preview->setMinimumSize(320, 240);
  m_check = new QCheckBox(QString::fromUtf8("修改文件名"), this);
  SetControlId(m_check, 1083);
  auto* nameLabel = new QLabel(QString::fromUtf8("新文件名"), this);
  SetControlId(nameLabel, 1109);
  m_name = new QLineEdit(this);
  SetControlId(m_name, 1107);
  m_ext = new QLabel(this);
  SetControlId(m_ext, 1190);
  auto* rename = new QPushButton(QString::fromUtf8("更改"), this);
  SetControlId(rename, 1108);
  auto* clear = new QPushButton(QString::fromUtf8("清除列表"), this);
  SetControlId(clear, 1111);
  auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
  SetControlId(close, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(listLabel);
  left->addWidget(m_list, 1);
  left->addWidget(clear);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(m_name, 1);
  nameRow->addWidget(m_ext);
  nameRow->addWidget(rename);
  auto* right = new QVBoxLayout;
  right->addWidget(m_preview, 1);
  right->addWidget(m_check);
  right->addLayout(nameRow);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // The name field and Rename follow the check box.
  auto follow = [this, rename] {
    m_name->setEnabled(m_check->isChecked());
    rename->setEnabled(m_check->isChecked());
  };
  QObject::connect(m_check, &QCheckBox::toggled, this, follow);
  // The toggled signal comes only with a change, so the starting state, unchecked with both
  // controls disabled, has to be applied by hand.
  follow();
  QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelChange(); });
  RouteCommands(this, [this](int id) {
    if (id == 1108) OnRename();
    else if (id == 1111) OnClearList();
    else if (id == 2) reject();
  });

  const int format = theApp.m_config.m_snapformat;
  if (format == 1) m_ext->setText(QStringLiteral(".jpg"));
  else if (format == 0) m_ext->setText(QStringLiteral(".bmp"));
  SetTexts();
}

void TZ_UI_SnapDialog::SetTexts() {
  setWindowTitle(Key("TZ_S_SNAP_CAPTION"));
  SetKeyText(this, 1105, "TZ_S_SNAP_FILES");
  SetKeyText(this, 1083, "TZ_S_SNAP_MODIFY_FILE_NAME");
  SetKeyText(this, 1109, "TZ_S_SNAP_NEW_FILE_NAME");
  SetKeyText(this, 1108, "TZ_S_SNAP_MODIFY");
  SetKeyText(this, 1111, "TZ_S_SNAP_CLEAR_LIST");
  SetKeyText(this, 2, "TZ_S_SNAP_CLOSE");
}

// Callers join a file name straight onto the result, so it has to end with a separator. An empty
// setting means the snap folder under the current directory.
std::wstring TZ_UI_SnapDialog::SnapFolder() {
  const std::wstring& set = theApp.m_config.m_SnapPath;
  return AppendBackslash(set.empty() ? std::wstring(L".\\snap\\") : set);
}

// The name includes its extension. The folder is fixed in the row at this moment, so a later
// change of the setting does not affect it.
void TZ_UI_SnapDialog::AddSnapshot(const std::wstring& name) {
  m_list->addItem(SnapshotItem(SnapFolder(), name));
  m_list->setCurrentRow(m_list->count() - 1);
  // Called directly so that the name and preview are filled whether or not the list signalled a
  // change.
  OnSelChange();
  show();
}

void TZ_UI_SnapDialog::showEvent(QShowEvent* e) {
  // The format setting is read again at each showing: 0 gives .bmp and other values .jpg.
  // Selecting a row later replaces this with that row's own ending.
  m_ext->setText(theApp.m_config.m_snapformat == 0 ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
  TZ_UI_ModalDialog::showEvent(e);
}

// Hiding instead of ending the dialog keeps the rows and the preview until AddSnapshot shows it
// again.
void TZ_UI_SnapDialog::reject() { hide(); }

void TZ_UI_SnapDialog::OnSelChange() {
  QListWidgetItem* item = m_list->currentItem();
  // A row can be current without being selected, so both are tested. With nothing selected the
  // name is emptied, but the last picture stays.
  if (!item || !item->isSelected()) {
    m_name->clear();
    return;
  }
  const QString entry = item->text();
  // Cuts the dot and a three-letter extension: "shot.jpg" has 8 characters, so the first 4,
  // "shot", remain. The lower bound of 0 covers entries shorter than 4 characters.
  m_name->setText(entry.left(std::max<qsizetype>(0, entry.size() - 4)));
  m_name->setCursorPosition(0);  // a long name shows its start
  m_preview->LoadPicture(FolderOf(item) + NameOf(item));
  m_ext->setText(entry.right(4));
}

// Takes an errno value, either from MoveNoReplace or picked by OnRename for a name it turned down
// itself. The path is used for ENOENT alone, so other callers may pass an empty one.
void TZ_UI_SnapDialog::RenameRefused(int error, const std::filesystem::path& file) {
  // The program's own words for what it knows: a name that cannot be a
  // file's, a snapshot that is gone, a folder that does not let the file
  // be renamed; the system's words for anything else.
  std::wstring text;
  const char* key = nullptr;
  switch (error) {
    case EINVAL: key = "TZ_S_SNAP_BAD_FILE_NAME"; break;
    case ENAMETOOLONG: key = "TZ_S_FILE_NAME_TOO_LONG"; break;
    case ENOENT:
      key = "TZ_S_SNAP_FILE_MISSING";
      text = LangTextWith(key, {WideFromPath(file)});
      break;
    case EACCES:
    case EPERM:
    case EROFS: key = "TZ_S_SNAP_RENAME_FAILED"; break;
    default:
      key = "TZ_S_SNAP_RENAME_ERROR";
      text = LangTextWith(key, {Utf8ToWide(std::strerror(error))});
      break;
  }
  if (text.empty()) text = LangText(key);
  ShowMessage(this, text, L"Message", MB_OK | MB_ICONINFORMATION, key);
}

// The checks run from the typed name to the disk, and the list is touched only after the file has
// moved, so a refusal leaves row and file as they were.
void TZ_UI_SnapDialog::OnRename() {
  const std::wstring newName = m_name->text().toStdWString();
  if (newName.empty()) {
    ShowMessage(this, LangText("TZ_S_SNAP_PLEASE_INPUT_FILENAME"), L"Message", MB_OK | MB_ICONINFORMATION,
                "TZ_S_SNAP_PLEASE_INPUT_FILENAME");
    return;
  }
  QListWidgetItem* item = m_list->currentItem();
  if (!item || !item->isSelected()) return;
  const std::wstring ext = m_ext->text() == QStringLiteral(".jpg") ? L".jpg" : L".bmp";
  const std::wstring fileName = newName + ext;
  // The new name stays a plain name inside the snapshot folder.
  if (const FileNameProblem problem = NameProblem(fileName); problem != FileNameProblem::None) {
    RenameRefused(problem == FileNameProblem::TooLong ? ENAMETOOLONG : EINVAL, {});
    return;
  }
  // Renamed where it lies, whatever the snapshot folder is now.
  const std::wstring folder = FolderOf(item);
  // The selected entry's file is the one renamed, whatever the preview shows.
  const std::filesystem::path from = ResolvePath(folder + NameOf(item));
  const std::filesystem::path to = ResolvePath(folder + fileName);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that points nowhere still counts as a taken
  // name. Renaming a file to the name it already has ends here too.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
    ShowMessage(this, LangText("TZ_S_EXTRA_SNAP_FILE_EXISTS"), L"Message", MB_OK | MB_ICONINFORMATION,
                "TZ_S_EXTRA_SNAP_FILE_EXISTS");
    return;
  }
  if (const int error = MoveNoReplace(from, to)) {
    // The name was free a moment ago but has been taken since; the user gets the same message as
    // for the earlier check.
    if (error == EEXIST) {
      ShowMessage(this, LangText("TZ_S_EXTRA_SNAP_FILE_EXISTS"), L"Message", MB_OK | MB_ICONINFORMATION,
                  "TZ_S_EXTRA_SNAP_FILE_EXISTS");
    } else {
      RenameRefused(error, from);
    }
    return;
  }
  // Taking out the current row makes a neighbour current; with signals on, OnSelChange would load
  // that neighbour's picture.
  const QSignalBlocker quiet(m_list);
  // takeItem hands the item over to the caller, so it is deleted here and must not be used
  // afterwards. The folder was copied out before.
  delete m_list->takeItem(m_list->row(item));
  QListWidgetItem* renamed = SnapshotItem(folder, fileName);
  m_list->addItem(renamed);
  // No row stays selected, so another rename needs a new selection first.
  m_list->setCurrentRow(-1);
  m_list->clearSelection();
  m_name->clear();
}

void TZ_UI_SnapDialog::OnClearList() {
  {
    // With the signals blocked OnSelChange does not run, so the preview and the name field are
    // emptied by hand below.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
  }
  if (m_preview->HasPicture()) {
    m_preview->ReleasePicture();
    m_preview->update();
  }
  m_name->clear();
}
