// The General, Connection and Video pages inside a real sheet, driven
// through their controls, with the network library behind a recording fake.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "core/event_bridge.h"
#include "core/login_dialog.h"
#include "core/ui_state.h"
#include "core/video_box.h"
#include "dialogs/account_page.h"
#include "dialogs/connect_page.h"
#include "dialogs/save_page.h"
#include "dialogs/set_sheet.h"
#include "dialogs/video_page.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "settings_fixture.h"

namespace {

// T defaults to QWidget for checks such as isHidden() that need no particular control type.
template <class T = QWidget>
T* Ctl(QWidget* page, int id) {
  return FindControlAs<T>(page, id);
}
// Sends real key events, so the edit's validator and its per-key handling run. Tests that want a
// value in place without that use setText() instead.
void Type(QWidget* page, int id, const QString& text) {
  auto* e = Ctl<QLineEdit>(page, id);
  e->clear();
  QTest::keyClicks(e, text);
}

// ---- General page ----------------------------------------------------------------------

class GeneralPageTest : public ::testing::Test {
 protected:
  // Both folders point at an existing directory, so the path checks in OnApply() pass unless a
  // test breaks them. The link settings are reset because theApp keeps them from one test to the
  // next.
  GeneralPageTest() {
    theApp.m_nUIState = UI_STATE_INIT;
    cfg.m_SnapPath = WideFromPath(fx.folder.dir());
    cfg.m_RecordPath = WideFromPath(fx.folder.dir());
    cfg.m_DLink = 0;
    cfg.m_CustomIP.clear();
    cfg.m_CustomRTSPPORT = 0;
  }
  // The page with a box ID in its label (a folder of its own when asked).
  TZ_UI_Save_Page* Open(TZ_UI_Set_Sheet& sheet, const wchar_t* id, bool folder) {
    // This folder decides where the link settings end up: in the box's history.ini when it exists,
    // in the configuration when it doesn't.
    if (folder)
      std::filesystem::create_directories(fx.folder.dir() / "UserData" / PathFromWide(id));
    sheet.Create();
    auto* page = sheet.m_pageGeneral.get();
    // The label can be set only after Create() has built the controls. It stands in for a login
    // and tells the page which box it is dealing with.
    Ctl<QLabel>(page, 1330)->setText(QString::fromWCharArray(id));
    return page;
  }
  // Reads the file of box qxV1234567 only, so a test must open the page with that ID. The default
  // "-" marks a key, or a whole file, that was never written.
  std::string History(const char* key) {
    char buf[256] = {};
    const auto file = (fx.folder.dir() / "UserData" / "qxV1234567" / "history.ini").string();
    GetPrivateProfileString("Last Config", key, "-", buf, sizeof buf, file.c_str());
    return buf;
  }
  SettingsFixture fx;
  TZ_UI_Config& cfg = theApp.m_config;
};

// With no box ID the address and port show zeros, the port is locked, and Apply passes without a
// complaint about either.
TEST_F(GeneralPageTest, WithoutABoxTheAddressPartIsEmpty) {
  cfg.m_snapformat = 0;
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  sheet.Create();
  auto* page = sheet.m_pageGeneral.get();
  EXPECT_EQ(Ctl<QLineEdit>(page, 1323)->text(), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(Ctl<QLineEdit>(page, 1151)->text(), QStringLiteral("0"));
  EXPECT_FALSE(Ctl<QLineEdit>(page, 1151)->isEnabled());
  EXPECT_EQ(page->OnApply(), FALSE);
  EXPECT_TRUE(fx.MessageKeys().empty());
  EXPECT_EQ(cfg.m_snapformat, 0);  // a stored BMP format stays
  EXPECT_EQ(cfg.m_DLink, 0);
}

TEST_F(GeneralPageTest, TheLinkSettingsOfABoxAreCheckedBeforeTheyAreWritten) {
  // A specified link needs a nonzero port and a full address whose first part is not 0; a refusal
  // leaves both keys unwritten. Without the tick the zeros are accepted and type 1 is stored; with
  // valid values it is type 2 and the port.
  const struct {
    bool specify;
    const char* port;
    const char* address;
    std::vector<std::string> messages;
    const char* linkType;
    const char* storedPort;
  } cases[] = {
      {true, "0", "10.0.0.2", {"TZ_S_SAVEPAGE_INVALIDPORT"}, "-", "-"},
      {true, "554", "0.1.2.3", {"TZ_S_SAVEPAGE_INVALIDIP"}, "-", "-"},
      {true, "554", "10.0", {"TZ_S_SAVEPAGE_INVALIDIP"}, "-", "-"},
      {false, "0", "0.0.0.0", {}, "1", "0"},
      {true, "8554", "192.168.1.9", {}, "2", "8554"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Removes the history.ini of the case before, whose values would otherwise pass for this
    // one's. Open() makes the folder again.
    std::filesystem::remove_all(fx.folder.dir() / "UserData" / "qxV1234567");
    fx.prompter.records.clear();
    TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
    auto* page = Open(sheet, L"qxV1234567", true);
    if (c.specify) Ctl<QCheckBox>(page, 1083)->click();
    Ctl<QLineEdit>(page, 1151)->setText(QString::fromLatin1(c.port));
    Ctl<QLineEdit>(page, 1323)->setText(QString::fromLatin1(c.address));
    // FALSE comes back for accepted and refused input alike, so the outcome is read from the
    // messages and the stored keys.
    EXPECT_EQ(page->OnApply(), FALSE);
    EXPECT_EQ(fx.MessageKeys(), c.messages);
    EXPECT_EQ(History("LinkTypeFlag"), c.linkType);
    EXPECT_EQ(History("SpecifyRtspPort"), c.storedPort);
  }
}

// With no folder for this box there is no history.ini to write, so link type 2, the port and the
// address must turn up in the configuration.
TEST_F(GeneralPageTest, ABoxWithoutAFolderKeepsItsAddressInTheStore) {
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  auto* page = Open(sheet, L"qxV7654321", false);
  Ctl<QCheckBox>(page, 1083)->click();
  Ctl<QLineEdit>(page, 1151)->setText(QStringLiteral("7000"));
  Ctl<QLineEdit>(page, 1323)->setText(QStringLiteral("10.1.2.3"));
  page->OnApply();
  EXPECT_EQ(cfg.m_DLink, 2);
  EXPECT_EQ(cfg.m_CustomRTSPPORT, 7000);
  EXPECT_EQ(cfg.m_CustomIP, L"10.1.2.3");
}

// Two settings are changed and one path is bad. The automatic login staying 0 and the unwritten
// link type show that the path is checked before anything is saved.
TEST_F(GeneralPageTest, AMissingFolderKeepsThePageAndSavesNothing) {
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  auto* page = Open(sheet, L"qxV1234567", true);
  Ctl<QCheckBox>(page, 1084)->click();
  Type(page, 3208, QStringLiteral("/no/such/folder"));
  EXPECT_EQ(page->OnApply(), FALSE);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SET_INVALID_SNAP_PATH"});
  EXPECT_EQ(cfg.m_AutoLogin, 0);
  EXPECT_EQ(History("LinkTypeFlag"), "-");
}

// The check runs while typing: 6553 is still a port, the last 6 makes 65536, one above the
// highest, and the edit falls back to 0 with a message. No Apply is involved.
TEST_F(GeneralPageTest, ThePortEditRefusesWhatNoPortCanBe) {
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  auto* page = Open(sheet, L"qxV1234567", true);
  Ctl<QCheckBox>(page, 1083)->click();
  Type(page, 1151, QStringLiteral("65536"));
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SAVEPAGE_INVALIDPORT"});
  EXPECT_EQ(Ctl<QLineEdit>(page, 1151)->text(), QStringLiteral("0"));
  Type(page, 1151, QStringLiteral("6553"));
  EXPECT_EQ(Ctl<QLineEdit>(page, 1151)->text(), QStringLiteral("6553"));
  QTest::keyClick(Ctl<QLineEdit>(page, 1151), Qt::Key_A);  // not a digit: refused by the edit
  EXPECT_EQ(Ctl<QLineEdit>(page, 1151)->text(), QStringLiteral("6553"));
}

// The picker's answer goes into the edit first; the configuration takes it on Apply.
TEST_F(GeneralPageTest, FoldersComeFromThePicker) {
  const std::wstring picked = WideFromPath(fx.folder.dir() / "Setup");
  fx.prompter.paths.push_back(picked);
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  auto* page = Open(sheet, L"qxV1234567", true);
  Ctl<QPushButton>(page, 3214)->click();
  EXPECT_EQ(Ctl<QLineEdit>(page, 3208)->text().toStdWString(), picked);
  page->OnApply();
  EXPECT_EQ(cfg.m_SnapPath, picked);
}

// Folders named on an older system (their names are not UTF-8): each
// field shows its folder as well as it can, and gives it back whole while
// the user leaves it as it is; a folder picked there too.
TEST_F(GeneralPageTest, AFolderNamedOnAnOlderSystemIsKept) {
  // The byte E9 on its own is not valid UTF-8, so this name can't pass through the text of an edit
  // and come back unchanged. That is what makes the page's memory of the original path necessary.
  const std::filesystem::path old = fx.folder.dir() / "T\xE9l\xE9";
  std::filesystem::create_directories(old / "snap");
  cfg.m_SnapPath = WideFromPath(old / "snap");
  // The two folders take different ways in: the snapshot folder is loaded from the configuration,
  // the recording folder comes from the picker.
  fx.prompter.paths.push_back(WideFromPath(old));
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  auto* page = Open(sheet, L"qxV1234567", true);
  Ctl<QCheckBox>(page, 1084)->click();
  Ctl<QPushButton>(page, 3215)->click();
  EXPECT_EQ(page->OnApply(), FALSE);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(fx.MessageKeys().empty()) << fx.MessageKeys().front();
  // Comparing resolved paths checks the exact bytes of the name, not how it is displayed.
  EXPECT_EQ(ResolvePath(cfg.m_SnapPath), old / "snap");
  EXPECT_EQ(ResolvePath(cfg.m_RecordPath), old);
  // A folder typed is the one typed.
  Type(page, 3208, QStringLiteral("/no/such/folder"));
  page->OnApply();
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SET_INVALID_SNAP_PATH"});
}

// ---- Connection page --------------------------------------------------------------------

class ConnectionPageTest : public ::testing::Test {
 protected:
  // The starting point is forwarding on (state 1) with a custom port (mode 0). Tests change one of
  // these before calling Open(), since the page reads them as it is created.
  ConnectionPageTest() {
    theApp.m_nUIState = UI_STATE_FILE_PLAY_L;
    cfg.m_nBoxRtspPort = 554;
    cfg.m_nBoxAVPort = 8000;
    cfg.m_nBoxCmdPort = 9000;
    cfg.m_nUPnPState = 1;
    cfg.m_nPortMapMode = 0;
    cfg.m_bChannelIdMap = 0;
  }
  // The relay test sets this global flag; it is cleared so later tests see the password section.
  ~ConnectionPageTest() override { cfg.m_bChannelIdMap = 0; }
  TZ_UI_Connect_Page* Open() {
    // Assigning the new sheet destroys an earlier one before Create() runs, so an old page can't
    // clear the receiver slot after the new page has taken it.
    sheet = std::make_unique<TZ_UI_Set_Sheet>(L"Settings", nullptr, 1);
    sheet->Create();
    return sheet->m_pageConnect.get();
  }
  SettingsFixture fx;
  TZ_UI_Config& cfg = theApp.m_config;
  std::unique_ptr<TZ_UI_Set_Sheet> sheet;
};

TEST_F(ConnectionPageTest, ACustomPortGivesTheFiveValues) {
  // The entered port is the third value; the second and fourth lie 2000 and 2200 away from it. For
  // 64000 they are 62000 and 61800, below it; for 100 they are 2100 and 2300, above it, as they
  // can't go under zero. The highest port accepted is 65335.
  const struct {
    const char* port;
    std::vector<unsigned> sent;  // empty: refused
  } cases[] = {
      {"64000", {0, 62000, 64000, 61800, 1}},
      {"100", {0, 2100, 100, 2300, 1}},
      {"65335", {0, 63335, 65335, 63135, 1}},
      {"65336", {}},
      {"0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Calls and messages pile up across cases, so both are emptied for the counts to belong to
    // this port.
    fx.libs.Clear();
    fx.prompter.records.clear();
    auto* page = Open();
    EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::ConnectionPage), page->GetSafeHwnd());
    EXPECT_TRUE(Ctl<QRadioButton>(page, 1105)->isChecked());
    Ctl<QLineEdit>(page, 1309)->setText(QString::fromLatin1(c.port));
    Ctl<QPushButton>(page, 1128)->click();
    if (c.sent.empty()) {
      EXPECT_EQ(fx.libs.Count("NetSndOtherSetPortCmd"), 0u);
      EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_TRANSPORT_PORT_TIP"});
      continue;
    }
    const auto ports = fx.libs.NumbersOf("NetSndOtherSetPortCmd");
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0], std::vector<long>(c.sent.begin(), c.sent.end()));
    // Once the command is out the page waits and OK is locked until the box's answer arrives.
    EXPECT_TRUE(page->Waiting());
    EXPECT_FALSE(sheet->GetButton(IDOK)->isEnabled());
  }
}

