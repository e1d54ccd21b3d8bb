// The remote pad, offscreen: learning a key with its log and marks, sending
// learned keys, the keys that never send, the source without a profile and
// a refused learn request.
#include <QWidget>

#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "ir_fixture.h"
#include "platform/ui/commands.h"

namespace {

// Drives the remote pad with messages and simulated clicks, then checks the requests it made, its
// key states and its log lines. Learn start puts m_nLearnState at 0, a press that asks for
// learning moves it to 1, and a result or a refusal brings it back to 0; stop sets it to -1. The
// fixture gives the pad a log page whose callback collects the lines in log.
class Pad : public IRWindows {
 protected:
  void SetUp() override {
    IRWindows::SetUp();
    logPage = std::make_unique<QWidget>();
    pad->SetLogPage(logPage.get(), [this](QWidget* page, const std::wstring& line) {
      EXPECT_EQ(page, logPage.get());
      log.push_back(line);
    });
  }
  // Tests check the pad straight after this call, so the message must be handled before it
  // returns. A learn result passes 1 for success.
  void Send(UINT msg, WPARAM w = 0) { SendMessage(pad->hwnd(), msg, w, 0); }
  // Counts only the buttons in m_keys: control 1128 can be enabled while this gives 0.
  int EnabledKeys() const {
    int n = 0;
    for (auto* k : pad->m_keys) n += k->isEnabled() ? 1 : 0;
    return n;
  }

  std::unique_ptr<QWidget> logPage;
  std::vector<std::wstring> log;
};

TEST_F(Pad, LearnsTheOkKeyAndMarksIt) {
  theApp.m_config.m_remoterA.m_strName = L"tv";
  Send(TZ_UI_MSG_IR_LEARN_START);
  EXPECT_EQ(EnabledKeys(), 36);
  ASSERT_TRUE(ClickControl(pad.get(), 1046));
  ASSERT_EQ(Rm().size(), 1u);
  EXPECT_EQ(Rm()[0].type, 2u);
  EXPECT_EQ(Rm()[0].key, 4u);
  EXPECT_EQ(Rm()[0].name, L"tv");
  EXPECT_EQ(pad->m_nLearnState, 1);
  EXPECT_EQ(pad->Key(1046)->m_nDrawMode, 1);
  EXPECT_EQ(theApp.m_config.m_nIRPendingKey, 0);
  EXPECT_EQ(EnabledKeys(), 0);  // every key waits for the answer

  Send(TZ_UI_MSG_RM_LEARN_RESULT, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], L"KEY:1046 " + LangText("TZ_S_RM_LEARN_OK"));
  EXPECT_EQ(pad->Key(1046)->m_bLatched, 1);
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1046));
  EXPECT_EQ(pad->m_nLearnState, 0);
  EXPECT_EQ(theApp.m_config.m_nIRPendingKey, 1);
  EXPECT_EQ(EnabledKeys(), 36);
  EXPECT_TRUE(MessageKeys().empty());
}

TEST_F(Pad, AFailedLearnShowsTheMessageAndUnmarks) {
  // The key starts out learned, and is latched below, so that the failure has both marks to clear.
  theApp.m_config.m_remoterA.m_keys[1050].m_bLearned = 1;
  Send(TZ_UI_MSG_IR_LEARN_START);
  pad->Key(1050)->m_bLatched = 1;
  ASSERT_TRUE(ClickControl(pad.get(), 1050));
  Send(TZ_UI_MSG_RM_LEARN_RESULT, 0);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_EXTRA_LEARN__FAIL"});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], L"KEY:1050 " + LangText("TZ_S_RM_LEARN_FAIL"));
  EXPECT_EQ(pad->Key(1050)->m_bLatched, 0);
  EXPECT_FALSE(theApp.m_config.m_remoterA.IsLearned(1050));
  EXPECT_EQ(pad->m_nLearnState, 0);
}

TEST_F(Pad, LetterKeysNeverSend) {
  // Marked as learned, so a missing learned mark cannot be why nothing is sent.
  for (int id = 1065; id <= 1068; ++id) theApp.m_config.m_remoterA.m_keys[id].m_bLearned = 1;
  for (bool learning : {false, true}) {
    SCOPED_TRACE(learning);
    if (learning) Send(TZ_UI_MSG_IR_LEARN_START);
    // Calls the handler directly, so a disabled button cannot be what stops the key. In learn mode
    // no learn begins either.
    for (int id = 1065; id <= 1068; ++id) pad->OnKeyButton(id);
    EXPECT_TRUE(Rm().empty());
    EXPECT_EQ(pad->m_nLearnState, learning ? 0 : -1);
  }
}

