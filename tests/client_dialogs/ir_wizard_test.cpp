// The IR learning wizard, offscreen, over a network link that keeps the
// commands: choosing an action, learning through the pad, the table read
// back after learning, uploads and downloads of .rpl files, and closing.
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "core/event_bridge.h"
#include "dialogs/ir_app.h"
#include "dialogs/ir_wizard.h"
#include "ir_fixture.h"
#include "platform/base/archive.h"
#include "platform/base/paths.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one 512-byte key record. Every byte is first filled with the key value, then bytes 1 to 3
// are cleared, so the first four bytes read as the key number, low byte first, and the rest stand
// in as its code. The key must fit in one byte.
Bytes Record(int key) {
  Bytes r(512, static_cast<std::uint8_t>(key));
  r[0] = static_cast<std::uint8_t>(key);
  r[1] = r[2] = r[3] = 0;
  return r;
}

// Lays out a table reply: the byte 0x0A, a profile count, then for each profile a name length, the
// name, a key count and one record per key. Each count is a single byte, so it must stay below
// 256. Table({{"mine", {1}}}) gives 2 + 1 + 4 + 1 + 512 = 520 bytes.
Bytes Table(std::vector<std::pair<std::string, std::vector<int>>> profiles) {
  Bytes b{0x0A, static_cast<std::uint8_t>(profiles.size())};
  for (auto& [name, keys] : profiles) {
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(static_cast<std::uint8_t>(keys.size()));
    for (int k : keys) {
      const Bytes r = Record(k);
      b.insert(b.end(), r.begin(), r.end());
    }
  }
  return b;
}

class Wizard : public IRWindows {
 protected:
  // The learn state is set by hand because the wizard is built directly here and not through the
  // pad's Setting button. The closing tests expect it back at 0.
  void SetUp() override {
    IRWindows::SetUp();
    SetClock(&clock);
    wizard = std::make_unique<CWizardFrame>(nullptr);
    theApp.m_config.m_nIRLearnState = 1;
    ASSERT_TRUE(wizard->Create());
    Settle();
  }
  // The wizard goes first, while the clock and the base fixture it was created under still exist.
  // g_bIRLearning is a global that some tests leave at 1, so it is cleared for the next one.
  void TearDown() override {
    wizard.reset();
    SetClock(nullptr);
    g_bIRLearning = 0;
    IRWindows::TearDown();
  }
  // Lets the posted button states and replies arrive.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Picks a radio button by index and presses Next: 0 is a new profile, 1 modifies the stored one,
  // 2 uploads a file, 3 downloads the table. Questions and file pickers open inside this call, so
  // their answers must be queued in the prompter beforehand.
  void Choose(int type) {
    wizard->m_typePage.m_radios[type]->setChecked(true);
    wizard->OnCommand(ID_WIZNEXT);
    Settle();
  }
  // The same button starts and stops learning, so a second call ends what the first began.
  void Learn() {
    ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
    Settle();
  }
  // The box's answer to a table request, as the bridge posts it.
  void Reply(HWND to, const Bytes& table) {
    // The size travels in the LPARAM and the bytes in a shared record. The message is posted, not
    // sent, so the page sees it only once Settle() has run the event loop.
    PostRecord<TZ_UI_MSG_RM_IR_TABLE>(to, 0, static_cast<LPARAM>(table.size()),
                                      std::make_shared<const TZ_UI_BoxBody>(TZ_UI_BoxBody{{table.begin(), table.end()}}));
    Settle();
  }
  std::wstring ProfileKey(const wchar_t* key) const { return ReadProfileKey(key); }

  // A fixed time makes the stamp in a new profile's name predictable.
  FixedClock clock{1700000000};
  std::unique_ptr<CWizardFrame> wizard;
};

// Answering No to the question about the stored profile must leave the wizard on its first page
// with no command sent.
TEST_F(Wizard, NewWithAStoredProfileAnsweredNoSendsNothing) {
  WriteProfileKey(L"Profile", L"stored");
  prompter.answers.push_back(IDNO);
  Choose(0);
  EXPECT_EQ(wizard->GetActiveIndex(), 0);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_IR_LEARN_IS_GO_ON1"});
  EXPECT_TRUE(Rm().empty());
}

