/*
 * Lists the UI states by name and, when a row becomes current, sends that row's state to the main
 * window as TZ_UI_MSG_SET_UI_STATE. Names and values come from the one table kRows, and each item
 * carries its value with it, so the handler does not depend on the order of the rows. The list
 * does not read the state in force, so it does not follow changes made elsewhere.
 */
#include "core/test_state_dlg.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "core/app.h"
#include "core/ui_state.h"
#include "platform/ui/commands.h"

namespace {

struct Row {
  const char* name;
  int state;
};

// The first names carry tabs for alignment, as the list always showed them.
const Row kRows[] = {
    {"UI_STATE_INIT\t\t", UI_STATE_INIT},
    {"UI_STATE_LOGIN\t\t", UI_STATE_LOGIN},
    {"UI_STATE_TV_PLAY\t", UI_STATE_TV_PLAY},
    {"UI_STATE_TV_RECORD\t", UI_STATE_TV_RECORD},
    {"UI_STATE_TV_SETUP\t", UI_STATE_TV_SETUP},
    {"UI_STATE_CV_PLAY\t", UI_STATE_CV_PLAY},
    {"UI_STATE_CV_RECORD\t", UI_STATE_CV_RECORD},
    {"UI_STATE_CV_SETUP\t", UI_STATE_CV_SETUP},
    {"UI_STATE_SV_PLAY\t", UI_STATE_SV_PLAY},
    {"UI_STATE_SV_RECORD\t", UI_STATE_SV_RECORD},
    {"UI_STATE_SV_SETUP\t", UI_STATE_SV_SETUP},
    {"UI_STATE_Real_SV_PLAY", UI_STATE_Real_SV_PLAY},
    {"UI_STATE_Real_SV_RECORD", UI_STATE_Real_SV_RECORD},
    {"UI_STATE_Real_SV_SETUP", UI_STATE_Real_SV_SETUP},
    {"UI_STATE_FILE_PLAY", UI_STATE_FILE_PLAY},
    {"UI_STATE_FILE_PAUSE", UI_STATE_FILE_PAUSE},
    {"UI_STATE_FILE_STOP", UI_STATE_FILE_STOP},
    {"UI_STATE_FILE_FOREWARD", UI_STATE_FILE_FOREWARD},
    {"UI_STATE_FILE_BACKWRAD", UI_STATE_FILE_BACKWRAD},
    {"UI_STATE_FILE_PLAY_L", UI_STATE_FILE_PLAY_L},
    {"UI_STATE_FILE_PAUSE_L", UI_STATE_FILE_PAUSE_L},
    {"UI_STATE_FILE_STOP_L", UI_STATE_FILE_STOP_L},
    {"UI_STATE_FILE_FOREWARD_L", UI_STATE_FILE_FOREWARD_L},
    {"UI_STATE_FILE_BACKWRAD_L", UI_STATE_FILE_BACKWRAD_L},
};

}  // namespace

TZ_UI_TestStateDlg::TZ_UI_TestStateDlg() {
  setObjectName(QStringLiteral("TZ_UI_TestStateDlg"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  SetControlId(list_, 1025);
  layout->addWidget(list_);
  for (const Row& r : kRows) {
    auto* item = new QListWidgetItem(QString::fromLatin1(r.name), list_);
    item->setData(Qt::UserRole, r.state);
  }
  // Connected only after the rows are in, so filling the list cannot send a state.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Qt reports row -1 when no item is current, and item(-1) would be a null pointer.
    if (row < 0 || !theApp.m_pMainWnd) return;
    int state = list_->item(row)->data(Qt::UserRole).toInt();
    SendMessage(HandleFromObject(theApp.m_pMainWnd), TZ_UI_MSG_SET_UI_STATE,
                static_cast<WPARAM>(state), 0);
  });
}
