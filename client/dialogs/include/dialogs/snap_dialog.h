// The snapshot browser (dialog 168): a tool window, hidden until the first
// snapshot, that lists the snapshots of this run, previews the selected one
// and renames it inside the snapshot folder.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <string>

#include "core/dialog_openers.h"

class TZ_UI_CPictureBrowser;

class TZ_UI_SnapDialog : public TZ_UI_SnapBrowserFace {
 public:
  TZ_UI_SnapDialog();
  // Caption and control texts from their keys.
  void SetTexts() override;
  // A snapshot just taken (file name with extension, no folder): appended,
  // selected, previewed, its name put into the name field; the dialog shows.
  void AddSnapshot(const std::wstring& name) override;

  void OnSelChange();
  void OnRename();
  void OnClearList();
  // The snapshot folder as the program keeps it: the setting, or ".\snap\",
  // always ending with a backslash.
  static std::wstring SnapFolder();

  QListWidget* m_list;
  QCheckBox* m_check;
  TZ_UI_CPictureBrowser* m_preview;
  QLineEdit* m_name;
  QLabel* m_ext;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;  // Close and Esc hide it; the list stays

 private:
  // Says why the rename of `file` was refused (an errno value).
  void RenameRefused(int error, const std::filesystem::path& file);
};
