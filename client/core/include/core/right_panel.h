// The right panel beside the main window while live TV is watched: a strip
// of three picture tabs over the TV keypad, the channel list and the
// favourite list. The two lists show the channel table by channel id; the
// panel fills, marks, renames and tunes them.
#pragma once

#include <QDialog>
#include <QImage>

#include <memory>
#include <string>

#include "controls/adv_list_box.h"
#include "controls/image_button.h"
#include "controls/name_edits.h"
#include "controls/tab_ctrl_advanced.h"
#include "core/idle_watch.h"
#include "core/tv_pane.h"
#include "platform/ui/window.h"

class CRightPanel;

// A list page of the panel: the list over a background picture, paging
// buttons, Enter tunes the selected channel, Escape never closes it.
class TZ_UI_ChannelPage : public QWidget {
 public:
  TZ_UI_ChannelPage(CRightPanel* panel, int listId, int pageUpId, int pageDownId);
  ~TZ_UI_ChannelPage() override;

  HWND hwnd() const { return hwnd_; }
  // Places the list and the buttons for a page of this size.
  void Create(const QRect& rect);
  // The buttons' and the background's pictures from the skin folder.
  virtual void LoadImages();
  void PageUp();
  void PageDown();
  // Enter on the page: tunes the selected channel and clears the selection.
  virtual void OnEnter();

  Chn_list<Data_Info>* m_list = nullptr;
  QRect m_rcCreate;
  QImage m_background;
  TZ_UI_ImageButton* m_btnPageUp = nullptr;
  TZ_UI_ImageButton* m_btnPageDown = nullptr;
  std::unique_ptr<TZ_UI_IdleWatch> m_idle;

 protected:
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void OnCommand(int id);
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // A key typed on the page; true when the page used it.
  virtual bool OnKey(QKeyEvent* e);

  CRightPanel* m_pPanel;

 private:
  HWND hwnd_ = nullptr;
  int m_nPageUpId, m_nPageDownId;
};

// Page 1: every channel; renames in place.
class CChList : public TZ_UI_ChannelPage {
 public:
  static constexpr int ID_LIST = 32932;
  static constexpr int ID_RENAME = 1200;
  static constexpr int kNameLimit = 12;

  explicit CChList(CRightPanel* panel);
  ~CChList() override;

  void LoadImages() override;
  void StartRename();
  void EndRename();
  void OnEnter() override;

  TZ_UI_ImageButton* m_btnRename = nullptr;
  TZ_UI_Edit_CH_Name* m_edit = nullptr;
  unsigned char m_bRenaming = 0;
  // The channel under rename, by id; -1 none.
  int m_nRenameId = -1;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(int id) override;
  bool OnKey(QKeyEvent* e) override;

 private:
  void CloseEdit();
};

// Page 2: the favourite channels.
class CFavorite : public TZ_UI_ChannelPage {
 public:
  static constexpr int ID_LIST = 32934;
  explicit CFavorite(CRightPanel* panel);
};

class CRightPanel : public QDialog {
 public:
  static constexpr int ID_TAB = 32931;
  static constexpr int kWidth = 158;
  static constexpr int kHeight = 448;
  static constexpr int kTabHeight = 35;

  CRightPanel();
  ~CRightPanel() override;

  HWND hwnd() const { return hwnd_; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Takes the skin's pictures (again, after the main window loaded the skin).
  void OnInitDialog();

  int FillChannelLists();
  void ClearChannelLists();
  int SelectChannel(int id);
  void RenameChannel(const std::wstring& name, int id);
  // 1 when the id names a channel of the table (whether or not a command
  // could go out), 0 after the message.
  int TuneChannel(int id);
  void ShowPage(int index);
  void PlaceWindow(bool show, const QRect& rect);
  int HidePanel();
  // The id of the item a list marks, -1 none.
  static int MarkedId(const Chn_list<Data_Info>* list);

  TZ_UI_TVPaneDlg* m_tvPane = nullptr;
  CChList* m_chList = nullptr;
  CFavorite* m_favorite = nullptr;
  int m_nCurChannelId = -1;
  CTabCtrlAdvanced* m_tab = nullptr;
  CTabItemInfo m_tabInfo[3];
  int m_nCurPage = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnChannelMarked();
  HWND hwnd_ = nullptr;
  std::unique_ptr<TZ_UI_ListHost> m_listHost;
};