TEST_F(Pad, NormalUseEnablesLearnedKeysAndSendsThem) {
  Send(TZ_UI_MSG_IR_LEARN_STOP);
  EXPECT_EQ(EnabledKeys(), 0);
  EXPECT_TRUE(FindControl(pad.get(), 1128)->isEnabled());
  TZ_UI_RemoterMapping& m = theApp.m_config.m_remoterA;
  m.m_strName = L"tv";
  m.m_keys[1069].m_bLearned = 1;
  m.m_keys[1078].m_bLearned = 1;
  // The mapping was edited directly; this brings the buttons in line with its two learned keys.
  pad->OnUpdateKeyUI();
  EXPECT_EQ(EnabledKeys(), 2);
  EXPECT_FALSE(ClickControl(pad.get(), 1070));
  ASSERT_TRUE(ClickControl(pad.get(), 1069));
  ASSERT_EQ(Rm().size(), 1u);
  EXPECT_EQ(Rm()[0].type, 3u);
  // The number sent is the control id less 1042: 1069 gives 27, as 1046 gives 4 when learning.
  EXPECT_EQ(Rm()[0].key, 27u);
  EXPECT_EQ(theApp.m_config.m_nIRPendingKey, 1);
  // A send the box did not carry out is told.
  Send(TZ_UI_MSG_RM_CMD_DONE);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_EXTRA_SEND_CMD_FAIL"});
}

TEST_F(Pad, KindTwoOnTvSendsNothingAndStaysPendingUntilStop) {
  theApp.m_config.m_nBoxKind = 2;
  theApp.m_config.m_nSelectedSource = 0;
  Send(TZ_UI_MSG_IR_LEARN_START);
  pad->OnKeyButton(1046);
  EXPECT_TRUE(Rm().empty());
  // The state moves to 1 although no request went out; the stop message below ends the wait.
  EXPECT_EQ(pad->m_nLearnState, 1);
  EXPECT_EQ(pad->m_nPendingKey, 1046);
  Send(TZ_UI_MSG_IR_LEARN_STOP);
  EXPECT_EQ(pad->m_nLearnState, -1);
}

TEST_F(Pad, ARefusedLearnRequestFreesThePad) {
  Send(TZ_UI_MSG_IR_LEARN_START);
  ASSERT_TRUE(ClickControl(pad.get(), 1046));
  EXPECT_EQ(EnabledKeys(), 0);
  Send(TZ_UI_MSG_PERMISSION_DENIED);
  // Back to 0, not -1: learn mode goes on and another key can be tried.
  EXPECT_EQ(pad->m_nLearnState, 0);
  EXPECT_EQ(EnabledKeys(), 36);
  EXPECT_EQ(pad->Key(1046)->m_bLatched, 0);
}

TEST_F(Pad, TheLogPageIsForgottenWhenItGoes) {
  auto page = std::make_unique<QWidget>();
  // Replaces the fixture's page with one the test can destroy early; any log line now fails the
  // test.
  pad->SetLogPage(page.get(), [](QWidget*, const std::wstring&) { FAIL(); });
  page.reset();
  EXPECT_EQ(pad->LogPage(), nullptr);
  EXPECT_EQ(pad->LearnPageWindow(), nullptr);
  Send(TZ_UI_MSG_IR_LEARN_START);
  ASSERT_TRUE(ClickControl(pad.get(), 1046));
  Send(TZ_UI_MSG_RM_LEARN_RESULT, 1);  // no log line, no crash
  EXPECT_EQ(pad->Key(1046)->m_bLatched, 1);
}

// The application makes the pad before the main window reads the skin: the
// pad takes its keys and its shape from the skin it is shown with.
TEST_F(Pad, TakesKeysAndShapeFromTheSkinItIsShownWith) {
  SkinLayout& skin = theApp.m_config.m_skin;
  // Emptied before the pad is constructed, so its region can only come from the skin loaded
  // afterwards.
  skin = SkinLayout();
  TZ_UI_RemotePaneDlg early;
  EXPECT_TRUE(early.m_hRegion.isEmpty());
  LoadPadSkin(skin);
  early.show();
  const SkinRect& ok = skin.m_avKeyRects[1046 - TZ_UI_RemotePaneDlg::kFirstKey];
  // With an empty rectangle the geometry check below would prove little.
  ASSERT_GT(ok.cx, 0);
  EXPECT_EQ(early.Key(1046)->geometry(), QRect(ok.x, ok.y, ok.cx, ok.cy));
  EXPECT_FALSE(early.m_hRegion.isEmpty());
  EXPECT_FALSE(early.m_hRegion.contains(QPoint(0, 0)));  // a rounded corner is cut away
  EXPECT_EQ(early.mask(), early.m_hRegion);
}

}  // namespace
