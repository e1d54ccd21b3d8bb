// Names on their way to a box that speaks a code page of its own, one row a
// road, each through the program's windows over the real libraries and the
// simulated box (and relay servers) on loopback, checking the bytes the box
// got: a character the box's code page cannot write and a name longer in
// bytes than its field are told before anything is sent (never a '?', never
// cut); the box's own names (a remote profile's, one with a line break) go
// back exactly as they came, through the files that keep them; a code page
// no box can speak is told at start and the login still reaches the box.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QRadioButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../net/loopback_settings.h"
#include "channel_sheet.h"
#include "core/main_window.h"
#include "core/right_panel.h"
#include "core/ui_state.h"
#include "dialogs/ir_app.h"
#include "dialogs/ir_wizard.h"
#include "dialogs/remote_pane.h"
#include "net/boxid.h"
#include "net/relay_packets.h"
#include "platform/base/code_page.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "relay_answers.h"
#include "road_media.h"
#include "sim/box_names.h"
#include "sim/relay_server.h"
#include "windows_over_libraries.h"

namespace {

constexpr char kBox[] = "127.0.0.31";
constexpr char kRelay[] = "127.0.0.32";

class NamesRoad;

// One road: the box and the code page the program is given, what the user
// does, and what the box got of the name (nothing at all: nullopt).
struct NamesRow {
  const char* name;
  const char* codePage;  // configure.ini [Box Texts] CodePage ("UTF-8": a PC's usual locale)
  const char* boxNames;  // the box's names (sim/box_names.h); "": its own
  const char* boxId;     // six symbols: "qxG" a TV and AV box, "mi" a relay ID
  std::function<void(NamesRoad&)> act;
  std::function<std::optional<std::string>(NamesRoad&)> wire;
  std::optional<std::string> want;
  const char* told;  // the text the user is told
  const wchar_t* toldOf = nullptr;  // what that text names, when it names something
};

void PrintTo(const NamesRow& row, std::ostream* os) { *os << row.name; }

class NamesRoad : public WindowsOverLibraries,
                  public ChannelSheet,
                  public ::testing::WithParamInterface<NamesRow> {
 public:  // the rows act through it
  using WindowsOverLibraries::folder_;
  using WindowsOverLibraries::Messages;
  using WindowsOverLibraries::WaitFor;
  void SetUp() override {
    const NamesRow& row = GetParam();
    StartApp();
    SetLibraries(nullptr);
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                               folder_.setup("Language.ini"));
    std::string configure = RelayServersIni(kRelay);
    if (*row.codePage) configure += std::string("[Box Texts]\nCodePage=") + row.codePage + "\n";
    folder_.write(folder_.dir() / "configure.ini", configure);

    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    opt.lan = false;
    opt.boxId = row.boxId;
    ASSERT_TRUE(box_.Start(opt));
    box_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
    if (*row.boxNames) boxsim::UseBoxNames(box_, *boxsim::FindBoxNames(row.boxNames));
    // A relay ID is found by the relay service.
    ASSERT_TRUE(relay_.Start(kRelay));
    ScriptFindingTheBox(relay_, kBox, box_.RtspPort());
    id_ = BoxIdCheckSymbols(Utf8ToWide(row.boxId));
    // A box found directly; a relay ID through the relay service.
    if (!BoxIdIsRelay(std::wstring_view(id_)))
      boxDir_ = RememberDirectLink(id_, kBox, box_.RtspPort());
  }
  void TearDown() override {
    CloseSheet();
    wizard_.reset();
    theApp.m_pRemotePane = nullptr;
    pad_.reset();
    WindowsOverLibraries::TearDown();
    relay_.Stop();
    box_.Stop();
    SetAnsiCodePage("UTF-8");
  }