// In automatic mode the port edit is locked and pressing the button again would change nothing, so
// the user gets a message and the box gets no command.
TEST_F(ConnectionPageTest, AutomaticWhenAlreadyAutomaticSendsNothing) {
  cfg.m_nPortMapMode = 1;
  auto* page = Open();
  EXPECT_TRUE(Ctl<QRadioButton>(page, 1306)->isChecked());
  EXPECT_FALSE(Ctl<QLineEdit>(page, 1309)->isEnabled());
  Ctl<QPushButton>(page, 1128)->click();
  EXPECT_EQ(fx.libs.Count("NetSndOtherSetPortCmd"), 0u);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SET_PORT_NO_CHANGE"});
}

// With forwarding in state 2 neither mode is shown as chosen and the button is disabled, so no
// port command can start here.
TEST_F(ConnectionPageTest, ForwardingOffOffersNoChoice) {
  cfg.m_nUPnPState = 2;
  auto* page = Open();
  EXPECT_FALSE(Ctl<QRadioButton>(page, 1306)->isChecked());
  EXPECT_FALSE(Ctl<QRadioButton>(page, 1105)->isChecked());
  EXPECT_FALSE(Ctl<QPushButton>(page, 1128)->isEnabled());
}

// The flag is set before Open(), because the page decides on the password controls as it is
// created.
TEST_F(ConnectionPageTest, ARelayLoginHasNoPasswordSection) {
  cfg.m_bChannelIdMap = 1;
  auto* page = Open();
  EXPECT_TRUE(Ctl(page, 1009)->isHidden());
  EXPECT_TRUE(Ctl(page, 1152)->isHidden());
}

