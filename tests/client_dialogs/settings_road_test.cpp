// The settings sheet opened from the main window over the real libraries and
// the simulated box on loopback: a port change the box takes ends the login,
// one it refuses leaves it; a password change reaches the box and the next
// login uses it; the Video page shows the live picture and sends the format;
// the schedule command opens the Schedule page with the box's tasks; OK and
// Apply keep what was typed on every page; the sheet stays while a page
// waits for the box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <cstring>

#include "../net/closed_port.h"
#include "../net/loopback_settings.h"
#include "box_task_maker.h"
#include "controls/office_xp_menu.h"
#include "core/libraries.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/video_box.h"
#include "core/lang_text.h"
#include "dialogs/account_page.h"
#include "dialogs/connect_page.h"
#include "dialogs/notices.h"
#include "dialogs/save_page.h"
#include "dialogs/schedule_page.h"
#include "dialogs/set_sheet.h"
#include "dialogs/video_page.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"
#include "windows_over_libraries.h"

unsigned LivePicturesShown(TZ_AV_Manager& player);

namespace {

bool Live() {
  const int s = theApp.m_nUIState;
  return s == UI_STATE_TV_PLAY || s == UI_STATE_CV_PLAY || s == UI_STATE_SV_PLAY || s == UI_STATE_Real_SV_PLAY;
}

constexpr const char* kOldPassword = "old-secret";

class SettingsRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    folder_.write(folder_.setup("Language.ini"),
                  ProgramFolderFixture::read(std::filesystem::path(CORVANE_SOURCE_DIR) / "resources/Setup/Language.ini"));
    SetLibraries(nullptr);
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.12";
    opt.boxId = "qxVset";
    ASSERT_TRUE(sim_.Start(opt));
    boxsim::AvMedia media;
    media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    sim_.av.StartStream(media, boxsim::AvStreamOptions{});
    boxsim::LoginAnswer login;
    login.body = boxsim::MakeLoginReplyBody(0, 2, 4);
    login.user = TZ_ACCOUNT_USER;
    login.password = kOldPassword;
    sim_.firmware.SetLogin(login);
    StartManagers(LoopbackNetSettings());

    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.Load();  // as the program starts: its saves write property.ini
    c.m_strlanguage = L"English";
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 1;
    c.m_BuffOn = 0;
    c.m_AutoLogin = 1;
    c.m_SnapPath = WideFromPath(folder_.dir());
    c.m_RecordPath = WideFromPath(folder_.dir());
    c.m_userRecord = {};
    theApp.m_nUIState = UI_STATE_INIT;
    id_ = BoxIdCheckSymbols(L"qxVset");
    const std::string idText = QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(folder_.dir() / "UserData" / idText);
    folder_.write(folder_.dir() / "UserData" / idText / "history.ini",
                  "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.12\nPort=" + std::to_string(sim_.RtspPort()) +
                      "\nFlag=1\n");
    OpenWindows();
    login_->m_editPassword->setText(QString::fromLatin1(kOldPassword));
    login_->m_checkRemember->setChecked(true);
    ASSERT_TRUE(WaitFor(Live)) << "no login";
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    sim_.Stop();
  }
  // Opens the settings from the main window (its settings button unless
  // `open` does it); `drive` runs while the sheet (or a dialog over it) is up.
  void WithSheet(const std::function<void(TZ_UI_Set_Sheet&)>& drive,
                 const std::function<void(QDialog*)>& dialog = {}, const std::function<void()>& open = {}) {
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (auto* sheet = dynamic_cast<TZ_UI_Set_Sheet*>(d)) {
        drive(*sheet);
        return sheet->Ended() ? std::optional<int>(sheet->Result()) : std::optional<int>(IDCANCEL);
      }
      if (dialog) dialog(d);
      return std::nullopt;
    };
    if (open) open();
    else dlg_->OnSettings();
    prompter_.onModal = {};
  }
  bool Shown(const char* key) const {
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == key) return true;
    return false;
  }
  static TZ_UI_Connect_Page* ShowConnection(TZ_UI_Set_Sheet& sheet) {
    sheet.OnClickPageList(sheet.GetPageIndex(sheet.PageOf(SettingsPageKind::Connection)));
    return sheet.m_pageConnect.get();
  }
  static TZ_UI_Video_Page* ShowVideo(TZ_UI_Set_Sheet& sheet) {
    sheet.OnClickPageList(sheet.GetPageIndex(sheet.PageOf(SettingsPageKind::Video)));
    return sheet.m_pageVideo.get();
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter_.messages()) keys.push_back(r.key);
    return keys;
  }
  // A value as the program left it in a settings file.
  static std::string Ini(const std::filesystem::path& file, const char* section, const char* key) {
    char buf[512] = {};
    GetPrivateProfileString(section, key, "-", buf, sizeof buf, file.string().c_str());
    return buf;
  }
  std::string Property(const char* section, const char* key) const {
    return Ini(folder_.setup("property.ini"), section, key);
  }
  std::string History(const char* key) const {
    return Ini(folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString() / "history.ini", "Last Config",
               key);
  }
  // The folders as a first start leaves them: made by the start-up, named by
  // the defaults of an empty property.ini.
  void FreshProgramFolders() {
    PrepareProgramFolder();
    TZ_UI_Config defaults;
    defaults.m_strIniPath = L".\\Setup\\property.ini";
    defaults.Load();
    theApp.m_config.m_SnapPath = defaults.m_SnapPath;
    theApp.m_config.m_RecordPath = defaults.m_RecordPath;
  }

  boxsim::BoxSim sim_;
};