  // The program's windows as a session with them starts: the code page of
  // configure.ini read as the start reads it, logged in with the password
  // typed in the login pane; false when the password is refused there.
  bool LogIn(const QString& password = QStringLiteral("pw")) {
    UseConfiguredCodePage(L".\\configure.ini", nullptr);
    TZ_NET_Settings s = LoopbackNetSettings();
    PointAtRelay(s, kRelay, relay_.Port(), 2000000);
    s.configureIni = (folder_.dir() / "configure.ini").string();
    StartManagers(s);
    StartFromLiveTvSettings();
    theApp.m_config.m_AutoLogin = 0;
    OpenWindows();
    login_->m_editPassword->setText(password);
    const std::size_t told = prompter_.messages().size();
    if (!login_->isVisible()) ClickControl(dlg_.get(), 1005);
    ClickControl(login_.get(), 900);
    return WaitFor([&] {
             return prompter_.messages().size() > told || (theApp.m_nUIState == UI_STATE_TV_PLAY &&
                                                           !theApp.m_config.m_arrChannels.empty());
           }) &&
           theApp.m_nUIState == UI_STATE_TV_PLAY;
  }
  // Save, "Send to the box" on the Channel page; back when the user is told
  // how it went.
  void SendTheList() {
    if (!page_) OpenPage();
    const std::size_t told = prompter_.messages().size();
    prompter_.answers.push_back(int(P::ID_UPLOAD_TO_BOX));
    Click(P::IDC_SAVE);
    WaitFor([&] { return prompter_.messages().size() > told; });
  }
  // The name of channel `n` (1, 2) in the list the box was sent.
  std::optional<std::string> SentChannelName(std::size_t n) const {
    if (CountFrames(box_, DUD_TV_PUT_TABLE) == 0) return std::nullopt;
    const std::vector<std::uint8_t> t = box_.firmware.tv.Table();
    const std::size_t at = 36 + 40 * (n - 1) + 8;
    if (t.size() < at + 32) return std::string("(short)");
    return ReadField(reinterpret_cast<const char*>(t.data() + at), 32);
  }
  // The IR wizard as the remote pad's Setting button opens it, on the way
  // of `type` (2 send a saved profile, 3 save the box's to a file) with
  // the file the user picks.
  void RunIRWizard(int type, const std::wstring& file) {
    wizard_ = std::make_unique<CWizardFrame>(nullptr);
    theApp.m_config.m_nIRLearnState = 1;
    ASSERT_TRUE(wizard_->Create());
    prompter_.paths.push_back(file);
    wizard_->m_typePage.m_radios[type]->setChecked(true);
    wizard_->OnCommand(ID_WIZNEXT);
    ASSERT_TRUE(WaitFor([&] { return wizard_->Ended(); })) << Messages();
    wizard_.reset();
  }
  // The program as it starts from its folder: the box remembered at an
  // address the user gave, the automatic login on; `then` runs while the
  // main window is up.
  void RunProgram(const std::function<void()>& then) {
    folder_.write(folder_.setup("property.ini"),
                  "[Save]\nFirstDetect=0\nstrlanguage=English\n[Connect_setting]\nAutoLogin=1\n"
                  "[Remember User]\nID=" +
                      WideToUtf8(id_) + "\n");
    folder_.write(boxDir_ / "history.ini",
                  std::string("[Last Config]\nLinkTypeFlag=2\nSpecifyIP=") + kBox +
                      "\nSpecifyRtspPort=" + std::to_string(box_.RtspPort()) + "\n");
    for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"})
      folder_.addModule("fake_ok.so", m);
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (!dynamic_cast<TZ_UI_RavavPlayDlg*>(d)) return std::nullopt;
      d->show();
      then();
      return IDCANCEL;
    };
    theApp.InitInstance();
    theApp.ExitInstance();
    prompter_.onModal = nullptr;
  }

  boxsim::BoxSim box_;
  boxsim::RelayServer relay_;
  std::filesystem::path boxDir_;
  std::unique_ptr<CWizardFrame> wizard_;
  std::unique_ptr<TZ_UI_RemotePaneDlg> pad_;
};

