#include <gtest/gtest.h>

#include <QTest>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/channel_table.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/libraries.h"
#include "core/main_states.h"
#include "core/main_window.h"
#include "core/menus.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "files_fixture.h"
#include "program_folder.h"

namespace {

const char kLanguageIni[] =
    "[TZ_S_MENU_SNAP]\nEnglish=Snapshot\nChinese Simplified=SNAP-ZH\n"
    "[TZ_S_MENU_LANG]\nEnglish=Language\tg\nChinese Simplified=语言\tg\n"
    "[TZ_S_MENU_ASPECT]\nEnglish=Aspect ratio\ta\nChinese Simplified=显示比例\t\t     a\n"
    "[TZ_S_MENU_OPENLOCALFILE]\nEnglish=Open local file\nChinese Simplified=OPEN-ZH\n"
    "[IDS_TIPS_MINIMIZE]\nEnglish=Minimise\nChinese Simplified=MIN-ZH\n"
    "[IDS_TIPS_AddFile]\nEnglish=Add files\nChinese Simplified=ADD-ZH\n"
    "[IDS_TIPS_LOGIN]\nEnglish=Login\nChinese Simplified=LOGIN-ZH\n"
    "[TZ_S_SET_CANCEL]\nEnglish=Cancel\nChinese Simplified=CANCEL-ZH\n"
    "[IDS_TIPS_REMEMBER]\nEnglish=Remember\nChinese Simplified=REMEMBER-ZH\n"
    "[TZ_S_LINK_SHUTDOWN]\nEnglish=Link lost\n"
    "[IDS_TIP_NO_SIGNAL]\nEnglish=No signal\n";

class MainWindow : public ::testing::Test {
 protected:
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;
  std::unique_ptr<CPlayList> playList;  // the program always has its play list
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg;

  // The source letters sent to the box, with their force flag.
  std::vector<std::pair<char, int>> Sources() const {
    std::vector<std::pair<char, int>> out;
    for (const RecordingLibraries::Call& c : libs.CallsOf("NetSndOtherSetSourceCmd"))
      out.emplace_back(c.args[0][0], std::stoi(c.args[1]));
    return out;
  }
  std::vector<tv_cmd> Tv() const { return libs.TvCmds(); }
  // The player's sound as asked: volume and mute.
  std::vector<std::pair<long, int>> Sounds() const {
    std::vector<std::pair<long, int>> out;
    for (const auto& n : libs.NumbersOf("SetSound")) out.emplace_back(n[0], static_cast<int>(n[1]));
    return out;
  }

  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "main_window_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    const std::filesystem::path skins = std::filesystem::path(CORVANE_BIN_DIR) / "skins";
    if (std::filesystem::exists(skins))
      std::filesystem::copy(skins, folder.dir() / "skins",
                            std::filesystem::copy_options::recursive);
    folder.write(folder.setup("Language.ini"), kLanguageIni);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    SetLibraries(&libs);
    TZ_UI_Config& c = theApp.m_config;
    c.m_strlanguage = L"English";
    c.m_Language = 0;
    c.m_nBoxKind = 1;
    c.m_nUserType = 0;
    c.m_bRelayID = 0;
    c.m_BuffOn = 0;
    c.m_CurrAspect = 0;
    c.m_Volume = 500;
    c.m_mute = 0;
    c.m_OSDEnable = 1;
    c.m_nCurChannel = 0;
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    c.m_nVideoSource = 2;
    c.m_nSelectedSource = 0;
    c.m_AutoLogin = 0;
    theApp.m_strLoginID = L"AB12CD34";
    CreateUserDataFolder(theApp.m_strLoginID);
    playList = std::make_unique<CPlayList>();
    theApp.m_pPlayList = playList.get();
    dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
    dlg->show();
  }
  void TearDown() override {
    dlg.reset();
    theApp.m_pPlayList = nullptr;
    playList.reset();
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_strLoginID.clear();
  }

  void State(int s) {
    theApp.m_nUIState = s;
    dlg->UpdateControls(0x1111);
  }
  LRESULT Send(UINT msg, WPARAM w, LPARAM l = 0) { return SendMessage(dlg->hwnd(), msg, w, l); }
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }
  static QString ActionText(QMenu* m, int id) {
    auto* a = m->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id));
    return a ? a->text() : QStringLiteral("<none>");
  }
  // A table as the box sends it: 32-byte name, then 40-byte records.
  static std::vector<std::uint8_t> BoxTable(std::initializer_list<std::pair<int, const char*>> ch) {
    std::vector<std::uint8_t> t(32, 0);
    std::memcpy(t.data(), "Box", 3);
    for (auto [id, name] : ch) {
      std::uint8_t r[40] = {};
      const std::int32_t freq = 1000 + id;
      std::memcpy(r, &id, 4);
      std::memcpy(r + 4, &freq, 4);
      std::memcpy(r + 8, name, std::strlen(name));
      t.insert(t.end(), r, r + 40);
    }
    return t;
  }
  void SendTable(const std::vector<std::uint8_t>& t, int count) {
    // As the bridge delivers it: decoded, or no record.
    NET_CHANNEL_TABLE table;
    const bool ok = NetReadChannelTable(t.data(), t.size(), static_cast<std::uint32_t>(count), table);
    SendRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>(dlg->hwnd(), 0, static_cast<LPARAM>(count) << 16,
                                            ok ? std::make_shared<const NET_CHANNEL_TABLE>(table) : nullptr);
  }
};

