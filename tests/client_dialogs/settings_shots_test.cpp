// The settings sheet's pages, the password dialog and the four notices as a
// user sees them, in the program's own style: pictures for docs/ and the
// look check (tests/look/look_shot.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>

#include "core/app_style.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "core/ui_state.h"
#include "dialogs/account_page.h"
#include "dialogs/notices.h"
#include "dialogs/save_page.h"
#include "dialogs/set_sheet.h"
#include "look_prompter.h"
#include "look_shot.h"
#include "platform/ui/commands.h"
#include "settings_fixture.h"
#include "shot_language.h"

namespace {

class SettingsShots : public ::testing::Test {
 protected:
  SettingsShots() {
    // The skin pictures the build made, in the test's program folder.
    for (const char* sub : {"skins", "res"})
      std::filesystem::copy(std::filesystem::path(CORVANE_BIN_DIR) / sub, fx.folder.dir() / sub,
                            std::filesystem::copy_options::recursive);
    // The program's own style, so the pictures show what the user sees.
    ApplyAppStyle(*qApp);
    UseShotLanguage();
    SetPrompter(&prompter);
    TZ_UI_Config& cfg = theApp.m_config;
    cfg.m_SnapPath = L"/home/viewer/Pictures/Duvuriz";
    cfg.m_RecordPath = L"/home/viewer/Videos/Duvuriz";
    cfg.m_AutoLogin = 1;
    cfg.m_nBoxRtspPort = 554;
    cfg.m_nBoxAVPort = 8000;
    cfg.m_nBoxCmdPort = 9000;
    cfg.m_nUPnPState = 1;
    cfg.m_nPortMapMode = 0;
    cfg.m_resolution.index = 4;
    cfg.m_FrameRate = 25;
    cfg.m_BitsRate = 2048;
    cfg.m_Lock = 0;
    cfg.m_brightness = 35;
    cfg.m_contrast = 57;
    cfg.m_hue = 50;
    cfg.m_saturation = 57;
    cfg.m_userRecord.m_current.m_strID = L"qxV4K7M2P9";
    cfg.m_userRecord.m_current.m_strAlias = L"Living room";
  }
  void Shot(QWidget* w, const char* name) {
    w->show();
    look::Shot(w, QString::fromLatin1(name));
    w->hide();
  }
  void SheetShot(int state, int page, const char* name) {
    theApp.m_nUIState = state;
    TZ_UI_Set_Sheet sheet(LangText("TZ_S_SET_TITLE"), nullptr, page);
    sheet.Create();
    Shot(&sheet, name);
    if (page == 0) {
      // The folder picker behind "...", as the program shows it.
      sheet.show();
      if (auto* general = dynamic_cast<TZ_UI_Save_Page*>(sheet.GetActivePage()))
        ClickControl(general, 3214);  // the snapshot folder's "..."
      sheet.hide();
    }
  }
  SettingsFixture fx;
  LookPrompter prompter;
};

TEST_F(SettingsShots, EveryPageDialogAndNotice) {
  SheetShot(UI_STATE_CV_PLAY, 0, "settings-general");
  SheetShot(UI_STATE_CV_PLAY, 1, "settings-video");
  SheetShot(UI_STATE_CV_PLAY, 2, "settings-connection");
  {
    TZ_UI_MyAccount_Page page;
    page.OnInitDialog();
    page.resize(398, 352);
    ClickControl(&page, 1157);
    Shot(&page, "settings-account");
  }
  {
    TZ_UI_Modify_Paw dlg(nullptr, {}, L"old", L"new");
    SendMessage(dlg.hwnd(), TZ_UI_MSG_ACCOUNT_OK, 0, 0);
    Shot(&dlg, "settings-password");
  }
  {
    TZ_UI_ErrorInfoDlg dlg(nullptr, 1010);
    Shot(&dlg, "notice-error");
  }
  {
    TZ_UI_NotifyWait dlg;
    Shot(&dlg, "notice-overtime");
  }
  {
    CCancelRecWhenFull dlg(nullptr);
    dlg.m_nNetUsers = 2;
    dlg.m_nRecordUsers = 1;
    dlg.SetTexts();
    Shot(&dlg, "notice-box-full");
  }
  {
    CSpecifyRecLenDlg dlg(nullptr);
    FindControlAs<QLineEdit>(&dlg, 1151)->setText(QStringLiteral("90"));
    Shot(&dlg, "notice-record-length");
  }
}

}  // namespace