// A channel renamed on the Channel page, then the list sent.
std::function<void(NamesRoad&)> RenameOnThePage(const wchar_t* name) {
  return [name](NamesRoad& f) {
    ASSERT_TRUE(f.LogIn()) << f.Messages();
    ASSERT_NO_FATAL_FAILURE(f.OpenPage());
    ASSERT_NO_FATAL_FAILURE(f.RenameInPlace(1, QString::fromWCharArray(name)));
    f.SendTheList();
  };
}

// The same renamed in the right panel's channel list.
std::function<void(NamesRoad&)> RenameInThePanel(const wchar_t* name) {
  return [name](NamesRoad& f) {
    ASSERT_TRUE(f.LogIn()) << f.Messages();
    CChList& list = *theApp.m_pRightPanel->m_chList;
    theApp.m_pRightPanel->ShowPage(1);
    list.m_list->SetCurSel(1);
    ASSERT_TRUE(ClickControl(&list, CChList::ID_RENAME));
    list.m_edit->setText(QString::fromWCharArray(name));
    QTest::keyClick(list.m_list, Qt::Key_Return);
    f.SendTheList();
  };
}

// The box's name of channel 1 opened for a rename and left as it was (Enter),
// on the Channel page or in the right panel, then the list sent.
void OpenAndLeaveOnThePage(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  ASSERT_NO_FATAL_FAILURE(f.OpenPage());
  ASSERT_NO_FATAL_FAILURE(f.OpenRename(0));
  QTest::keyClick(f.page_->m_pEditName, Qt::Key_Return);
  f.SendTheList();
}
void OpenAndLeaveInThePanel(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  CChList& list = *theApp.m_pRightPanel->m_chList;
  theApp.m_pRightPanel->ShowPage(1);
  list.m_list->SetCurSel(0);
  ASSERT_TRUE(ClickControl(&list, CChList::ID_RENAME));
  QTest::keyClick(list.m_list, Qt::Key_Return);
  ASSERT_EQ(list.m_bRenaming, 0);
  f.SendTheList();
}

// A new name typed key by key in the right panel: eleven letters, an emoji
// (as an input method commits it) in the twelfth place, and one letter
// more, which the edit takes no room for.
void TypeElevenLettersAndAnEmojiInThePanel(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  CChList& list = *theApp.m_pRightPanel->m_chList;
  theApp.m_pRightPanel->ShowPage(1);
  list.m_list->SetCurSel(1);
  ASSERT_TRUE(ClickControl(&list, CChList::ID_RENAME));
  list.m_edit->selectAll();
  QTest::keyClicks(list.m_edit, "ABCDEFGHIJK");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\U0001F600"));
  QApplication::sendEvent(list.m_edit, &commit);
  QTest::keyClick(list.m_edit, Qt::Key_Z);
  QTest::keyClick(list.m_list, Qt::Key_Return);
  f.SendTheList();
}

// The mapping's profile as an older program's .rpl file names it (no bytes
// of the box kept), in characters the code page has none for; one of its
// keys pressed on the remote pad.
void PressAKeyOfAProfileTheCodePageCannotWrite(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  ASSERT_TRUE(f.WaitFor([] { return theApp.m_config.m_remoterA.IsLearned(1043); }))
      << "no IR table at login";
  const std::wstring boxs = theApp.m_config.m_remoterA.m_strName;
  TZ_UI_IREntry old = g_irProfileSet.GetProfile(boxs);
  old.m_boxName.clear();
  old.m_strName = L"客厅电视";
  g_irProfileSet.NewProfile(old.m_strName, theApp.m_config.m_nBoxKind);
  g_irProfileSet.GetProfile(old.m_strName) = old;
  ASSERT_TRUE(theApp.m_config.m_remoterA.LoadProfile(old.m_strName));
  f.pad_ = std::make_unique<TZ_UI_RemotePaneDlg>();
  theApp.m_pRemotePane = f.pad_.get();
  f.pad_->OnUpdateKeyUI();
  ASSERT_TRUE(ClickControl(f.pad_.get(), 1043));
}

std::function<std::optional<std::string>(NamesRoad&)> SentChannel(std::size_t n) {
  return [n](NamesRoad& f) { return f.SentChannelName(n); };
}