TEST_F(MainWindow, LayoutFollowsTheSkinAtEverySize) {
  const SkinLayout& skin = theApp.m_config.m_skin;
  ASSERT_FALSE(skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].isNull())
      << "skin not generated";
  for (QSize size : {QSize(500, 448), QSize(900, 640)}) {
    SCOPED_TRACE(size.width());
    dlg->resize(size);
    const int w = dlg->width(), h = dlg->height();
    ASSERT_EQ(QSize(w, h), size);
    for (int id = 1000; id <= 1010; ++id) {
      const SkinRect& r = skin.m_buttonRects[id - 1000];
      EXPECT_EQ(FindControl(dlg.get(), id)->geometry(),
                QRect(SkinOrigin(r, w, h), QSize(r.cx, r.cy)))
          << id;
    }
    EXPECT_EQ(dlg->m_sliderBuffer->geometry(), QRect(4, h - 50, w - 43, 8));
    // The buffer label sits beside the bar, inside the right border, with
    // room for its whole text.
    const QRect label = dlg->m_lblBuffer->geometry();
    EXPECT_GT(label.left(), dlg->m_sliderBuffer->geometry().right() - 1);
    EXPECT_LE(label.right(), w - 4);
    EXPECT_GE(label.width(), QFontMetrics(dlg->m_fontSmall).horizontalAdvance(QStringLiteral("10min")));
    EXPECT_GE(label.height(), QFontMetrics(dlg->m_fontSmall).height());
    // Free aspect fills the video area.
    EXPECT_EQ(dlg->m_videoBox->geometry(), QRect(2, 36, w - 4, h - 89));
  }
  // 4:3 in an area of 796 x 411.
  dlg->resize(800, 500);
  dlg->ApplyAspect(1);
  EXPECT_EQ(dlg->m_videoBox->geometry(), QRect(126, 36, 548, 411));
  EXPECT_EQ(dlg->m_rcVideo, QRect(126, 36, 548, 411));
  dlg->ApplyAspect(2);
  EXPECT_EQ(dlg->m_videoBox->geometry().size(), QSize(730, 411));
  // Any point drags the window; the bottom-right 20 px square sizes it.
  using D = TZ_UI_RavavPlayDlg;
  EXPECT_EQ(dlg->HitTest(QPoint(10, 10)), D::HTCAPTION);
  EXPECT_EQ(dlg->HitTest(QPoint(400, 250)), D::HTCAPTION);
  EXPECT_EQ(dlg->HitTest(QPoint(781, 481)), D::HTBOTTOMRIGHT);
  EXPECT_EQ(dlg->HitTest(QPoint(779, 481)), D::HTCAPTION);
  dlg->ToggleMaximize();
  EXPECT_EQ(dlg->HitTest(QPoint(10, 10)), D::HTCLIENT);
  dlg->ToggleMaximize();
  EXPECT_EQ(dlg->size(), QSize(800, 500));
  // The window never gets smaller than the frame.
  dlg->resize(300, 200);
  EXPECT_GE(dlg->width(), 500);
  EXPECT_GE(dlg->height(), 448);
}

