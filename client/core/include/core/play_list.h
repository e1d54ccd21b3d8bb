// The play list beside the main window: the local recordings of the record
// folder (and files the user adds or drops), or, while the main window shows
// them, the box's recording pieces. A double click or Enter plays the
// selected item, the buttons page, add, delete and rename.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "controls/adv_list_box.h"
#include "platform/ui/window.h"

class QDragEnterEvent;
class QDropEvent;
class TZ_UI_ImageButton;
class TZ_UI_RenameEdit;
class TZ_UI_RavavPlayDlg;

class CPlayList : public QDialog, public TZ_UI_ListHost {
 public:
  CPlayList();
  ~CPlayList() override;

  BOOL OnInitDialog();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd() const { return hwnd_; }

  // Rebuilds the local list from the record folder (nothing in box mode).
  void ScanRecordFolder();
  // Adds name/path when name ends in "mp4" (exact case).
  void AddMp4File(const std::wstring& name, const std::wstring& path);
  // A file the user added (dialog or drop): listed now, and again after
  // every rescan of the record folder for as long as it is on disk.
  void AddLocalFile(const std::wstring& name, const std::wstring& path);
  void OnAddFile();
  void OnDeleteFile();
  void OnRename();
  void EndRename();
  // Plays the selected item (Enter, or a double click on the list).
  void PlaySelectedItem();
  void SetTexts();
  // The files of a drop, in order (local paths).
  void OnDropFiles(const std::vector<std::wstring>& paths);

  // Buttons in box mode: add and rename off, delete on; all on otherwise.
  void SetBoxModeButtons(bool boxMode);

  Play_list<File_Info>* m_list = nullptr;
  QImage m_bkg;
  TZ_UI_RenameEdit* m_pRenameEdit = nullptr;
  TZ_UI_ImageButton* m_btnAdd = nullptr;
  TZ_UI_ImageButton* m_btnDelete = nullptr;
  TZ_UI_ImageButton* m_btnPageUp = nullptr;
  TZ_UI_ImageButton* m_btnPageDown = nullptr;
  TZ_UI_ImageButton* m_btnRename = nullptr;
  int m_nCurItemId = -1;
  unsigned char m_bRenaming = 0;
  int m_nRenameId = -1;
  // The files added by hand this run (name, path), in the order they came.
  std::vector<std::pair<std::wstring, std::wstring>> m_addedFiles;

  // What the list reaches outside itself.
  bool BoxFileMode() override;
  bool PlayListVisible() override { return isVisible(); }
  void DeletePlayListFile() override { OnDeleteFile(); }
  void SelectBoxFile(int row) override;
  void PlayBoxFiles() override;
  void SetCurrentBoxFile(int id) override { m_nCurItemId = id; }
  bool PlayLocalFile(const std::wstring& path) override;
  bool NetIdle() override;
  void SetUIState(int state) override;
  void UpdateControls(int flags) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  static TZ_UI_RavavPlayDlg* Main();
  void OnCommand(int id);
  void EndRenameNow();
  int Msg(const char* key, UINT type);

  HWND hwnd_ = nullptr;
};