// The box's remotes saved to a file, the box's emptied, the file sent back.
void SaveTheBoxProfilesAndSendThemBack(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  ASSERT_TRUE(f.WaitFor([] { return !ReadProfileKey(L"Profile").empty(); }))
      << "no IR table at login";
  const std::wstring file = WideFromPath(f.folder_.dir() / "box.rpl");
  ASSERT_NO_FATAL_FAILURE(f.RunIRWizard(3, file));
  f.box_.firmware.ir.KeepUpload({0x0A, 0});
  ASSERT_NO_FATAL_FAILURE(f.RunIRWizard(2, file));
}

// A key of the box's remote pressed on the remote pad: the one the login
// took (the box's last, 中央一台, keys 1 and 2).
void PressALearnedKey(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  ASSERT_TRUE(f.WaitFor([] { return theApp.m_config.m_remoterA.IsLearned(1043); }))
      << "no IR table at login";
  f.pad_ = std::make_unique<TZ_UI_RemotePaneDlg>();
  theApp.m_pRemotePane = f.pad_.get();
  f.pad_->OnUpdateKeyUI();
  ASSERT_TRUE(ClickControl(f.pad_.get(), 1043));
}

std::optional<std::string> ProfileTheKeyNamed(NamesRoad& f) {
  std::optional<std::string> named;
  f.WaitFor([&] {
    for (const boxsim::BoxIr::Request& r : f.box_.firmware.ir.Requests())
      if (r.cmd == DUD_RM_CMD04) named = r.profile;
    return named.has_value();
  });
  return named;
}

// The same, where nothing may come: a request sent after the key press
// reaches the box on the same connection after the key's would have.
std::optional<std::string> ProfileTheKeyNamedBeforeTheNextRequest(NamesRoad& f) {
  const std::size_t asked = CountFrames(f.box_, DUD_OTHER_GET_BOX_INFO);
  Libraries().NetSndOtherGetBoxInfoCmd();
  if (!f.WaitFor([&] { return CountFrames(f.box_, DUD_OTHER_GET_BOX_INFO) > asked; })) return "(no later request)";
  for (const boxsim::BoxIr::Request& r : f.box_.firmware.ir.Requests())
    if (r.cmd == DUD_RM_CMD04) return r.profile;
  return std::nullopt;
}

std::optional<std::string> ProfilesTheBoxKeeps(NamesRoad& f) {
  // The box answers an upload it was told of before it has read the table.
  f.WaitFor(
      [&f] { return f.box_.cmd.RawUploads().size() >= f.box_.firmware.IrAnnouncements().size(); });
  const auto kept = f.box_.firmware.ir.Kept();
  if (kept.empty()) return std::nullopt;
  std::string names;
  for (const auto& [name, keys] : kept) names += (names.empty() ? "" : " ") + name;
  return names;
}

void LogInAndSendTheList(NamesRoad& f) {
  ASSERT_TRUE(f.LogIn()) << f.Messages();
  f.SendTheList();
}

std::function<void(NamesRoad&)> LogInWithPassword(const wchar_t* password) {
  return [password](NamesRoad& f) { f.LogIn(QString::fromWCharArray(password)); };
}

std::optional<std::string> PasswordTheRelayGot(NamesRoad& f) {
  const auto asked = f.relay_.Requests(boxsim::RelayRole::Lookup);
  if (asked.empty()) return std::nullopt;
  return asked.front().password;
}

void StartTheProgram(NamesRoad& f) {
  f.RunProgram([&f] { f.WaitFor([&f] { return !f.box_.firmware.Logins().empty(); }); });
}

std::optional<std::string> UserTheBoxGot(NamesRoad& f) {
  const auto logins = f.box_.firmware.Logins();
  if (logins.empty()) return std::nullopt;
  return logins.front().user;
}

