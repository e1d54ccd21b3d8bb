/*
 * Asks the user through Qt: message boxes, modal dialogs, file pickers and popup menus, with
 * results in Win32 terms such as IDOK. CurrentPrompter() gives the prompter set with
 * SetPrompter(), or else the Qt one. The Qt prompter blocks in nested event loops, so quitting and
 * ending a session work from outside by finishing the open dialogs, after which the blocked calls
 * return. ScriptedPrompter shows nothing itself: it records each request and answers from queues
 * filled beforehand.
 */
#include "platform/ui/prompter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include <vector>

#include "platform/ui/commands.h"

namespace {

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// The action's control id, or else the number in its data. 0 stands for no action and for data
// that is not a number, so a menu entry with the id 0 looks like a dismissed menu.
int ActionId(const QAction* a) {
  if (!a) return 0;
  int id = ControlId(a);
  if (id >= 0) return id;
  bool ok = false;
  int d = a->data().toInt(&ok);
  return ok ? d : 0;
}

// While true, QtPrompter opens nothing and gives the cancelling answer at once.
// EndPromptsForQuit() sets it and ResumePrompts() clears it.
bool g_quitting = false;

// The file dialogs' sizes, folder types and dates in the program's language
// (Qt's default locale): Qt's model writes them in the system's.
class ChosenLanguageColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Names, icons, alignment and the like pass through unchanged, as does everything when the
    // source is not a file system model.
    if (role != Qt::DisplayRole || index.column() == 0 || !files)
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case 1: return info.isDir() ? QString() : QLocale().formattedDataSize(info.size());
      case 2:
        // Only folders are answered here; a file's type falls through to Qt's own text.
        if (info.isDir()) return QCoreApplication::translate("QFileDialog", "Folder");
        break;
      case 3: return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
      default: break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Runs a file dialog with its columns in the program's language; the files
// chosen, none when it was cancelled.
QStringList RunFileDialog(QFileDialog& dialog) {
  // The dialog is the proxy's parent, so the proxy is deleted with it.
  dialog.setProxyModel(new ChosenLanguageColumns(&dialog));
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// The MB_SESSION boxes open now, innermost last.
struct SessionBox {
  QMessageBox* box;
  bool ended;
};
// The entries point into the stack frames of running MessageBox() calls, so each call must take
// its own out before it returns.
std::vector<SessionBox*> g_sessionBoxes;

// The answer Escape gives a message box of this type.
int EscapeAnswer(UINT type) {
  // The low four bits choose the set of buttons. MB_YESNO | MB_ICONQUESTION is masked down to
  // MB_YESNO and gives IDNO, since that box has no Cancel.
  switch (type & 0xF) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

QWidget* Window(QWidget* w) { return w ? w->window() : nullptr; }

class QtPrompter : public Prompter {
 public:
  // Blocks until the box is answered. The unnamed last argument is the key, which only matters to
  // prompters that look at it, as ScriptedPrompter does.
  int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
                 UINT type, const std::string&) override {
    if (g_quitting) return EscapeAnswer(type);
    QMessageBox box(parent);
    // Texts carry names from the box and from files: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(text));
    box.setWindowTitle(Q(caption));
    // The type packs separate choices into one number: the icon in bits 4 to 7, the buttons in
    // bits 0 to 3.
    switch (type & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (type & 0xF) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case MB_RETRYCANCEL: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The second button is No where the box has one, so MB_YESNOCANCEL gets No, while MB_OKCANCEL
    // and MB_RETRYCANCEL get Cancel.
    if (type & MB_DEFBUTTON2) {
      const auto buttons = box.standardButtons();
      box.setDefaultButton(buttons & QMessageBox::No ? QMessageBox::No : QMessageBox::Cancel);
    }
    // Listed before exec(), because EndSessionPrompts() can only run from inside its nested event
    // loop.
    SessionBox session{&box, false};
    if (type & MB_SESSION) g_sessionBoxes.push_back(&session);
    const int clicked = box.exec();
    if (type & MB_SESSION) std::erase(g_sessionBoxes, &session);
    // A box ended by EndSessionPrompts() comes back with no button clicked, which the switch below
    // would turn into IDCANCEL even for an MB_OK or MB_YESNO box.
    if (session.ended) return EscapeAnswer(type);
    switch (clicked) {
      case QMessageBox::Ok: return IDOK;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      case QMessageBox::Retry: return IDRETRY;
      default: return IDCANCEL;
    }
  }

  int RunModal(QDialog* dialog) override {
    if (!dialog || g_quitting) return IDCANCEL;
    // reject() ends exec() with 0; a dialog ending with done(code) gives code.
    int r = dialog->exec();
    // A dialog that ends with done(7) returns 7, and one that ends with done(0) cannot be told
    // from a cancelled one.
    return r == QDialog::Rejected ? IDCANCEL : r;
  }

  // The pickers belong to the asking window, not to a page inside it, so
  // they take the window's colours and not a page's style.
  std::optional<std::wstring> OpenFile(QWidget* parent, const std::wstring& title,
                                       const std::wstring& folder,
                                       const std::wstring& filter) override {
    if (g_quitting) return std::nullopt;
    QFileDialog dialog(Window(parent), Q(title), Q(folder), Q(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList files = RunFileDialog(dialog);
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first().toStdWString();
  }

  std::vector<std::wstring> OpenFiles(QWidget* parent, const std::wstring& title, const std::wstring& folder,
                                      const std::wstring& filter) override {
    std::vector<std::wstring> out;
    if (g_quitting) return out;
    QFileDialog dialog(Window(parent), Q(title), Q(folder), Q(filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // The list stays empty when the dialog was cancelled, so callers need no separate check.
    for (const QString& f : RunFileDialog(dialog)) out.push_back(f.toStdWString());
    return out;
  }

  std::optional<std::wstring> SaveFile(QWidget* parent, const std::wstring& title,
                                       const std::wstring& path,
                                       const std::wstring& filter,
                                       const std::wstring& suffix) override {
    if (g_quitting) return std::nullopt;
    // The dialog adds the suffix itself, so its question about replacing a
    // file asks about the file that would be written.
    QFileDialog dialog(Window(parent), Q(title), Q(path), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Q(suffix));
    const QStringList files = RunFileDialog(dialog);
    if (files.isEmpty()) return std::nullopt;
    return files.first().toStdWString();
  }

  // Folders as a list of names: no columns of sizes and dates to shorten.
  std::optional<std::wstring> PickFolder(QWidget* parent, const std::wstring& title,
                                         const std::wstring& folder) override {
    if (g_quitting) return std::nullopt;
    QFileDialog d(Window(parent), Q(title), Q(folder));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    d.setViewMode(QFileDialog::List);
    const QStringList folders = RunFileDialog(d);
    if (folders.isEmpty()) return std::nullopt;
    return folders.first().toStdWString();
  }

  int PopupMenu(QWidget*, QMenu* menu, QPoint globalPos) override {
    // exec() gives null when the menu is dismissed, and ActionId() turns that into 0.
    return menu && !g_quitting ? ActionId(menu->exec(globalPos)) : 0;
  }
};

Prompter* g_prompter = nullptr;

}  // namespace

// Gives the Qt prompter even while another one is set, so a replacement can still pass requests on
// to it.
Prompter& QtDialogs() {
  static QtPrompter qt;
  return qt;
}

Prompter& CurrentPrompter() { return g_prompter ? *g_prompter : QtDialogs(); }

// Not owned: the prompter must stay alive until another or null is set. Null brings the Qt dialogs
// back.
void SetPrompter(Prompter* prompter) { g_prompter = prompter; }

// Ends the open popups and visible modal dialogs, sparing `keep`. The flag goes up first, so code
// that resumes after its dialog ends cannot open the next one.
void EndPromptsForQuit(QWidget* keep) {
  g_quitting = true;
  while (QWidget* popup = QApplication::activePopupWidget()) {
    // A popup that refuses to close would stay the active one, and the loop would never end.
    if (!popup->close()) break;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    // Dialogs that are not modal stay open.
    if (!dialog || dialog == keep || !dialog->isVisible() || !dialog->isModal()) continue;
    // The base class's ending: a dialog's own reject() may wait for a
    // reply, and a question without an Escape button ignores close().
    dialog->QDialog::done(QDialog::Rejected);
  }
}

// Lets new prompts open again. Those already ended do not come back; their callers have the
// cancelling answer.
void ResumePrompts() { g_quitting = false; }

// Ends only the boxes opened with MB_SESSION. The list does not change during the loop: done()
// just tells each nested event loop to stop, and MessageBox() removes its entry later, when its
// exec() returns.
void EndSessionPrompts() {
  for (SessionBox* s : g_sessionBoxes) {
    // An outer box can return only after the boxes opened inside it, so one ended earlier may
    // still be listed.
    if (s->ended) continue;
    s->ended = true;
    s->box->QDialog::done(QDialog::Rejected);
  }
}

int ShowMessage(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type,
                const std::string& key) {
  return CurrentPrompter().MessageBox(parent, text, caption, type, key);
}

// Message boxes, modal dialogs and menus draw on this one queue, so answers must be queued in the
// order the requests come. An empty queue leaves the caller to its default.
std::optional<int> ScriptedPrompter::next() {
  if (answers.empty()) return std::nullopt;
  int a = answers.front();
  answers.pop_front();
  return a;
}

// Shared by all the file and folder pickers. An empty queue reads as a cancelled dialog.
std::optional<std::wstring> ScriptedPrompter::nextPath() {
  if (paths.empty()) return std::nullopt;
  std::wstring p = paths.front();
  paths.pop_front();
  return p;
}

int ScriptedPrompter::MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption,
                                 UINT type, const std::string& key) {
  PromptRecord r;
  r.over = parent ? parent->window() : nullptr;
  r.kind = PromptRecord::Message;
  r.text = text;
  r.caption = caption;
  r.key = key;
  r.type = type;
  records.push_back(r);
  if (auto a = next()) return *a;
  UINT buttons = type & 0xF;
  // With no answer queued the box is agreed to: Yes where it asks Yes or No, OK otherwise.
  return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

int ScriptedPrompter::RunModal(QDialog* dialog) {
  PromptRecord r;
  r.kind = PromptRecord::Modal;
  if (dialog) {
    // A dialog without an object name is recorded under its class name.
    r.dialog = dialog->objectName().isEmpty() ? dialog->metaObject()->className()
                                               : dialog->objectName().toStdString();
  }
  records.push_back(r);
  // The hook comes first and can work on the dialog. Its result leaves the answer queue untouched;
  // without a result the queue decides, and then IDCANCEL.
  if (onModal && dialog) {
    if (auto res = onModal(dialog)) return *res;
  }
  if (auto a = next()) return *a;
  return IDCANCEL;
}

std::optional<std::wstring> ScriptedPrompter::OpenFile(QWidget*, const std::wstring& title,
                                                       const std::wstring& folder,
                                                       const std::wstring&) {
  records.push_back({PromptRecord::OpenFile, title, folder, {}, 0, {}});
  return nextPath();
}

std::vector<std::wstring> ScriptedPrompter::OpenFiles(QWidget*, const std::wstring& title,
                                                     const std::wstring& folder, const std::wstring&) {
  // Recorded with the same kind as a single pick, so the records do not tell the two apart.
  records.push_back({PromptRecord::OpenFile, title, folder, {}, 0, {}});
  // A whole list is preferred, and an empty one in the queue acts as a cancel. Only with no list
  // queued is a single path taken, giving a list of one.
  if (!pathLists.empty()) {
    std::vector<std::wstring> out = std::move(pathLists.front());
    pathLists.pop_front();
    return out;
  }
  if (auto one = nextPath()) return {*one};
  return {};
}

std::optional<std::wstring> ScriptedPrompter::SaveFile(QWidget*, const std::wstring& title,
                                                       const std::wstring& path,
                                                       const std::wstring&,
                                                       const std::wstring& suffix) {
  records.push_back({PromptRecord::SaveFile, title, path, {}, 0, {}, suffix});
  return nextPath();
}

std::optional<std::wstring> ScriptedPrompter::PickFolder(QWidget*, const std::wstring& title,
                                                         const std::wstring& folder) {
  records.push_back({PromptRecord::Folder, title, folder, {}, 0, {}});
  return nextPath();
}

// The menu is not looked at, so the queued answer must be the id of the wanted action.
int ScriptedPrompter::PopupMenu(QWidget*, QMenu*, QPoint) {
  records.push_back({PromptRecord::Menu, {}, {}, {}, 0, {}});
  if (auto a = next()) return *a;
  return 0;
}

// Copies of the message box records alone, in the order they were asked.
std::vector<PromptRecord> ScriptedPrompter::messages() const {
  std::vector<PromptRecord> out;
  for (const auto& r : records) {
    if (r.kind == PromptRecord::Message) out.push_back(r);
  }
  return out;
}