TEST_F(ConnectionPageTest, PasswordInputIsCheckedBeforeAnythingIsSent) {
  // An empty new password and a very long one share a hint; a repeat that differs and a wrong old
  // password have their own. The last case shows that the old password is compared on this side,
  // since no command goes out for it.
  const struct {
    const char *oldPw, *newPw, *again, *key;
  } cases[] = {
      {"secret", "aaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaa", "TZ_S_SET_USER_ADDUSERHINT1"},
      {"secret", "", "", "TZ_S_SET_USER_ADDUSERHINT1"},
      {"secret", "new1", "new2", "TZ_S_SET_USER_ADDUSERHINT2"},
      {"wrong", "new1", "new1", "TZ_S_ADD6"},
  };
  // One page serves all four cases, so a refusal must leave it ready for another try.
  auto* page = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    fx.prompter.records.clear();
    Ctl<QLineEdit>(page, 1152)->setText(QString::fromLatin1(c.oldPw));
    Ctl<QLineEdit>(page, 1007)->setText(QString::fromLatin1(c.newPw));
    Ctl<QLineEdit>(page, 1008)->setText(QString::fromLatin1(c.again));
    Ctl<QPushButton>(page, 1009)->click();
    EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{c.key});
    EXPECT_TRUE(fx.libs.AccountCmds().empty());
  }
}