const std::string kGbk = "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8";   // 中央一台
const std::string kFullGbk = kGbk + kGbk + kGbk + kGbk;  // 32 bytes, no terminator
// Télé Québec Montréal: the simulated box's "twenty" (written out here: the
// table below is made before the simulator's own names may be).
const std::string kTwenty = "T\xC3\xA9l\xC3\xA9 Qu\xC3\xA9" "bec Montr\xC3\xA9" "al";
const std::string kGbk2 = "\xD6\xD0\xCE\xC4\xD2\xBB\xCC\xA8";  // 中文一台
constexpr wchar_t kTwelve[] = L"中央电视台新闻综合频道一";
const std::string kTwelveGbk =
    "\xD6\xD0\xD1\xEB\xB5\xE7\xCA\xD3\xCC\xA8\xD0\xC2\xCE\xC5\xD7\xDB\xBA\xCF\xC6\xB5\xB5\xC0\xD2\xBB";

const NamesRow kRows[] = {
    // A character the box's code page has none for: told, the old name stays.
    {"Big5EmojiAndHangul", "BIG5", "big5", "qxGbg5", RenameOnThePage(L"AB😀Z한"), SentChannel(2),
     "News", "TZ_S_BOX_NAME_UNWRITABLE"},
    {"ShiftJisHangul", "SHIFT_JIS", "", "qxGsjs", RenameOnThePage(L"한국"), SentChannel(2), "Two",
     "TZ_S_BOX_NAME_UNWRITABLE"},
    {"EucKrHangulOutsideKsX1001", "EUC-KR", "", "qxGkrn", RenameOnThePage(L"똠"), SentChannel(2),
     "Two", "TZ_S_BOX_NAME_UNWRITABLE"},
    {"GbkEmojiInThePanel", "GBK", "gbk", "qxGgbk", RenameInThePanel(L"新闻😀"), SentChannel(2),
     "News", "TZ_S_BOX_NAME_UNWRITABLE"},
    // Longer in bytes than the field: told in UTF-8, whole in GBK.
    {"TwelveHanInUtf8", "UTF-8", "", "qxGu8a", RenameOnThePage(kTwelve), SentChannel(2), "Two",
     "TZ_S_BOX_NAME_TOO_LONG"},
    {"TwelveHanInGbk", "GBK", "", "qxGgba", RenameOnThePage(kTwelve), SentChannel(2), kTwelveGbk,
     "IDS_TIP_UPLOAD_OK"},
    // The box's GBK remotes, read on a PC in UTF-8, through a file and back.
    {"GbkProfilesThroughAFile", "UTF-8", "gbk", "qxGir8", SaveTheBoxProfilesAndSendThemBack,
     ProfilesTheBoxKeeps, kGbk2 + " " + kGbk, "IDS_UPLOAD_IR_SUCCESS"},
    {"GbkProfileOfAKeySent", "UTF-8", "gbk", "qxGkey", PressALearnedKey, ProfileTheKeyNamed, kGbk,
     ""},
    // A line break in the box's channel name.
    {"LineFeedInAName", "UTF-8", "lf", "qxGLFa", LogInAndSendTheList, SentChannel(1), "tv\nA",
     "IDS_TIP_UPLOAD_OK"},
    {"CrLfInAName", "UTF-8", "crlf", "qxGcrL", LogInAndSendTheList, SentChannel(1), "tv\r\nA",
     "IDS_TIP_UPLOAD_OK"},
    // A code page no box speaks: told at start; the login goes in the PC's own.
    {"Utf16CodePage", "UTF-16", "", "qxGu2x", StartTheProgram, UserTheBoxGot, "admin",
     "TZ_S_CODE_PAGE_NOT_FOR_BOX"},
    // A relay password of four Han characters: 12 bytes in UTF-8, 8 in GBK.
    {"HanRelayPasswordInUtf8", "UTF-8", "", "miHHWm", LogInWithPassword(L"中文密码"),
     PasswordTheRelayGot, std::nullopt, "TZ_S_BOX_PASSWORD_TOO_LONG"},
    {"HanRelayPasswordInGbk", "GBK", "", "miHHWm", LogInWithPassword(L"中文密码"),
     PasswordTheRelayGot, "\xD6\xD0\xCE\xC4\xC3\xDC\xC2\xEB", ""},
    // The box's names opened for a rename and left: its own bytes go back,
    // whatever the edit's limit (12 characters typed).
    {"TwentyCharactersOpenedAndLeftOnThePage", "UTF-8", "twenty", "qxGt2p", OpenAndLeaveOnThePage,
     SentChannel(1), kTwenty, "IDS_TIP_UPLOAD_OK"},
    {"TwentyCharactersOpenedAndLeftInThePanel", "UTF-8", "twenty", "qxGt2L", OpenAndLeaveInThePanel,
     SentChannel(1), kTwenty, "IDS_TIP_UPLOAD_OK"},
    {"FullGbkOpenedAndLeftOnThePage", "GBK", "full", "qxGf2p", OpenAndLeaveOnThePage, SentChannel(1), kFullGbk,
     "IDS_TIP_UPLOAD_OK"},
    {"FullGbkOpenedAndLeftInThePanel", "GBK", "full", "qxGf2L", OpenAndLeaveInThePanel, SentChannel(1),
     kFullGbk, "IDS_TIP_UPLOAD_OK"},
    // An emoji in the last place the edit has: whole, never half of it.
    {"EmojiAtTheLimitInUtf8", "UTF-8", "", "qxGemj", TypeElevenLettersAndAnEmojiInThePanel, SentChannel(2),
     "ABCDEFGHIJK\xF0\x9F\x98\x80", "IDS_TIP_UPLOAD_OK"},
    {"EmojiAtTheLimitInGbk", "GBK", "", "qxGemg", TypeElevenLettersAndAnEmojiInThePanel, SentChannel(2), "Two",
     "TZ_S_BOX_NAME_UNWRITABLE", L"\U0001F600"},
    // A name typed decomposed (e and U+0301) goes composed: é in Latin-1.
    {"DecomposedNameInLatin1", "ISO-8859-1", "", "qxGnfd", RenameOnThePage(L"Cafe\u0301"), SentChannel(2),
     "Caf\xE9", "IDS_TIP_UPLOAD_OK"},
    {"DecomposedNameInLatin1InThePanel", "ISO-8859-1", "", "qxGnfL", RenameInThePanel(L"Cafe\u0301"),
     SentChannel(2), "Caf\xE9", "IDS_TIP_UPLOAD_OK"},
    // A key of a profile whose name the code page cannot write: told, and
    // nothing goes to the box.
    {"KeyOfAProfileTheCodePageCannotWrite", "ISO-8859-1", "gbk", "qxGirw",
     PressAKeyOfAProfileTheCodePageCannotWrite, ProfileTheKeyNamedBeforeTheNextRequest, std::nullopt,
     "TZ_S_BOX_NAME_UNWRITABLE",
     L"客厅电视"},
};

