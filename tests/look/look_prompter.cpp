/*
 * Puts real Qt prompts on screen, has them checked or pictured, closes them, and then returns the
 * scripted answer whatever happened on screen. Message boxes, pickers and modal dialogs go through
 * ShowOnce, which queues a poll that runs inside the dialog's own event loop; menus are popped up
 * without blocking and walked through directly. Both paths record what was shown in one set and
 * hand the visible widget to Look.
 */
#include "look_prompter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include "look_shot.h"

namespace {

// Processes what is pending without waiting for timers still to come; several rounds, since events
// handled in one can post more.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

// A name without a picture gets a check of the scene, a name with one a screen shot. A null widget
// adds nothing to the area, which is then what around() gives, or empty.
void LookPrompter::Look(QWidget* shown, const std::string& name, const QString& scene) {
  const auto picture = pictures.find(name);
  if (picture == pictures.end()) {
    look::Check(scene);
    return;
  }
  QRect area = shown ? shown->frameGeometry() : QRect();
  if (around) area = area.united(around());
  look::ScreenShot(area, picture->second);
}

void LookPrompter::ShowOnce(const std::string& kind, const std::string& name, const std::function<void()>& show) {
  if (!look::Pictures() && !look::Checking()) return;
  // Tested after the mode, so a prompt met while neither pictures nor checks are on is not used
  // up.
  if (!shown_.insert(kind + ":" + name).second) return;
  int tries = 0;
  // show() must block in an event loop until the dialog closes: that loop fires the timer, and
  // poll and tries are locals captured by reference.
  std::function<void()> poll = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Retries 499 times, 10 ms apart, so about five seconds; after that the look goes ahead even
    // without a visible dialog.
    if ((!modal || !modal->isVisible()) && ++tries < 500) {
      QTimer::singleShot(10, poll);
      return;
    }
    Settle();
    Look(modal, name, QString::fromStdString(kind + " " + name));
    // Rejecting ends the dialog's loop and lets show() return; its result is not used.
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  };
  // Queued before show(), which does not return until the dialog is closed.
  QTimer::singleShot(0, poll);
  show();
}

int LookPrompter::MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type,
                             const std::string& key) {
  // Without a key the first 24 characters of the text are the name, so two such messages that
  // begin alike are shown once.
  ShowOnce("message", key.empty() ? QString::fromStdWString(text).left(24).toStdString() : key,
           [&] { QtDialogs().MessageBox(parent, text, caption, type, key); });
  return ScriptedPrompter::MessageBox(parent, text, caption, type, key);
}

std::optional<std::wstring> LookPrompter::OpenFile(QWidget* parent, const std::wstring& title,
                                                   const std::wstring& folder, const std::wstring& filter) {
  ShowOnce("open-file", QString::fromStdWString(title).toStdString(),
           [&] { QtDialogs().OpenFile(parent, title, folder, filter); });
  return ScriptedPrompter::OpenFile(parent, title, folder, filter);
}

std::vector<std::wstring> LookPrompter::OpenFiles(QWidget* parent, const std::wstring& title,
                                                  const std::wstring& folder, const std::wstring& filter) {
  // The kind differs from that of OpenFile, so the same title is shown once for each, while a
  // picture is looked up by title alone.
  ShowOnce("open-files", QString::fromStdWString(title).toStdString(),
           [&] { QtDialogs().OpenFiles(parent, title, folder, filter); });
  return ScriptedPrompter::OpenFiles(parent, title, folder, filter);
}

std::optional<std::wstring> LookPrompter::SaveFile(QWidget* parent, const std::wstring& title,
                                                   const std::wstring& path, const std::wstring& filter,
                                                   const std::wstring& suffix) {
  ShowOnce("save-file", QString::fromStdWString(title).toStdString(),
           [&] { QtDialogs().SaveFile(parent, title, path, filter, suffix); });
  return ScriptedPrompter::SaveFile(parent, title, path, filter, suffix);
}

std::optional<std::wstring> LookPrompter::PickFolder(QWidget* parent, const std::wstring& title,
                                                     const std::wstring& folder) {
  ShowOnce("folder", QString::fromStdWString(title).toStdString(),
           [&] { QtDialogs().PickFolder(parent, title, folder); });
  return ScriptedPrompter::PickFolder(parent, title, folder);
}

int LookPrompter::RunModal(QDialog* dialog) {
  if (showModals && dialog) {
    const std::string name =
        dialog->objectName().isEmpty() ? dialog->metaObject()->className() : dialog->objectName().toStdString();
    // The same dialog object is run here, rejected, and then handed to the script below, so it
    // must bear being run again after a reject.
    ShowOnce("dialog", name, [&] { QtDialogs().RunModal(dialog); });
  }
  return ScriptedPrompter::RunModal(dialog);
}

int LookPrompter::PopupMenu(QWidget* parent, QMenu* menu, QPoint at) {
  // A menu by its name, or else by its first item.
  std::string name = menu ? menu->objectName().toStdString() : std::string();
  // The text is taken as set, with any mnemonic "&", so a key in pictures needs it too.
  if (menu && name.empty() && !menu->actions().isEmpty()) name = menu->actions().first()->text().toStdString();
  if (menu && (look::Pictures() || look::Checking()) && shown_.insert("menu:" + name).second) {
    // popup() returns at once, unlike a modal run, so the steps below need no poll.
    menu->popup(at);
    Settle();
    Look(menu, name, QStringLiteral("menu ") + QString::fromStdString(name));
    // Its sub-menus, each beside its item, and the look of an item under
    // the pointer.
    for (QAction* a : menu->actions()) {
      if (!a->menu() || !a->isVisible()) continue;
      // The sub-menu's corner is put at the top right of its item, so the parent menu has to be on
      // screen still.
      a->menu()->popup(menu->mapToGlobal(menu->actionGeometry(a).topRight()));
      Settle();
      look::Check(QStringLiteral("menu ") + QString::fromStdString(name) + QStringLiteral(" > ") + a->text());
      a->menu()->hide();
    }
    // Only the first enabled plain item is highlighted; separators and items with sub-menus are
    // passed over.
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator() && !a->menu()) {
        menu->setActiveAction(a);
        Settle();
        look::Check(QStringLiteral("menu ") + QString::fromStdString(name) + QStringLiteral(", an item under the pointer"));
        break;
      }
    menu->hide();
    Settle();
  }
  return ScriptedPrompter::PopupMenu(parent, menu, at);
}