TEST_F(SettingsRoad, APortChangeTheBoxTakesEndsTheLogin) {
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    TZ_UI_Connect_Page* page = ShowConnection(sheet);
    FindControlAs<QRadioButton>(page, 1105)->click();
    FindControlAs<QLineEdit>(page, 1309)->setText(QStringLiteral("9100"));
    ClickControl(page, 1128);
    EXPECT_TRUE(WaitFor([&] { return sheet.Ended(); })) << "no answer to the port change";
  });
  const auto ports = sim_.firmware.settings.PortRequests();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].rtspPort, 9100u);
  EXPECT_TRUE(Shown("TZ_S_SET_PORT_LOGIN_AGAIN_TIP"));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_FALSE(net_->LoggedIn());
}

TEST_F(SettingsRoad, APortChangeTheBoxRefusesKeepsTheLogin) {
  sim_.firmware.SetAnswer(DUD_OTHER_SET_PORT, DUD_STATUS_REFUSED);
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    TZ_UI_Connect_Page* page = ShowConnection(sheet);
    FindControlAs<QRadioButton>(page, 1105)->click();
    FindControlAs<QLineEdit>(page, 1309)->setText(QStringLiteral("9100"));
    ClickControl(page, 1128);
    EXPECT_TRUE(WaitFor([&] { return !page->Waiting(); }));
    EXPECT_FALSE(sheet.Ended());
  });
  EXPECT_TRUE(Shown("TZ_S_SET_PORT_FAILED"));
  EXPECT_TRUE(Live());
  EXPECT_TRUE(net_->LoggedIn());
}

