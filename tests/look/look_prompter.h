// A scripted prompter (its answers are what the caller gets) that also shows
// each message box, file or folder picker, popup menu and (when asked) modal
// dialog as the program would, once per kind: on screen it is checked (tests/look/look_shot.h),
// pictured when a name is given for it, and closed again.
#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/ui/prompter.h"

class LookPrompter : public ScriptedPrompter {
 public:
  // Picture names by message text key, picker title, dialog class or object
  // name, or menu object name (else its first item's text);
  // the picture shows the prompt with the area around() gives, if any.
  std::map<std::string, QString> pictures;
  std::function<QRect()> around;
  // Whether modal dialogs are shown for real too (by class or object name,
  // before the script's onModal runs them).
  bool showModals = false;

  int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type,
                 const std::string& key) override;
  std::optional<std::wstring> OpenFile(QWidget* parent, const std::wstring& title, const std::wstring& folder,
                                       const std::wstring& filter) override;
  std::vector<std::wstring> OpenFiles(QWidget* parent, const std::wstring& title, const std::wstring& folder,
                                      const std::wstring& filter) override;
  std::optional<std::wstring> SaveFile(QWidget* parent, const std::wstring& title, const std::wstring& path,
                                       const std::wstring& filter, const std::wstring& suffix) override;
  std::optional<std::wstring> PickFolder(QWidget* parent, const std::wstring& title,
                                         const std::wstring& folder) override;
  int PopupMenu(QWidget* parent, QMenu* menu, QPoint at) override;
  int RunModal(QDialog* dialog) override;

 private:
  // Runs show() (which runs a modal dialog) and closes the dialog once it
  // was checked; a kind already shown is not shown again.
  void ShowOnce(const std::string& kind, const std::string& name, const std::function<void()>& show);
  void Look(QWidget* shown, const std::string& name, const QString& scene);
  std::set<std::string> shown_;
};