TEST_F(MainWindow, TitleButtonsFollowTheStateTable) {
  theApp.m_config.m_BuffOn = 1;  // no time-shift overrides in these rows
  struct Row {
    int state;
    int expect[7];
  };
  const Row rows[] = {
      {0, {1, 1, 1, 0, 1, 1, 0}},  {1, {1, 0, 0, 0, 0, 0, 0}},  {3, {1, 0, 1, 0, 0, 0, 0}},
      {9, {1, 0, 0, 0, 0, 0, 0}},  {16, {1, 1, 1, 0, 0, 1, 1}}, {19, {1, 1, 1, 1, 1, 1, 1}},
      {22, {1, 0, 0, 1, 0, 0, 0}}, {25, {1, 1, 0, 0, 1, 1, 0}}, {26, {1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    State(r.state);
    for (int i = 0; i < 7; ++i) {
      EXPECT_TRUE(dlg->TitleButton(i)->isVisible()) << i;
      EXPECT_EQ(dlg->TitleButton(i)->isEnabled(), r.expect[i] == 1) << i;
    }
  }
  // Out-of-range states read a defined row, never past the table.
  EXPECT_EQ(TitleButtonRule(27, 3), TitleButtonRule(0, 3));
  EXPECT_EQ(TitleButtonRule(-1, 0), 1);

  // Box kind 0: the source button stays disabled even where the row enables it.
  theApp.m_config.m_nBoxKind = 0;
  for (int s : {17, 19, 22}) {
    State(s);
    EXPECT_FALSE(dlg->TitleButton(3)->isEnabled()) << s;
  }
  // User type 1 disables settings, except on a relay ID.
  theApp.m_config.m_nUserType = 1;
  State(19);
  EXPECT_FALSE(dlg->TitleButton(4)->isEnabled());
  theApp.m_config.m_bRelayID = 1;
  State(19);
  EXPECT_TRUE(dlg->TitleButton(4)->isEnabled());
}

TEST_F(MainWindow, SwitchButtonsBarAndVolumeByStateAndTimeShift) {
  State(0);
  EXPECT_FALSE(dlg->m_btnPause->isEnabled());
  EXPECT_EQ(dlg->m_btnPause->m_nPosition, 1);
  EXPECT_TRUE(dlg->m_btnMax->isEnabled());
  EXPECT_FALSE(dlg->m_btnMute->isEnabled());
  EXPECT_FALSE(dlg->m_sliderBuffer->isEnabled());
  EXPECT_EQ(dlg->m_sliderVolume->m_nState, 0);

  State(1);
  EXPECT_EQ(dlg->m_sliderVolume->m_nState, 3);
  State(13);
  EXPECT_EQ(dlg->m_btnPause->m_nPosition, 0);

  // Time-shift off: live view's pause is off, the bar is emptied and off.
  dlg->m_sliderBuffer->SetBufferedPos(100);
  dlg->m_sliderBuffer->SetPos(50);
  State(2);
  EXPECT_FALSE(dlg->m_btnPause->isEnabled());
  EXPECT_TRUE(dlg->m_btnRecord->isEnabled());
  EXPECT_TRUE(dlg->TitleButton(3)->isEnabled());
  EXPECT_FALSE(dlg->m_sliderBuffer->isEnabled());
  EXPECT_EQ(dlg->m_sliderBuffer->m_nPos, 0u);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nBufferedEnd, 0u);
  // Time-shift on: record and source off, pause and bar on.
  theApp.m_config.m_BuffOn = 1;
  State(2);
  EXPECT_TRUE(dlg->m_btnPause->isEnabled());
  EXPECT_FALSE(dlg->m_btnRecord->isEnabled());
  EXPECT_FALSE(dlg->TitleButton(3)->isEnabled());
  EXPECT_TRUE(dlg->m_sliderBuffer->isEnabled());

  // The buffer label's colour tells whether time-shift was on at start.
  EXPECT_EQ(dlg->m_lblBuffer->m_crText, 0xC0C0C0u);
  EXPECT_EQ(TZ_UI_RavavPlayDlg().m_lblBuffer->m_crText, 0xEFB263u);

  // State 26 keeps the switch buttons of the state before and a normal volume.
  State(16);
  const bool pause = dlg->m_btnPause->isEnabled(), bar = dlg->m_sliderBuffer->isEnabled();
  State(26);
  EXPECT_EQ(dlg->m_btnPause->isEnabled(), pause);
  EXPECT_EQ(dlg->m_sliderBuffer->isEnabled(), bar);
  EXPECT_EQ(dlg->m_sliderVolume->m_nState, 0);

  // The file menu's first item only where a file can be opened from the box.
  auto* openBox = dlg->FileMenu()->findChild<QAction*>(QStringLiteral("ctl_32883"));
  for (auto [s, on] : {std::pair{2, true}, {0, false}, {17, true}, {26, true}, {3, false}}) {
    State(s);
    EXPECT_EQ(openBox->isEnabled(), on) << s;
  }
}

TEST_F(MainWindow, MenusAreTextedAndFollowTheLanguage) {
  TZ_UI_CLoginDialog login;
  theApp.m_pLoginDlg = &login;
  login.OnInitDialog();
  QMenu* popup = dlg->PopupMenu();
  EXPECT_EQ(ActionText(popup, 32900), QStringLiteral("Snapshot"));
  EXPECT_EQ(ActionText(dlg->FileMenu(), 32884), QStringLiteral("Open local file"));
  QMenu* lang = SubMenuAt(popup, kLangSubMenuPos);
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang->title(), QStringLiteral("Language"));
  EXPECT_TRUE(lang->findChild<QAction*>(QStringLiteral("ctl_34001"))->isChecked());
  EXPECT_EQ(FindControl(dlg.get(), 1000)->toolTip(), QStringLiteral("Minimise"));

  dlg->OnCommand(34002);
  EXPECT_EQ(theApp.m_config.m_Language, 1);
  EXPECT_EQ(theApp.m_config.m_strlanguage, L"Chinese Simplified");
  EXPECT_EQ(ActionText(popup, 32900), QStringLiteral("SNAP-ZH"));
  // The sub-menus were found by their captions and took the new ones.
  EXPECT_EQ(lang->title(), QStringLiteral("语言"));
  EXPECT_EQ(SubMenuAt(popup, 9)->title(), QStringLiteral("显示比例"));
  std::wstring caption;
  ASSERT_TRUE(dlg->m_popupMenu.GetSubMenu(0)->GetMenuString(9, caption, MF_BYPOSITION));
  EXPECT_EQ(caption, L"显示比例\t\t     a");
  EXPECT_EQ(ActionText(dlg->FileMenu(), 32884), QStringLiteral("OPEN-ZH"));
  EXPECT_EQ(FindControl(dlg.get(), 1000)->toolTip(), QStringLiteral("MIN-ZH"));
  // The login pane and the play list are re-texted too.
  EXPECT_EQ(FindControl(playList.get(), 1200)->toolTip(), QStringLiteral("ADD-ZH"));
  EXPECT_EQ(FindControl(&login, 900)->toolTip(), QStringLiteral("LOGIN-ZH"));
  EXPECT_EQ(FindControl(&login, 32935)->toolTip(), QStringLiteral("CANCEL-ZH"));
  EXPECT_EQ(FindControl(&login, 1019)->toolTip(), QStringLiteral("REMEMBER-ZH"));
  for (QAction* a : lang->actions())
    EXPECT_EQ(a->isChecked(), a->objectName() == QStringLiteral("ctl_34002"));

  // Korean, the fifth item: index 4, its name from the item's text.
  dlg->OnCommand(34005);
  EXPECT_EQ(theApp.m_config.m_Language, 4);
  EXPECT_EQ(theApp.m_config.m_strlanguage, L"Korean");
  for (QAction* a : lang->actions())
    EXPECT_EQ(a->isChecked(), a->objectName() == QStringLiteral("ctl_34005"));

  // The popup runs the chosen command; other ids of the range do nothing.
  theApp.m_nUIState = 2;
  prompter.answers.push_back(32923);
  dlg->ShowPopupMenu(QPoint(10, 10));
  EXPECT_EQ(theApp.m_config.m_CurrAspect, 1);
  dlg->UpdateMenus();
  EXPECT_TRUE(popup->findChild<QAction*>(QStringLiteral("ctl_32923"))->isChecked());
  EXPECT_FALSE(popup->findChild<QAction*>(QStringLiteral("ctl_32922"))->isChecked());
  dlg->OnCommand(40123);
  EXPECT_EQ(theApp.m_nUIState, 2);

  // A colour choice changes nothing; the check follows the stored scheme.
  dlg->m_nSkinColour = 2;
  prompter.answers.push_back(32869);
  dlg->OnCommand(1016);
  EXPECT_EQ(dlg->m_nSkinColour, 2);
  EXPECT_TRUE(dlg->ColourMenu()->findChild<QAction*>(QStringLiteral("ctl_32870"))->isChecked());
  theApp.m_pLoginDlg = nullptr;
}