TEST_F(ConnectionPageTest, ARefusedPortChangeKeepsTheLoginAndSaysSo) {
  auto* page = Open();
  Ctl<QLineEdit>(page, 1309)->setText(QStringLiteral("9100"));
  Ctl<QPushButton>(page, 1128)->click();
  ASSERT_TRUE(page->Waiting());
  // Drops whatever the request itself recorded, so that the list below holds only what the answer
  // caused.
  fx.prompter.records.clear();
  SendMessage(ReceiverWindow(TZ_UI_Receiver::ConnectionPage), TZ_UI_MSG_SET_PORT_FAILED, 0, 0);
  EXPECT_FALSE(page->Waiting());
  EXPECT_TRUE(sheet->GetButton(IDOK)->isEnabled());
  EXPECT_FALSE(sheet->Ended());
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SET_PORT_FAILED"});
}

// New ports make the current login useless, so the sheet closes itself with result 0 and tells the
// user to log in again.
TEST_F(ConnectionPageTest, AnAcceptedPortChangeClosesTheSheetAndAsksForANewLogin) {
  auto* page = Open();
  Ctl<QLineEdit>(page, 1309)->setText(QStringLiteral("9100"));
  Ctl<QPushButton>(page, 1128)->click();
  fx.prompter.records.clear();
  SendMessage(ReceiverWindow(TZ_UI_Receiver::ConnectionPage), TZ_UI_MSG_SET_PORT_OK, 0, 0);
  EXPECT_TRUE(sheet->Ended());
  EXPECT_EQ(sheet->Result(), 0);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_SET_PORT_LOGIN_AGAIN_TIP"});
  // The page's slot is given back when the page goes.
  const HWND hwnd = page->GetSafeHwnd();
  // The handle was saved first, since the page dies with its sheet. The check is that the slot no
  // longer holds that handle, whatever else it may hold.
  sheet.reset();
  EXPECT_NE(ReceiverWindow(TZ_UI_Receiver::ConnectionPage), hwnd);
}