TEST_F(SettingsRoad, AChangedPasswordIsTheOneTheNextLoginUses) {
  int result = -1;
  const QWidget* sheetWindow = nullptr;
  WithSheet(
      [&](TZ_UI_Set_Sheet& sheet) {
        sheetWindow = &sheet;
        TZ_UI_Connect_Page* page = ShowConnection(sheet);
        FindControlAs<QLineEdit>(page, 1152)->setText(QString::fromLatin1(kOldPassword));
        FindControlAs<QLineEdit>(page, 1007)->setText(QStringLiteral("new-secret"));
        FindControlAs<QLineEdit>(page, 1008)->setText(QStringLiteral("new-secret"));
        ClickControl(page, 1009);
      },
      [&](QDialog* d) {
        auto* paw = dynamic_cast<TZ_UI_Modify_Paw*>(d);
        ASSERT_NE(paw, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Shown("TZ_S_SET_MY_MODIFY_SUCCE"); })) << "no answer";
        result = paw->m_nResult;
        timers_.advance(2000);
      });
  EXPECT_EQ(result, 1);
  // The answer is told over the settings sheet.
  int told = 0;
  for (const PromptRecord& r : prompter_.messages()) {
    if (r.key != "TZ_S_SET_MY_MODIFY_SUCCE") continue;
    EXPECT_EQ(r.over, sheetWindow);
    ++told;
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(sim_.firmware.PasswordChanges(), std::vector<std::string>{"new-secret"});
  // The remembered login holds the new password.
  TZ_UI_UserRecord stored;
  ASSERT_EQ(stored.LoadFrom(folder_.setup("userec.urc")), 1);
  EXPECT_EQ(stored.m_current.m_strPassword, L"new-secret");
  // Logged out and in again: the box takes the new password.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  const std::size_t logins = sim_.firmware.Logins().size();
  login_->OnLogin();
  ASSERT_TRUE(WaitFor(Live)) << "the new password failed";
  ASSERT_GT(sim_.firmware.Logins().size(), logins);
  EXPECT_EQ(sim_.firmware.Logins().back().password, "new-secret");
}

TEST_F(SettingsRoad, ARefusedPasswordChangeSaysSo) {
  sim_.firmware.SetAnswer(DUD_ACCOUNT_SET_PASSWORD, DUD_STATUS_REFUSED);
  int result = -1;
  WithSheet(
      [&](TZ_UI_Set_Sheet& sheet) {
        TZ_UI_Connect_Page* page = ShowConnection(sheet);
        FindControlAs<QLineEdit>(page, 1152)->setText(QString::fromLatin1(kOldPassword));
        FindControlAs<QLineEdit>(page, 1007)->setText(QStringLiteral("x"));
        FindControlAs<QLineEdit>(page, 1008)->setText(QStringLiteral("x"));
        ClickControl(page, 1009);
      },
      [&](QDialog* d) {
        auto* paw = dynamic_cast<TZ_UI_Modify_Paw*>(d);
        ASSERT_NE(paw, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Shown("TZ_S_SET_MY_MODIFY_FAILED"); }));
        result = paw->m_nResult;
        timers_.advance(2000);
      });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(login_->m_editPassword->text(), QString::fromLatin1(kOldPassword));
}

TEST_F(SettingsRoad, TheVideoPageShowsTheLivePictureAndSendsTheFormat) {
  HWND preview = nullptr;
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    sheet.OnClickPageList(sheet.GetPageIndex(sheet.PageOf(SettingsPageKind::Video)));
    TZ_UI_Video_Page* page = sheet.m_pageVideo.get();
    preview = HandleFromObject(page->m_preview);
    const unsigned shown = LivePicturesShown(*player_);
    EXPECT_TRUE(WaitFor([&] { return LivePicturesShown(*player_) > shown + 10; })) << "no pictures in the preview";
    FindControlAs<QRadioButton>(page, 1263)->click();  // CIF
    sheet.OnCommand(IDOK);
  });
  EXPECT_NE(preview, nullptr);
  EXPECT_TRUE(WaitFor([&] { return sim_.firmware.settings.FormatRequests().size() >= 2; }));
  const unsigned shown = LivePicturesShown(*player_);
  EXPECT_TRUE(WaitFor([&] { return LivePicturesShown(*player_) > shown + 10; })) << "no pictures after OK";
  EXPECT_EQ(theApp.m_config.m_bVideoPageShown, 0);
}