TEST_F(MainWindow, TheShippedTextsKeepBothSubMenusFindableInEveryLanguage) {
  // The popup finds its two sub-menus by the caption they have now: after the
  // texts of any language the next language switch must still find them.
  std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "resources" / "Setup" / "Language.ini",
                             folder.setup("Language.ini"), std::filesystem::copy_options::overwrite_existing);
  COfficeXPMenu* popup = dlg->m_popupMenu.GetSubMenu(0);
  auto caption = [&](int pos) {
    std::wstring text;
    EXPECT_TRUE(popup->GetMenuString(pos, text, MF_BYPOSITION)) << pos;
    return text;
  };
  for (const wchar_t* language : {L"Chinese Simplified", L"Chinese Traditional", L"Japanese", L"Korean"}) {
    SCOPED_TRACE(QString::fromWCharArray(language).toStdString());
    // Texted in the language, as at a start in it.
    theApp.m_config.m_strlanguage = language;
    dlg->ApplyMenuTexts();
    EXPECT_EQ(caption(9), GetLangText("TZ_S_MENU_ASPECT"));
    EXPECT_EQ(caption(kLangSubMenuPos), GetLangText("TZ_S_MENU_LANG"));
    EXPECT_NE(caption(kLangSubMenuPos), L"Language\tg");
    dlg->OnCommand(34001);
    EXPECT_EQ(caption(9), L"Aspect ratio\ta");
    EXPECT_EQ(caption(kLangSubMenuPos), L"Language\tg");
  }
}

TEST_F(MainWindow, ConnectingAnimationRunsWhileALoginIsUnderWay) {
  TZ_UI_CLoginDialog login;
  theApp.m_pLoginDlg = &login;
  auto* ani = qobject_cast<CPictureEx*>(FindControl(&login, 1359));
  ASSERT_NE(ani, nullptr);
  EXPECT_FALSE(ani->isVisible());
  Send(TZ_UI_MSG_LOGIN_STARTED, 1, 1);
  EXPECT_TRUE(login.Connecting());
  EXPECT_TRUE(ani->isVisible());
  EXPECT_EQ(ani->FrameCount(), 12);
  EXPECT_TRUE(ani->HasThread());
  // In place of the login button, which waits meanwhile.
  const QRect button = FindControl(&login, 900)->geometry();
  EXPECT_LE((ani->geometry().center() - button.center()).manhattanLength(), 2);
  EXPECT_FALSE(FindControl(&login, 900)->isVisible());
  // The link going down ends it.
  Send(TZ_UI_MSG_LINK_CLOSED, 0);
  EXPECT_FALSE(login.Connecting());
  EXPECT_FALSE(ani->isVisible());
  EXPECT_FALSE(ani->HasThread());
  theApp.m_pLoginDlg = nullptr;
}

TEST(PopupMenuRules, EnabledAndCheckedByContext) {
  struct Case {
    UINT id;
    TZ_UI_MenuContext ctx;
    bool enabled, checked;
  };
  auto ctx = [](int state, int user = 0, int relay = 0, int buff = 0) {
    TZ_UI_MenuContext c;
    c.state = state;
    c.userType = user;
    c.relayID = relay;
    c.buffOn = buff;
    c.boxKind = 1;
    c.aspect = 1;
    c.osdEnable = 1;
    return c;
  };
  const Case cases[] = {
      {32898, ctx(2), true, false},       {32898, ctx(2, 0, 1), false, false},
      {32898, ctx(3), false, false},      {32900, ctx(22), true, false},
      {32900, ctx(0), false, false},      {32936, ctx(5), true, false},
      {32936, ctx(5, 2), false, false},   {32940, ctx(17), false, false},
      {32903, ctx(2), true, true},        {32903, ctx(5), false, true},
      {32907, ctx(1), false, false},      {32922, ctx(17), true, false},
      {32923, ctx(17), false, true},      {32925, ctx(22), true, false},
      {32913, ctx(2), true, false},       {32913, ctx(2, 0, 0, 1), false, false},
      {32913, ctx(2, 1), false, false},   {32913, ctx(2, 1, 1), true, false},
      {32913, ctx(16), false, false},     {32917, ctx(1), true, false},
  };
  for (const Case& c : cases) {
    bool checked = !c.checked;
    EXPECT_EQ(PopupItemEnabled(c.id, c.ctx, &checked), c.enabled) << c.id << " " << c.ctx.state;
    EXPECT_EQ(checked, c.checked) << c.id;
  }
}