// Without a stored name the wizard stays on the first page. Once the name is written, the same
// choice goes through, which shows the name is looked up at each press of Next.
TEST_F(Wizard, ModifyWithoutAStoredNameWarns) {
  Choose(1);
  EXPECT_EQ(wizard->GetActiveIndex(), 0);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_IR_LEARN_NO_IRTABLE_WARN"});
  WriteProfileKey(L"Profile", L"stored");
  Choose(1);
  EXPECT_EQ(wizard->GetActiveIndex(), 1);
  EXPECT_EQ(theApp.m_config.m_nIRLearnKey, 1);
}

// Follows one whole session: begin, three keys, end, then the table request and its reply. The
// command types recorded in order are the main evidence.
TEST_F(Wizard, LearnsKeysAndStoresTheTableReadBack) {
  Choose(0);
  ASSERT_EQ(wizard->GetActiveIndex(), 1);
  EXPECT_EQ(wizard->WizardButtons(), DWORD(PSWIZB_BACK | PSWIZB_FINISH));
  Learn();
  EXPECT_EQ(g_bIRLearning, 1);
  EXPECT_EQ(wizard->WizardButtons(), DWORD(PSWIZB_DISABLEDFINISH));
  EXPECT_EQ(pad->m_nLearnState, 0);
  EXPECT_TRUE(pad->isVisible());
  ASSERT_EQ(RmTypes(), "0");
  const std::wstring name = Rm()[0].name;
  EXPECT_EQ(name.rfind(kBox, 0), 0u);
  // The name is the box ID plus a 12-character stamp, six two-digit fields from year to second.
  EXPECT_EQ(name.size(), std::wstring(kBox).size() + 12);
  EXPECT_EQ(ProfileKey(L"Profile"), name);

  // Pad control IDs map to key numbers by subtracting 1042, so 1046, 1069 and 1078 are keys 4, 27
  // and 36, the ones in the reply further down.
  for (int id : {1046, 1069, 1078}) {
    ASSERT_TRUE(ClickControl(pad.get(), id));
    // The Stop button waits while the box learns.
    timers.advance(1000);
    EXPECT_FALSE(wizard->m_learnPage.m_btnLearn->isEnabled());
    // The learn result is sent by hand as the box's answer. The button's state is checked only
    // after the timers have moved on another second.
    SendMessage(pad->hwnd(), TZ_UI_MSG_RM_LEARN_RESULT, 1, 0);
    timers.advance(1000);
    EXPECT_TRUE(wizard->m_learnPage.m_btnLearn->isEnabled());
  }
  EXPECT_EQ(wizard->m_learnPage.m_list->count(), 4);  // start and three keys
  Learn();
  EXPECT_EQ(g_bIRLearning, 0);
  EXPECT_EQ(pad->m_nLearnState, -1);
  // One begin (0), one command per key (2), one end (1).
  EXPECT_EQ(RmTypes(), "0,2,2,2,1");
  // The table request (4) follows the end command after 100 ms. Checking at 99 and again at 100
  // pins the delay from both sides.
  timers.advance(99);
  EXPECT_EQ(RmTypes(), "0,2,2,2,1");
  timers.advance(1);
  EXPECT_EQ(RmTypes(), "0,2,2,2,1,4");
  // Target 2 sends the reply to the learning page; a download uses 3.
  EXPECT_EQ(theApp.m_nIRReplyTarget.load(), 2);
  EXPECT_EQ(pad->LearnPageWindow(), wizard->m_learnPage.GetSafeHwnd());

  const std::string narrow(name.begin(), name.end());
  Reply(wizard->m_learnPage.GetSafeHwnd(), Table({{narrow, {4, 27, 36}}}));
  // A fresh set loaded from the file proves that the table reached the disk and not just the set
  // in memory.
  IRProfileSet onDisk;
  ASSERT_EQ(onDisk.Load(g_strIRProfilePath), 1);
  EXPECT_EQ(onDisk.ListNames(), std::list<std::wstring>{name});
  // Walks all 36 key controls, so a key wrongly marked as learned fails as well as a missing one.
  for (int id = 1043; id <= 1078; ++id)
    EXPECT_EQ(theApp.m_config.m_remoterA.IsLearned(id), id == 1046 || id == 1069 || id == 1078) << id;
  // Finish closes the wizard.
  wizard->OnCommand(ID_WIZFINISH);
  EXPECT_EQ(wizard->Result(), ID_WIZFINISH);
  EXPECT_EQ(theApp.m_config.m_nIRLearnState, 0);
}