// ---- Video page ----------------------------------------------------------------------------

class VideoPageTest : public ::testing::Test {
 protected:
  // The four picture values share one number, 40, so any other value in a command must come from
  // the test's own action.
  VideoPageTest() {
    theApp.m_nUIState = UI_STATE_CV_PLAY;
    cfg.m_resolution = {1, 0};  // the box streams CIF, PAL
    cfg.m_FrameRate = 25;
    cfg.m_BitsRate = 512;
    cfg.m_Lock = 0;
    cfg.m_brightness = cfg.m_contrast = cfg.m_hue = cfg.m_saturation = 40;
  }
  TZ_UI_Video_Page* Open() {
    sheet = std::make_unique<TZ_UI_Set_Sheet>(L"Settings", nullptr, 1);
    sheet->Create();
    return sheet->m_pageVideo.get();
  }
  SettingsFixture fx;
  TZ_UI_Config& cfg = theApp.m_config;
  std::unique_ptr<TZ_UI_Set_Sheet> sheet;
};

// Runs the same steps for PAL (0) and NTSC (1). The standard sets the top frame rate, 25 or 30,
// and the code sent for D1, 4 or 9.
TEST_F(VideoPageTest, TheStandardSetsTheFrameRangeAndTheCodeSent) {
  for (int ntsc : {0, 1}) {
    SCOPED_TRACE(ntsc);
    cfg.m_resolution = {1, ntsc};
    fx.libs.Clear();
    fx.formatTimes.clear();
    auto* page = Open();
    EXPECT_EQ(page->m_slFrameRate->minimum(), 5);
    EXPECT_EQ(page->m_slFrameRate->maximum(), ntsc ? 30 : 25);
    Ctl<QRadioButton>(page, 1261)->click();  // D1
    // D1 raises the lowest bit rate to 1024, and the configured 512 is pulled up with it.
    EXPECT_EQ(page->m_slBitRate->minimum(), 1024);
    EXPECT_EQ(page->m_slBitRate->value(), 1024);
    EXPECT_EQ(Ctl<QLineEdit>(page, 1151)->text(), QStringLiteral("1024 kbps"));
    sheet->OnCommand(IDOK);
    // A new resolution: the first command at once, the second 100 ms later.
    // frame rate, bit rate, mode, resolution code, resolution changed, flag
    auto formats = fx.libs.NumbersOf("NetSndOtherSetAVFormatCmd");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_TRUE(formats[0][4]);
    EXPECT_EQ(formats[0][3], ntsc ? 9 : 4);
    // The sheet is destroyed before the 100 ms are over, so the second command must not depend on
    // the page that asked for it.
    sheet.reset();
    fx.timers.advance(100);
    formats = fx.libs.NumbersOf("NetSndOtherSetAVFormatCmd");
    ASSERT_EQ(formats.size(), 2u);
    // The second command repeats the format with the change mark off.
    EXPECT_FALSE(formats[1][4]);
    EXPECT_EQ(fx.formatTimes[1] - fx.formatTimes[0], 100u);
    // The box streams CIF until its stream says otherwise.
    EXPECT_EQ(cfg.m_resolution, (TZ_UI_Resolution{1, ntsc}));
  }
}