TEST_F(MainWindow, SourceButtonAndTheBoxsAnswers) {
  State(2);
  ASSERT_TRUE(ClickControl(dlg.get(), 1003));
  ASSERT_EQ(Sources().size(), 1u);
  EXPECT_EQ(Sources()[0], std::make_pair('C', 0));
  EXPECT_EQ(dlg->m_nPendingState, 5);

  // The box confirms, with no signal on the new input.
  Send(TZ_UI_MSG_SOURCE_SET, 0);
  EXPECT_EQ(theApp.m_nUIState, 5);
  EXPECT_EQ(theApp.m_config.m_nSelectedSource, 1);
  EXPECT_EQ(theApp.m_config.m_nVideoSource, 0);
  EXPECT_EQ(libs.TextsOf("ShowChangeSourceText").back(), L"AV");
  EXPECT_TRUE(timers.IsSet(dlg->hwnd(), TZ_UI_RavavPlayDlg::IDT_SOURCE_SWITCH));
  timers.advance(2999);
  EXPECT_TRUE(MessageKeys().empty());
  timers.advance(1);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_TIP_NO_SIGNAL"});
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), TZ_UI_RavavPlayDlg::IDT_SOURCE_SWITCH));

  // Back to TV; the box says the source is taken, the user takes it over.
  ClickControl(dlg.get(), 1003);
  EXPECT_EQ(Sources().back(), std::make_pair('T', 0));
  prompter.answers.push_back(IDYES);
  Send(TZ_UI_MSG_SOURCE_BUSY, 1);
  EXPECT_EQ(Sources().back(), std::make_pair('T', 1));
  EXPECT_EQ(dlg->m_nPendingState, 2);
  Send(TZ_UI_MSG_SOURCE_BUSY, 2);
  EXPECT_EQ(MessageKeys().back(), "TZ_S_SOURCE_TAKE_UP");

  // The menu's letters, and the box reporting its source by itself.
  const std::pair<int, char> menu[] = {{32785, 'T'}, {32786, 'C'}, {32787, 'D'}};
  for (auto [cmd, letter] : menu) {
    dlg->OnCommand(cmd);
    EXPECT_EQ(Sources().back().first, letter);
  }
  Send(TZ_UI_MSG_VIDEO_SOURCE, 3);
  EXPECT_EQ(theApp.m_nUIState, 8);
  Send(TZ_UI_MSG_VIDEO_SOURCE, 1);
  EXPECT_EQ(theApp.m_nUIState, 23);
  EXPECT_EQ(libs.TextsOf("ShowChangeSourceText").back(), L"SV");

  // Box kind 0 has no source switch.
  const size_t sent = Sources().size();
  theApp.m_config.m_nBoxKind = 0;
  State(2);
  dlg->OnSourceButton();
  Send(TZ_UI_MSG_SOURCE_BUSY, 1);
  EXPECT_EQ(Sources().size(), sent);
}

TEST_F(MainWindow, ChannelTableFromTheBoxIsStoredAndTuned) {
  State(2);
  const auto t = BoxTable({{5, "One"}, {9, "Two"}, {14, "Three"}});
  SendTable(t, 3);
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_EQ(c.m_arrChannels.size(), 3u);
  EXPECT_EQ(c.m_arrChannels[2].name, L"Three");
  // Written to the box's default table and recorded in its history.
  const std::filesystem::path file = folder.dir() / "UserData" / "AB12CD34" / "default.tlb";
  ASSERT_TRUE(std::filesystem::exists(file));
  TZ_UI_Config other;
  EXPECT_EQ(other.LoadChannelTable(c.m_strTableFile), 0);
  EXPECT_EQ(other.m_arrChannels.size(), 3u);
  std::wstring recorded;
  c.GetString(L"Channel Table", L"Table", &recorded, L"", GetHistoryIniPath(L"AB12CD34"));
  EXPECT_EQ(recorded, c.m_strTableFile);
  EXPECT_EQ(recorded, WideFromPath(file));  // the host's path, in one form
  // No last channel yet: the first is tuned by its id and frequency.
  ASSERT_EQ(Tv().size(), 1u);
  EXPECT_EQ(Tv()[0].type, 0u);
  EXPECT_EQ(Tv()[0].channel_id, 5);
  EXPECT_EQ(Tv()[0].freq, 1005u);

  // The box reports channel 9: current, remembered.
  Send(TZ_UI_MSG_TV_CHANNEL_ID, 9);
  EXPECT_EQ(c.m_nCurChannel, 1);
  EXPECT_EQ(c.CurChannelName(), L"Two");
  int last = 0;
  c.GetInt(L"Last Channel", L"channel", &last, -1, GetHistoryIniPath(L"AB12CD34"));
  EXPECT_EQ(last, 9);

  // Up and down step the keypad through the table and wrap; the box's
  // confirmation makes each the current channel.
  CRightPanel panel;
  theApp.m_pRightPanel = &panel;
  panel.FillChannelLists();
  for (auto [key, id] : {std::pair{Qt::Key_Up, 14}, {Qt::Key_Up, 5}, {Qt::Key_Down, 14}, {Qt::Key_Down, 9}}) {
    QTest::keyClick(dlg.get(), key);
    EXPECT_EQ(Tv().back().channel_id, id);
    Send(TZ_UI_MSG_TV_SET_CHANNEL_OK, 0);
  }
  theApp.m_pRightPanel = nullptr;
  // An unknown id is shown as its number.
  Send(TZ_UI_MSG_TV_CHANNEL_ID, 77);
  EXPECT_EQ(libs.TextsOf("ShowChannelText").back(), L"77");

  // A second table comes in: the remembered channel 9 is tuned.
  SendTable(t, 3);
  EXPECT_EQ(Tv().back().channel_id, 9);

  // A table that does not decode (a count larger than the bytes sent) and
  // a failure from the bridge replace nothing.
  SendTable(BoxTable({{1, "A"}, {2, "B"}}), 200);
  EXPECT_EQ(c.m_arrChannels.size(), 3u);
  Send(TZ_UI_MSG_TV_TABLE_RECEIVED, 0, LPARAM(2) << 16);
  EXPECT_EQ(c.m_arrChannels.size(), 3u);
  // The decoded table the bridge posts is loaded.
  NET_CHANNEL_TABLE two;
  two.channels = {{1, 1001, "A"}, {2, 1002, "B"}};
  SendRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>(dlg->hwnd(), 0, LPARAM(2) << 16, two);
  ASSERT_EQ(c.m_arrChannels.size(), 2u);
  EXPECT_EQ(c.m_arrChannels[1].name, L"B");

  // The channel command failed.
  Send(TZ_UI_MSG_TV_CMD_FAILED, 0);
  EXPECT_EQ(MessageKeys().back(), "TZ_S_TV_SET_CHN_FAIL");
}