// With box kind 2 and source 2 the name gains "-CAM", is stored under ProfileCAM and goes to
// m_remoterB, while the plain Profile key stays empty.
TEST_F(Wizard, NewProfileOnKindTwoWithCamIsStoredUnderProfileCam) {
  theApp.m_config.m_nBoxKind = 2;
  theApp.m_config.m_nSelectedSource = 2;
  Choose(0);
  Learn();
  const LocalTime t = clock.Local();
  // Twelve digits and the terminator take 13 of the 16 places; the year is cut to two digits to
  // keep it so.
  wchar_t stamp[16];
  std::swprintf(stamp, 16, L"%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute, t.second);
  const std::wstring want = std::wstring(kBox) + stamp + L"-CAM";
  ASSERT_EQ(Rm().size(), 1u);
  EXPECT_EQ(Rm()[0].name, want);
  EXPECT_EQ(ProfileKey(L"ProfileCAM"), want);
  EXPECT_EQ(ProfileKey(L"Profile"), L"");
  EXPECT_EQ(theApp.m_config.m_remoterB.m_strName, want);
}

// For kind 2 with source 0, learning is switched on locally and no command goes out.
TEST_F(Wizard, KindTwoWithTvLearnsWithoutABeginCommand) {
  theApp.m_config.m_nBoxKind = 2;
  theApp.m_config.m_nSelectedSource = 0;
  Choose(0);
  Learn();
  EXPECT_EQ(g_bIRLearning, 1);
  EXPECT_TRUE(Rm().empty());
}

// Cancel during learning must do what the Stop button does: send the end command, clear the flag
// and reset the pad.
TEST_F(Wizard, ClosingWhileLearningEndsLearning) {
  Choose(0);
  Learn();
  ASSERT_EQ(RmTypes(), "0");
  wizard->OnCommand(IDCANCEL);
  EXPECT_EQ(RmTypes(), "0,1");
  EXPECT_EQ(g_bIRLearning, 0);
  EXPECT_EQ(pad->m_nLearnState, -1);
  EXPECT_EQ(theApp.m_config.m_nIRLearnState, 0);
  EXPECT_TRUE(wizard->Ended());
}

TEST_F(Wizard, UploadSendsTheFileAndTakesItOnSuccess) {
  IRProfileSet file;
  file.m_strName = L"remote";
  file.NewProfile(L"remote", 0);
  TZ_UI_IREntry& e = file.GetProfile(L"remote");
  e.m_strName = L"remote";
  // Slots count from control 1043, so slot 3 is 1046; its code begins with key number 4, again the
  // ID less 1042.
  e.m_keys[3] = {1046, 1, {}};
  e.m_keys[3].m_code[0] = 4;
  const std::wstring path = WideFromPath(folder.dir() / "remote.rpl");
  ASSERT_EQ(file.Save(path), 1);
  IRUploadBuffer want;
  // The expected bytes come from the same builder, so the test checks that the wizard sends the
  // file's contents unchanged, not the layout itself.
  ASSERT_EQ(file.BuildUploadBuffer(want), IRUploadRefusal::None);

  prompter.paths.push_back(path);
  Choose(2);
  ASSERT_EQ(RmTypes(), "5");
  EXPECT_EQ(Rm()[0].table, want.m_bytes);
  EXPECT_EQ(wizard->m_typePage.m_strFileTitle, L"remote");
  SendMessage(wizard->m_typePage.GetSafeHwnd(), TZ_UI_MSG_RM_UPLOAD_OK, 0, 0);
  EXPECT_EQ(ProfileKey(L"Profile"), L"remote");
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1046));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_UPLOAD_IR_SUCCESS"});
  EXPECT_TRUE(wizard->Ended());
}