// With the lock on, the bit rate goes out as 0 in the second place and the slider is disabled,
// whatever value it still shows.
TEST_F(VideoPageTest, TheLockSendsNoBitRateAndHidesTheRateControls) {
  auto* page = Open();
  Ctl<QCheckBox>(page, 1083)->click();
  EXPECT_FALSE(page->m_slBitRate->isEnabled());
  EXPECT_TRUE(Ctl(page, 1151)->isHidden());
  sheet->OnCommand(IDOK);
  const auto formats = fx.libs.NumbersOf("NetSndOtherSetAVFormatCmd");
  ASSERT_EQ(formats.size(), 1u);  // same resolution: one command
  EXPECT_EQ(formats[0][1], 0);
  EXPECT_FALSE(formats[0][4]);
  EXPECT_EQ(cfg.m_Lock, 1);
}

TEST_F(VideoPageTest, DefaultSendsAndWritesThePictureValuesOfTheStandard) {
  auto* page = Open();
  Ctl<QPushButton>(page, 1345)->click();
  const auto pictures = fx.libs.NumbersOf("NetSndOtherSetVPParamCmd");
  // The check must stop the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures.back(), (std::vector<long>{35, 50, 57, 57}));
  const auto ini = fx.folder.setup("property.ini").string();
  // The standard is PAL, so the values go under the names ending in _p. The -1 read for
  // brightness_n is the default passed in, which means that the NTSC key was not written.
  EXPECT_EQ(GetPrivateProfileInt("Video_setting", "brightness_p", -1, ini.c_str()), 35);
  EXPECT_EQ(GetPrivateProfileInt("Video_setting", "hue_p", -1, ini.c_str()), 50);
  EXPECT_EQ(GetPrivateProfileInt("Video_setting", "brightness_n", -1, ini.c_str()), -1);
  EXPECT_EQ(cfg.m_brightness, 40);  // the store waits for OK or Apply
}