// The resolution the box streams is one fact: after OK, after Apply and after
// a change the box reports of its own, the status line names it and the Video
// page shows it when it opens again.
TEST_F(SettingsRoad, TheResolutionTheBoxStreamsIsWhatTheWindowsShow) {
  const struct {
    const char* how;
    int radio;                // the radio picked on the Video page; 0: the box changes
    std::uint8_t boxCode;     // what the box then streams
    const char* status;       // the status line's start
    int shown;                // the radio the page shows when it opens again
    int frameRateMax;         // 25 for a 625-line picture, 30 for a 525-line one
  } cases[] = {
      {"OK", 1263, 1, "CIF:", 1263, 25},
      {"Apply", 1262, 2, "H-D1:", 1262, 25},
      {"the box", 0, 8, "DCIF:", 1261, 30},  // DCIF, NTSC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.radio == 0) {
      sim_.av.SetResolution(c.boxCode);
    } else {
      WithSheet([&](TZ_UI_Set_Sheet& sheet) {
        TZ_UI_Video_Page* page = ShowVideo(sheet);
        FindControlAs<QRadioButton>(page, c.radio)->click();
        if (std::string(c.how) == "OK") {
          ClickControl(&sheet, IDOK);
          EXPECT_TRUE(sheet.Ended());
          return;
        }
        ClickControl(&sheet, ID_APPLY_NOW);
        EXPECT_TRUE(WaitFor([&] { return !page->Waiting(); })) << "no answer to the format";
      });
    }
    EXPECT_TRUE(WaitFor([&] { return dlg_->m_lblStatus->m_strText.startsWith(QString::fromLatin1(c.status)); }))
        << "the status line says " << dlg_->m_lblStatus->m_strText.toStdString();
    EXPECT_EQ(net_->NetGetCurResolution(), c.boxCode);
    WithSheet([&](TZ_UI_Set_Sheet& sheet) {
      TZ_UI_Video_Page* page = ShowVideo(sheet);
      EXPECT_TRUE(FindControlAs<QRadioButton>(page, c.shown)->isChecked());
      EXPECT_EQ(page->m_slFrameRate->maximum(), c.frameRateMax);
    });
  }
}