TEST_F(MainWindow, EmptyTablesAskForAScanAndRelayIdsMapChannels) {
  State(2);
  prompter.answers.push_back(IDNO);
  SendTable(BoxTable({}), 0);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_CHNL_IS_EMPTY"});
  prompter.answers.push_back(IDYES);
  Send(TZ_UI_MSG_TV_TABLE_EMPTY, 0);
  ASSERT_FALSE(prompter.records.empty());
  EXPECT_EQ(prompter.records.back().kind, PromptRecord::Modal);  // the settings sheet

  // Relay ID: only the channels the relay maps are kept, and tuning sends
  // the mapped id.
  prompter.records.clear();
  theApp.m_config.m_bRelayID = 1;
  libs.channelIds = [](int id) {
    const std::pair<int, int> map[] = {{0, 9}, {1, 14}, {3, 9}};
    for (auto [from, to] : map)
      if (from == id) return to;
    return 0;
  };
  SendTable(BoxTable({{5, "One"}, {9, "Two"}, {14, "Three"}}), 3);
  ASSERT_EQ(theApp.m_config.m_arrChannels.size(), 2u);
  EXPECT_EQ(theApp.m_config.m_arrChannels[0].id, 9);
  const size_t before = Tv().size();
  EXPECT_TRUE(dlg->TuneChannelById(3));
  ASSERT_EQ(Tv().size(), before + 1);
  EXPECT_EQ(Tv().back().channel_id, 9);
  EXPECT_EQ(theApp.m_config.m_nPendingChannelId, 3);
  EXPECT_FALSE(dlg->TuneChannelById(2));  // the relay maps it to 0: nothing sent
  EXPECT_EQ(Tv().size(), before + 1);
}

// One mute state: after every step the button image, the player's last mute
// argument and the stored setting agree.
TEST_F(MainWindow, MuteStaysOneStateThroughEveryReset) {
  State(2);
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_FALSE(Sounds().empty());
    const int muted = theApp.m_config.m_mute;
    EXPECT_EQ(dlg->m_btnMute->m_nPosition, muted);
    EXPECT_EQ(Sounds().back().second, muted);
    EXPECT_EQ(dlg->m_sliderVolume->m_nState == 3 ? 1 : 0, muted);
  };
  struct Reset {
    const char* name;
    UINT msg;
    WPARAM w;
  };
  const Reset resets[] = {
      {"source report", TZ_UI_MSG_SOURCE_SET, 1},
      {"video source", TZ_UI_MSG_VIDEO_SOURCE, 2},
      {"quality OK", TZ_UI_MSG_VIDEO_QUALITY_OK, 0},
      {"link loss", TZ_UI_MSG_LINK_CLOSED, 0},
  };
  for (const Reset& r : resets) {
    SCOPED_TRACE(r.name);
    State(2);
    ASSERT_TRUE(ClickControl(dlg.get(), 1009));
    EXPECT_EQ(theApp.m_config.m_mute, 1);
    agree("mute");
    Send(r.msg, r.w);
    EXPECT_EQ(theApp.m_config.m_mute, 0);
    agree("reset");
    State(2);
    ASSERT_TRUE(ClickControl(dlg.get(), 1009));  // mutes again, not a second unmute
    EXPECT_EQ(theApp.m_config.m_mute, 1);
    agree("mute after the reset");
    ASSERT_TRUE(ClickControl(dlg.get(), 1009));
    agree("unmute");
  }
  // A rebuilt graph starts with sound: a muted window tells it again.
  ASSERT_TRUE(ClickControl(dlg.get(), 1009));
  Send(TZ_UI_MSG_REBUILD_NET_GRAPH, 0);
  agree("rebuilt graph");
  // Logout leaves the window unmuted.
  ASSERT_TRUE(ClickControl(dlg.get(), 1005));
  EXPECT_EQ(theApp.m_config.m_mute, 0);
  agree("logout");
}

TEST(MainWindowTimers, IdsAreTheTableAndDistinct) {
  const std::vector<std::pair<std::string, UINT_PTR>> expected = {
      {"IDT_PANE_FOLLOW", 0x1001},    {"IDT_SCHEDULE_CHECK", 0x10FF}, {"IDT_SCHEDULE_RECHECK", 0xFF}, {"IDT_STATUS_TEXT", 0x1004},
      {"IDT_PLAY_POSITION", 0x1005},  {"IDT_RECORD_TIME", 0x1006},     {"IDT_SOURCE_SWITCH", 0x1007},
      {"IDT_RECORD_LENGTH", 0x1009},  {"IDT_KEEP_AWAKE", 0x2005},      {"IDT_IDLE", 0x10051},
  };
  std::vector<std::pair<std::string, UINT_PTR>> table;
  std::set<UINT_PTR> ids;
  for (const TZ_UI_TimerEntry& t : kMainWindowTimers) {
    table.emplace_back(t.name, t.id);
    ids.insert(t.id);
  }
  EXPECT_EQ(table, expected);
  EXPECT_EQ(ids.size(), table.size());
  EXPECT_EQ(TZ_UI_RavavPlayDlg::IDT_SOURCE_SWITCH, 0x1007u);
}