TEST_F(VideoPageTest, ADragSendsFewPictureCommandsEndingWithTheLastValue) {
  auto* page = Open();
  // Fifty changes without any time passing make one command at once; the rest wait for the timer.
  for (int v = 41; v <= 90; ++v) page->m_slPicture[0]->setValue(v);
  EXPECT_EQ(fx.libs.Count("NetSndOtherSetVPParamCmd"), 1u);
  // Two intervals pass and just one more command appears, with the final 90: values in between are
  // dropped and nothing is sent when nothing is new.
  fx.timers.advance(100);
  fx.timers.advance(100);
  auto pictures = fx.libs.NumbersOf("NetSndOtherSetVPParamCmd");
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures.back()[0], 90);
  // Cancel puts the stored values back on the box.
  sheet->OnCommand(IDCANCEL);
  pictures = fx.libs.NumbersOf("NetSndOtherSetVPParamCmd");
  // The drag had already changed the picture on the box, so Cancel must send all four stored
  // values, not merely close.
  EXPECT_EQ(pictures.back(), (std::vector<long>{40, 40, 40, 40}));
  EXPECT_EQ(cfg.m_brightness, 40);
}

TEST_F(VideoPageTest, ApplyKeepsTheSheetWaitingUntilTheBoxAnswers) {
  // A failure or a denial must free the sheet just as success does, otherwise both buttons would
  // stay locked and the user could not leave.
  for (UINT answer : {TZ_UI_MSG_VIDEO_QUALITY_OK, TZ_UI_MSG_VIDEO_QUALITY_FAILED, TZ_UI_MSG_PERMISSION_DENIED}) {
    SCOPED_TRACE(answer);
    auto* page = Open();
    // While the page is open the video is shown in its preview window.
    EXPECT_EQ(fx.VideoWindows().back(), HandleFromObject(page->m_preview));
    page->SetModified(TRUE);
    sheet->OnCommand(ID_APPLY_NOW);
    EXPECT_FALSE(sheet->GetButton(IDOK)->isEnabled());
    EXPECT_FALSE(sheet->GetButton(IDCANCEL)->isEnabled());
    SendMessage(ReceiverWindow(TZ_UI_Receiver::VideoPage), answer, 0, 0);
    EXPECT_TRUE(sheet->GetButton(IDOK)->isEnabled());
    EXPECT_TRUE(sheet->GetButton(IDCANCEL)->isEnabled());
    // The picture goes back to the main window's video box (none here).
    const std::size_t moves = fx.VideoWindows().size();
    sheet.reset();
    ASSERT_EQ(fx.VideoWindows().size(), moves + 1);
    EXPECT_EQ(fx.VideoWindows().back(), nullptr);
  }
}

// ---- Account page ----------------------------------------------------------------------

TEST(AccountPage, AnotherBoxsAliasIsRefusedItsOwnIsSaved) {
  SettingsFixture fx;
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  // The record belongs to the global configuration, so users left there by other tests are removed
  // before the two boxes are added.
  rec.m_users.clear();
  rec.m_current = {};
  rec.m_current.m_strID = L"qxV1111111";
  rec.m_current.m_strAlias = L"Lounge";
  rec.AddUser(rec.m_current);
  TZ_UI_UserInfo other;
  other.m_strID = L"qxV2222222";
  other.m_strAlias = L"Kitchen";
  rec.AddUser(other);
  // The current user is written again after both AddUser() calls, so the page opens on the first
  // box whatever those calls left there.
  rec.m_current.m_strID = L"qxV1111111";
  rec.m_current.m_strAlias = L"Lounge";
  TZ_UI_MyAccount_Page page;
  // The page has no sheet around it here, so its setup is called directly.
  page.OnInitDialog();
  // Kitchen belongs to the other box: Apply reports it and puts the edit back to Lounge.
  FindControlAs<QLineEdit>(&page, 32927)->setText(QStringLiteral("Kitchen"));
  EXPECT_EQ(page.OnApply(), FALSE);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_UI_ALIAS_EXIST"});
  EXPECT_EQ(FindControlAs<QLineEdit>(&page, 32927)->text(), QStringLiteral("Lounge"));
  FindControlAs<QLineEdit>(&page, 32927)->setText(QStringLiteral("Living room"));
  page.OnApply();
  EXPECT_EQ(rec.m_current.m_strAlias, L"Living room");
  // Still the one message from the refusal, so the second Apply went through silently.
  EXPECT_EQ(fx.MessageKeys().size(), 1u);
}

}  // namespace