TEST_F(SettingsRoad, TheScheduleCommandOpensTheSchedulePageWithTheBoxTasks) {
  auto raw = [](const BoxRecTask& t) {
    boxsim::BoxTask r;
    std::memcpy(r.data(), &t, r.size());
    return r;
  };
  sim_.firmware.store.SetTasks({raw(MakeTask(2, "2012:02:01:20:30", "2012:02:01:21:30")),
                                raw(MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:00"))});
  // A box without a tuner: the sheet has no Channel page, whichever pages
  // are registered, and the command asks for the fourth page.
  theApp.m_config.m_nBoxKind = 3;
  dlg_->UpdateMenus();
  QAction* item = FindMenuAction(dlg_->PopupMenu(), 32898);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  bool listed = false;
  WithSheet(
      [&](TZ_UI_Set_Sheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Setting"));
        auto* page = dynamic_cast<TZ_UI_Schedule_Page*>(sheet.PageOf(SettingsPageKind::Schedule));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(sheet.GetActivePage(), page);
        ASSERT_TRUE(WaitFor([&] { return !page->Waiting(); })) << "no task table";
        ASSERT_EQ(page->m_boxList->topLevelItemCount(), 2);
        // Sorted by start, numbered from 1.
        EXPECT_EQ(page->m_boxList->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
        EXPECT_EQ(page->m_boxList->topLevelItem(0)->text(0), QStringLiteral("1"));
        EXPECT_EQ(page->m_boxList->topLevelItem(1)->text(1), QStringLiteral("2012/02/01"));
        EXPECT_TRUE(sheet.GetButton(IDOK)->isEnabled());
        EXPECT_TRUE(FindControl(page, 1092)->isEnabled());
        listed = true;
      },
      {},
      [&] {
        prompter_.answers = {32898};
        dlg_->ShowPopupMenu(QPoint());
      });
  EXPECT_TRUE(listed) << "no sheet opened";
  EXPECT_TRUE(Live());
}

TEST_F(SettingsRoad, AFreshProgramFolderTakesTheGeneralPage) {
  FreshProgramFolders();
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    TZ_UI_Save_Page* page = sheet.m_pageGeneral.get();
    ASSERT_EQ(sheet.GetActivePage(), page);
    FindControlAs<QCheckBox>(page, 1083)->click();
    FindControlAs<QLineEdit>(page, 1323)->setText(QStringLiteral("127.0.0.12"));
    FindControlAs<QLineEdit>(page, 1151)->setText(QStringLiteral("8554"));
    ClickControl(&sheet, IDOK);
    EXPECT_TRUE(sheet.Ended());
  });
  EXPECT_TRUE(prompter_.messages().empty()) << Messages();
  EXPECT_EQ(History("LinkTypeFlag"), "2");
  EXPECT_EQ(History("SpecifyRtspPort"), "8554");
}

TEST_F(SettingsRoad, OkAndApplyStoreWhatChangedOnEveryPage) {
  // OK on the Video page stores the General page's box too.
  const std::size_t formats = sim_.firmware.settings.FormatRequests().size();
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    FindControlAs<QCheckBox>(sheet.m_pageGeneral.get(), 1001)->click();
    FindControlAs<QRadioButton>(ShowVideo(sheet), 1263)->click();
    ClickControl(&sheet, IDOK);
    EXPECT_TRUE(sheet.Ended());
  });
  EXPECT_EQ(Property("Connect_setting", "FullscreenWhenStart"), "1");
  // A new size: two format commands.
  EXPECT_TRUE(WaitFor([&] { return sim_.firmware.settings.FormatRequests().size() == formats + 2; }));

  // Apply on the Connection page stores the General page and stays open.
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    FindControlAs<QCheckBox>(sheet.m_pageGeneral.get(), 1001)->click();
    ShowConnection(sheet);
    ClickControl(&sheet, ID_APPLY_NOW);
    EXPECT_FALSE(sheet.Ended());
    EXPECT_EQ(Property("Connect_setting", "FullscreenWhenStart"), "0");
    EXPECT_FALSE(sheet.GetButton(ID_APPLY_NOW)->isEnabled());
  });

  // A page that refuses stops the rest and is shown; what was typed stays.
  const std::size_t sent = sim_.firmware.settings.FormatRequests().size();
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    TZ_UI_Save_Page* general = sheet.m_pageGeneral.get();
    FindControlAs<QCheckBox>(general, 1083)->click();
    FindControlAs<QLineEdit>(general, 1323)->setText(QStringLiteral("0.1.2.3"));
    FindControlAs<QLineEdit>(general, 1151)->setText(QStringLiteral("8554"));
    FindControlAs<QRadioButton>(ShowVideo(sheet), 1262)->click();
    ClickControl(&sheet, IDOK);
    EXPECT_FALSE(sheet.Ended());
    EXPECT_EQ(sheet.GetActivePage(), general);
    EXPECT_EQ(FindControlAs<QLineEdit>(general, 1323)->text(), QStringLiteral("0.1.2.3"));
  });
  EXPECT_TRUE(Shown("TZ_S_SAVEPAGE_INVALIDIP"));
  Run(300);
  EXPECT_EQ(sim_.firmware.settings.FormatRequests().size(), sent);
  EXPECT_NE(History("SpecifyIP"), "0.1.2.3");
}