TEST_P(NamesRoad, TheBoxGetsTheNameWholeOrTheUserIsToldFirst) {
  const NamesRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(row.act(*this));
  const std::optional<std::string> got = row.wire(*this);
  EXPECT_EQ(got ? HexOfBytes(*got) : "nothing", row.want ? HexOfBytes(*row.want) : "nothing")
      << Messages();
  if (*row.told) EXPECT_TRUE(Shown(row.told)) << Messages();
  if (row.toldOf) {
    bool named = false;
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == row.told) named = named || r.text.find(row.toldOf) != std::wstring::npos;
    EXPECT_TRUE(named) << "the message does not name " << QString::fromWCharArray(row.toldOf).toStdString();
  }
  // Leaving a name as it was is no rename: nothing is said of its length.
  EXPECT_FALSE(Shown("TZ_S_CHN_NAME_TOOL_LEN")) << Messages();
  // Nothing else went wrong on the way: no file left unsaved, no list
  // that could not be read.
  for (const char* bad :
       {"TZ_S_FILE_NOT_SAVED", "TZ_S_SET_CHN_TABLE_EMPTY", "TZ_S_EXTRA_LOAD_IR_FAIL"})
    EXPECT_FALSE(Shown(bad)) << Messages();
}

INSTANTIATE_TEST_SUITE_P(Roads, NamesRoad, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<NamesRow>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