TEST_F(MainWindow, LinkLossInFullScreenReturnsToTheLoggedOutWindow) {
  TZ_UI_CLoginDialog login;
  theApp.m_pLoginDlg = &login;
  login.OnInitDialog();
  login.hide();
  dlg->m_bLoginPaneShown = 0;
  State(2);
  theApp.m_nBoxTaskRows = 4;
  dlg->ToggleFullScreen();
  ASSERT_TRUE(dlg->isFullScreen());
  Send(TZ_UI_MSG_LINK_CLOSED, 0, 1);
  EXPECT_EQ(theApp.m_nUIState, 0);
  EXPECT_FALSE(dlg->isFullScreen());
  EXPECT_TRUE(dlg->TitleButton(5)->isEnabled());
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(theApp.m_nBoxTaskRows, 0);
  theApp.m_pLoginDlg = nullptr;
}

TEST_F(MainWindow, MuteTogglesThePlayerAndTheImages) {
  State(2);
  ClickControl(dlg.get(), 1009);
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0], std::make_pair(500L, 1));
  EXPECT_EQ(dlg->m_btnMute->m_nPosition, 1);
  EXPECT_EQ(theApp.m_config.m_mute, 1);
  EXPECT_EQ(dlg->m_sliderVolume->m_nState, 3);
  ClickControl(dlg.get(), 1009);
  EXPECT_EQ(Sounds().back(), std::make_pair(500L, 0));
  EXPECT_EQ(dlg->m_btnMute->m_nPosition, 0);
  EXPECT_EQ(theApp.m_config.m_mute, 0);

  // A player that refuses changes nothing.
  libs.Answer("SetSound", -1);
  ClickControl(dlg.get(), 1009);
  EXPECT_EQ(dlg->m_btnMute->m_nPosition, 0);
  EXPECT_EQ(theApp.m_config.m_mute, 0);
}

TEST_F(MainWindow, LogoutAndLinkLossEndLoggedOut) {
  State(2);
  SendTable(BoxTable({{5, "One"}}), 1);
  ClickControl(dlg.get(), 1009);  // muted
  ASSERT_TRUE(ClickControl(dlg.get(), 1005));
  EXPECT_EQ(theApp.m_nUIState, 0);
  EXPECT_EQ(libs.Count("NetTearDown"), 1u);
  EXPECT_EQ(libs.Count("Release"), 1u);
  EXPECT_EQ(Sounds().back().second, 0);  // unmuted on the way out
  EXPECT_TRUE(dlg->LogoShown());  // no frozen picture
  EXPECT_TRUE(theApp.m_config.m_arrChannels.empty());
  EXPECT_FALSE(dlg->TitleButton(3)->isEnabled());

  // Link lost while watching: logged out with its message, from any state.
  for (int s : {2, 3, 8, 17}) {
    State(s);
    prompter.records.clear();
    Send(TZ_UI_MSG_LINK_CLOSED, 0, 1);
    EXPECT_EQ(theApp.m_nUIState, 0) << s;
    EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_LINK_SHUTDOWN"}) << s;
    EXPECT_TRUE(dlg->LogoShown()) << s;
    dlg->ShowLogo(false);
  }
  State(5);
  prompter.records.clear();
  Send(TZ_UI_MSG_FORCE_LOGOUT, 0);
  EXPECT_EQ(theApp.m_nUIState, 0);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_FORCE_LOGOUT_MSG"});
  Send(TZ_UI_MSG_PERMISSION_DENIED, 0);
  EXPECT_EQ(MessageKeys().back(), "TZ_S_PERMISSION_DENIED");

  // The time-shift file could not be written in a folder that can be: live
  // view goes on, the user is told with the disk-space message.
  State(2);
  prompter.records.clear();
  Send(TZ_UI_MSG_DISK_SPACE_LOW, 1);
  EXPECT_EQ(theApp.m_nUIState, 2);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_NO_ENOUGH_SPACE"});
}