// Folders named in any language, as users' folders are.
TEST_F(SettingsRoad, ATypedFolderIsCheckedStoredAndUsed) {
  for (const char* name : {"pictures", "\xE4\xB8\x8B\xE8\xBD\xBD" /* 下载 */,
                           "\xE8\xA7\x86\xE9\xA2\x91 \xE5\xBD\x95\xE5\x83\x8F" /* 视频 录像 */,
                           "\xC3\xA9t\xC3\xA9" /* été */}) {
    SCOPED_TRACE(name);
    prompter_.records.clear();
    const std::filesystem::path pictures = folder_.dir() / name;
    std::filesystem::create_directories(pictures);
    WithSheet([&](TZ_UI_Set_Sheet& sheet) {
      auto* snap = FindControlAs<QLineEdit>(sheet.m_pageGeneral.get(), 3208);
      snap->setText(QString::fromStdString((folder_.dir() / name / "no-such").string()));
      ClickControl(&sheet, IDOK);
      EXPECT_FALSE(sheet.Ended());
      snap->setText(QString::fromStdString(pictures.string()));
      ClickControl(&sheet, IDOK);
      EXPECT_TRUE(sheet.Ended());
    });
    EXPECT_EQ(Keys(), std::vector<std::string>{"TZ_S_SET_INVALID_SNAP_PATH"});
    EXPECT_EQ(theApp.m_config.m_SnapPath, WideFromPath(pictures));
    EXPECT_EQ(Property("Save", "Snap Path"), pictures.string());
    // The next snapshot (the main window's command) goes there.
    ASSERT_TRUE(PicturesAdvance());
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1015, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::is_empty(pictures); })) << Messages();
  }
}

TEST_F(SettingsRoad, TheSheetStaysWhileAPageWaitsForTheBox) {
  // The Video page's Apply: Esc and the close box wait for the box's answer.
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    sheet.show();
    TZ_UI_Video_Page* page = ShowVideo(sheet);
    FindControlAs<QRadioButton>(page, 1263)->click();
    ClickControl(&sheet, ID_APPLY_NOW);
    ASSERT_TRUE(page->Waiting());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.close());
    EXPECT_FALSE(sheet.Ended());
    ASSERT_TRUE(WaitFor([&] { return !page->Waiting(); })) << "no answer to the format";
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.Ended());
  });
  // A port change: the box's answer still finds the page and logs out.
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    sheet.show();
    TZ_UI_Connect_Page* page = ShowConnection(sheet);
    FindControlAs<QRadioButton>(page, 1105)->click();
    FindControlAs<QLineEdit>(page, 1309)->setText(QStringLiteral("9100"));
    ClickControl(page, 1128);
    ASSERT_TRUE(page->Waiting());
    EXPECT_FALSE(sheet.close());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.Ended());
    EXPECT_TRUE(WaitFor([&] { return sheet.Ended(); })) << "no answer to the port change";
  });
  EXPECT_TRUE(Shown("TZ_S_SET_PORT_LOGIN_AGAIN_TIP"));
  EXPECT_FALSE(net_->LoggedIn());
}

TEST_F(SettingsRoad, AFailedDirectLinkPointsToThePageThatHoldsTheAddress) {
  // The address and port typed on the General page: nothing answers there.
  const std::uint16_t closed = ClosedPort();
  WithSheet([&](TZ_UI_Set_Sheet& sheet) {
    TZ_UI_Save_Page* page = sheet.m_pageGeneral.get();
    FindControlAs<QCheckBox>(page, 1083)->click();
    FindControlAs<QLineEdit>(page, 1323)->setText(QStringLiteral("127.0.0.12"));
    FindControlAs<QLineEdit>(page, 1151)->setText(QString::number(closed));
    ClickControl(&sheet, IDOK);
  });
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  QString said;
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d->objectName() == "TZ_UI_ErrorInfoDlg") said = FindControlAs<QLabel>(d, 1188)->text();
    return IDOK;
  };
  theApp.m_config.m_AutoLogin = 0;
  login_->OnLogin();
  EXPECT_TRUE(WaitFor([&] { return !said.isEmpty(); })) << "no error shown" << Messages();
  prompter_.onModal = {};
  EXPECT_TRUE(said.contains(QString::fromStdWString(LangText("TZ_S_SET_SAVE_TITLE")))) << said.toStdString();
}

}  // namespace