TEST_F(Wizard, UploadRefusesAFileOfAnotherBoxKind) {
  IRProfileSet file;
  // The second argument is 2 here, where the accepted upload above uses 0. The refusal closes the
  // wizard.
  file.NewProfile(L"x-AM", 2);
  const std::wstring path = WideFromPath(folder.dir() / "cam.rpl");
  ASSERT_EQ(file.Save(path), 1);
  prompter.paths.push_back(path);
  Choose(2);
  EXPECT_TRUE(Rm().empty());
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_ERROR_IR_TABLE"});
  EXPECT_TRUE(wizard->Ended());
}

// Fifteen profiles of 36 keys make 540 keys, more than an upload may carry. Unlike the wrong-kind
// refusal, this one leaves the wizard open.
TEST_F(Wizard, UploadRefusesWhatTheLibraryCannotHold) {
  IRProfileSet file;
  for (int p = 0; p < 15; ++p) {
    const std::wstring n = L"p" + std::to_wstring(p);
    file.NewProfile(n, 2);
    TZ_UI_IREntry& e = file.GetProfile(n);
    e.m_strName = n;
    for (int k = 0; k < 36; ++k) e.m_keys[k] = {1043 + k, 1, {}};
  }
  const std::wstring path = WideFromPath(folder.dir() / "big.rpl");
  ASSERT_EQ(file.Save(path), 1);
  prompter.paths.push_back(path);
  Choose(2);
  EXPECT_TRUE(Rm().empty());
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_EXTRA_IR_TABLE_TOO_LARGE"});
  EXPECT_FALSE(wizard->Ended());
}

TEST_F(Wizard, DownloadWritesEveryProfileAndLeavesTheProgramsSetAlone) {
  // The program's own set is filled first, so that a download overwriting it would show in the
  // byte comparison at the end.
  ASSERT_TRUE(ReceiveIRTable(Table({{"mine", {1}}}), IRTableReceiver::MainWindow));
  const Bytes program = g_irProfileSet.SaveBytes();
  const std::wstring programPath = g_strIRProfilePath;
  const std::wstring path = WideFromPath(folder.dir() / "box.rpl");
  prompter.paths.push_back(path);
  Choose(3);
  ASSERT_EQ(RmTypes(), "4");
  EXPECT_EQ(theApp.m_nIRReplyTarget.load(), 3);
  // The three names end in -AV, -CAM and nothing, so a download that kept only one sort of profile
  // would fail.
  Reply(wizard->m_typePage.GetSafeHwnd(), Table({{"a-AV", {2}}, {"b-CAM", {3}}, {"c", {4}}}));
  IRProfileSet saved;
  ASSERT_EQ(saved.Load(path), 1);
  EXPECT_EQ(saved.ListNames(), (std::list<std::wstring>{L"a-AV", L"b-CAM", L"c"}));
  EXPECT_EQ(g_irProfileSet.SaveBytes(), program);
  EXPECT_EQ(g_strIRProfilePath, programPath);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_DOWNLOAD_IR_SUCCESS"});
  EXPECT_TRUE(wizard->Ended());
}

// SetUp() has already made a wizard and set the learn state, so both are undone before the button
// is pressed.
TEST_F(Wizard, TheSettingButtonOpensOneWizard) {
  wizard.reset();
  theApp.m_config.m_nIRLearnState = 0;
  int runs = 0;
  // This callback runs in place of the modal loop. The nested press inside it would raise runs to
  // 2 if a second wizard opened.
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    ++runs;
    EXPECT_EQ(d->objectName(), "CWizardFrame");
    EXPECT_EQ(theApp.m_config.m_nIRLearnState, 1);
    // A second press while it runs opens nothing.
    pad->OnSetting();
    return IDCANCEL;
  };
  ASSERT_TRUE(ClickControl(pad.get(), TZ_UI_RemotePaneDlg::kSettingId));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(theApp.m_config.m_nIRLearnState, 0);
}

}  // namespace