TEST(VersionText, DottedNumbersComparedInOrder) {
  struct Case {
    const wchar_t* box;
    const wchar_t* required;
    int at_least;
  } cases[] = {
      {L"1.5.6", L"1.5.6", 1}, {L"1.5.7", L"1.5.6", 1}, {L"1.6.0", L"1.5.6", 1},
      {L"2.0.0", L"1.5.6", 1}, {L"1.5.5", L"1.5.6", 0}, {L"1.4.9", L"1.5.6", 0},
      {L"0.9.9", L"1.5.6", 0},
      // Numbers of more than one digit count whole.
      {L"1.10.2", L"1.5.6", 1}, {L"1.5.10", L"1.5.6", 1},
      // Missing parts count as 0; a text with no numbers is the oldest.
      {L"1.5", L"1.5.6", 0}, {L"", L"1.2.2", 0}, {L"V1.3.0 beta", L"1.3.0", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.at_least, TZ_UI_RavavPlayDlg::CompareVersionText(c.box, c.required)) << QString::fromWCharArray(c.box).toStdString();
}

TEST_F(MainWindow, BoxInformationSetsTheVersionClass) {
  auto info = [&](const char* version, std::size_t size) {
    std::vector<std::uint8_t> b(size, 0);
    if (size > 628) std::memcpy(b.data() + 628, version, std::min(std::strlen(version), size - 628));
    NET_BOX_INFO rec;
    SendRecord<TZ_UI_MSG_BOX_INFO>(dlg->hwnd(), 0, 0,
                                   NetRead(b.data(), b.size(), rec) ? std::make_shared<const NET_BOX_INFO>(rec) : nullptr);
  };
  theApp.m_config.m_nBoxKind = 0;
  info("1.5.6", 948);
  EXPECT_EQ(theApp.m_config.m_nBoxVersionClass, 1);
  info("1.5.2", 948);
  EXPECT_EQ(theApp.m_config.m_nBoxVersionClass, 0);
  theApp.m_config.m_nBoxKind = 3;
  info("1.2.2", 948);
  EXPECT_EQ(theApp.m_config.m_nBoxVersionClass, 1);
  // A record too short for the version text, and none at all, change nothing.
  info("", 600);
  Send(TZ_UI_MSG_BOX_INFO, 0);
  EXPECT_EQ(theApp.m_config.m_nBoxVersionClass, 1);
}

TEST_F(MainWindow, KeysTuneChannelsAndStepTheVolume) {
  State(2);
  theApp.m_config.m_nBoxKind = 0;
  SendTable(BoxTable({{5, "One"}, {7, "Two"}}), 2);
  libs.Clear();
  // The keys go to the TV keypad; the box confirms each channel.
  CRightPanel panel;
  theApp.m_pRightPanel = &panel;
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
    QTest::keyClick(dlg.get(), key);
    Send(TZ_UI_MSG_TV_SET_CHANNEL_OK, 0);
  }
  theApp.m_pRightPanel = nullptr;
  ASSERT_EQ(Tv().size(), 3u);
  EXPECT_EQ(Tv()[0].channel_id, 7);
  EXPECT_EQ(Tv()[1].channel_id, 5);  // wraps round
  EXPECT_EQ(Tv()[2].channel_id, 7);

  // Not in AV: no channel keys there.
  State(5);
  QTest::keyClick(dlg.get(), Qt::Key_Up);
  EXPECT_EQ(Tv().size(), 3u);

  // Right and Left step the volume by 100 within 0..1000 and lift a mute.
  ClickControl(dlg.get(), 1009);
  ASSERT_EQ(theApp.m_config.m_mute, 1);
  QTest::keyClick(dlg.get(), Qt::Key_Right);
  EXPECT_EQ(theApp.m_config.m_mute, 0);
  EXPECT_EQ(theApp.m_config.m_Volume, 600);
  for (int i = 0; i < 8; ++i) QTest::keyClick(dlg.get(), Qt::Key_Right);
  EXPECT_EQ(theApp.m_config.m_Volume, 1000);
  EXPECT_EQ(dlg->m_sliderVolume->m_nPos, 1000);
  EXPECT_EQ(Sounds().back(), std::make_pair(1000L, 0));
  for (int i = 0; i < 12; ++i) QTest::keyClick(dlg.get(), Qt::Key_Left);
  EXPECT_EQ(theApp.m_config.m_Volume, 0);
}

}  // namespace

namespace {

// Every title-bar button, switch and popup-menu item, in the logged-out
// window and in TV and AV view: each one either acts (a message, a window
// with content, a change of state, setting, window or pane, or a request to
// the box or the player) or is disabled. Nothing the user can click does
// nothing.
TEST_F(MainWindow, EveryButtonAndMenuItemActsOrIsDisabled) {
  struct Look {
    int state, osd, topMost, aspect, language, mute;
    bool visible, fullScreen, minimised;
    int maximised, tvPane, remotePane, playList, loginPane;
    QRect video;
    std::size_t prompts, sources, tearDowns, sounds, tv, requests;
    bool operator==(const Look&) const = default;
  };
  auto look = [&] {
    const TZ_UI_Config& c = theApp.m_config;
    return Look{theApp.m_nUIState, c.m_OSDEnable, c.m_TopMost, c.m_CurrAspect, c.m_Language, c.m_mute,
                dlg->isVisible(), dlg->isFullScreen(), dlg->isMinimized(), dlg->m_bMaximised,
                dlg->m_bTvPaneShown, dlg->m_bRemotePaneShown, dlg->m_bPlayListShown,
                dlg->m_bLoginPaneShown, dlg->m_rcVideo, prompter.records.size(), Sources().size(),
                libs.Count("NetTearDown"), Sounds().size(), Tv().size(),
                libs.DlCmds().size() + libs.PbCmds().size() + libs.Count("AVSnap") + libs.Count("AVRecord")};
  };
  std::vector<std::string> emptyWindows;
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    bool content = false;
    for (QWidget* w : d->findChildren<QWidget*>()) content = content || w->isVisibleTo(d);
    if (!content) emptyWindows.push_back(d->objectName().toStdString());
    return IDCANCEL;
  };
  struct View {
    int state;
    const char* name;
  };
  const View views[] = {{0, "logged out"}, {2, "TV"}, {5, "AV"}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    // Fresh each time: a window as the user finds it in this view.
    auto fresh = [&] {
      dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
      dlg->show();
      theApp.m_config.m_CurrAspect = 0;
      theApp.m_config.m_Language = 0;
      State(v.state);
      dlg->ApplyAspect(0);
    };
    fresh();
    std::vector<int> ids;
    for (int id = 1000; id <= 1010; ++id) ids.push_back(id);
    dlg->UpdateMenus();
    for (QAction* a : dlg->PopupMenu()->findChildren<QAction*>())
      if (ControlId(a) > 0) ids.push_back(ControlId(a));
    for (int id : ids) {
      SCOPED_TRACE(id);
      fresh();
      bool enabled;
      if (id <= 1010) {
        enabled = FindControl(dlg.get(), id)->isEnabled();
      } else {
        dlg->UpdateMenus();
        auto* a = dlg->PopupMenu()->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id));
        enabled = a && a->isEnabled();
        // A choice that is already made would change nothing: start elsewhere.
        if (id == 32922) theApp.m_config.m_CurrAspect = 1;
        if (id == 34001) theApp.m_config.m_Language = 2;
      }
      if (!enabled) continue;
      const Look before = look();
      if (id <= 1010) ClickControl(dlg.get(), id);
      else dlg->OnCommand(id);
      QCoreApplication::processEvents();
      EXPECT_FALSE(look() == before) << "enabled, and does nothing";
    }
  }
  EXPECT_TRUE(emptyWindows.empty()) << emptyWindows.front();
  prompter.onModal = nullptr;
}

}  // namespace
