// The side panes the application object creates at start-up. Their windows
// are created by the main window; their content comes with their own parts.
#pragma once

#include <QDialog>

class QListWidget;

#include "core/login_dialog.h"
#include "core/play_list.h"


class CDvbtTVDlg : public QDialog {
 public:
  CDvbtTVDlg() { setObjectName(QStringLiteral("CDvbtTVDlg")); }
};

// The TV pane beside the main window: for now the channel list it shows.
class CRightPanel : public QDialog {
 public:
  CRightPanel();
  void FillChannelLists();
  void ClearChannelLists();
  QListWidget* m_list = nullptr;
};


class TZ_UI_FullScreenPane : public QDialog {
 public:
  TZ_UI_FullScreenPane() { setObjectName(QStringLiteral("TZ_UI_FullScreenPane")); }
};

class TZ_UI_OSDMgr {
 public:
  bool m_bCreated = false;
};
