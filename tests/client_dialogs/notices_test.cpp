// The main window's notices and the password dialog, with virtual time.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "dialogs/account_page.h"
#include "dialogs/notices.h"
#include "platform/ui/commands.h"
#include "settings_fixture.h"

namespace {

// Code 12 has two texts: link type 2 selects the direct-link one, other codes are tried with link
// type 0. The dialog part then checks that the type is taken from m_DLink.
TEST(Notices, TheCodeTableNamesEveryText) {
  const struct {
    int code, linkType;
    const char* key;
  } cases[] = {
      {12, 2, "COR_DIRECTLINK_RTSP_FAILED"}, {12, 0, "TZ_S_LOGIN_ERR_12"},
      {1010, 0, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"}, {14, 0, "TZ_S_AV_INSIDE_ERROR"},
      {0xDF80DD, 0, "TZ_S_ACCOUNT_EXPIRED"}, {static_cast<int>(0x80040237u), 0, "TZ_S_AV_AV_RECORD_FILE_NAME_EORRE"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ErrorInfoTextKey(c.code, c.linkType), c.key) << c.code;
  SettingsFixture fx;
  theApp.m_config.m_DLink = 2;
  TZ_UI_ErrorInfoDlg dlg(nullptr, 12);
  EXPECT_EQ(FindControlAs<QLabel>(&dlg, 1188)->text().toStdWString(), LangText("COR_DIRECTLINK_RTSP_FAILED"));
  // theApp outlives the test, so the link type is put back.
  theApp.m_config.m_DLink = 0;
}

class OvertimeTest : public ::testing::Test {
 protected:
  // The notice raises a quit request in the global theApp. It is withdrawn here, and prompts are
  // resumed, so that the next test starts with neither in force.
  ~OvertimeTest() override {
    theApp.m_bQuitRequested = false;
    ResumePrompts();
  }
  SettingsFixture fx;
};

// The wait is 60000 + 60000 = 120000 ms. After the first minute nothing has been torn down; after
// the second the dialog has closed with 0 and the program's end has been requested.
TEST_F(OvertimeTest, TwoMinutesWithoutAnAnswerEndTheProgram) {
  int result = -1;
  fx.prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    fx.timers.advance(60000);
    EXPECT_EQ(static_cast<int>(fx.libs.Count("NetTearDown")), 0);
    fx.timers.advance(60000);
    result = d->result();
    return d->result();
  };
  TZ_UI_NotifyWait notice;
  EXPECT_EQ(FindControlAs<QLabel>(&notice, 800)->text().toStdWString(), LangText("TZ_S_OVERTIME_STRING"));
  notice.DoModal();
  EXPECT_EQ(result, 0);
  // Exactly one teardown and one release: ending the program must not repeat either.
  EXPECT_EQ(static_cast<int>(fx.libs.Count("NetTearDown")), 1);
  EXPECT_EQ(fx.libs.Count("Release"), 1u);
  EXPECT_TRUE(theApp.m_bQuitRequested.load());
}

// The first notice is answered after one minute and the second opens at once. If the first one's
// countdown lived on, it would run out one minute into the second, where the quit flag is checked
// to be still false.
TEST_F(OvertimeTest, AnAnsweredNoticeLeavesTheNextOneItsTwoMinutes) {
  fx.prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    fx.timers.advance(60000);
    ClickControl(d, 801);
    return d->result();
  };
  {
    TZ_UI_NotifyWait first;
    EXPECT_EQ(first.DoModal(), IDOK);
  }
  fx.prompter.onModal = [&](QDialog*) -> std::optional<int> {
    fx.timers.advance(60000);
    EXPECT_FALSE(theApp.m_bQuitRequested.load());
    fx.timers.advance(60000);
    return std::nullopt;
  };
  TZ_UI_NotifyWait second;
  second.DoModal();
  EXPECT_TRUE(theApp.m_bQuitRequested.load());
  EXPECT_EQ(static_cast<int>(fx.libs.Count("NetTearDown")), 1);
}

// The resend works on a copy of the pane's login record: the sent copy carries boxFullResend 1 and
// the same user name, while the pane's record is untouched.
TEST(Notices, ABoxFullLoginIsResentOnceWithTheFlag) {
  SettingsFixture fx;
  TZ_UI_CLoginDialog pane;
  pane.m_loginPm.userName[0] = 'a';
  theApp.m_pLoginDlg = &pane;
  CCancelRecWhenFull dlg(nullptr);
  dlg.m_nNetUsers = 2;
  dlg.m_nRecordUsers = 1;
  fx.prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    ClickControl(d, IDOK);
    return d->result();
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_NE(FindControlAs<QLabel>(&dlg, 1353)->text().indexOf(QStringLiteral("2")), -1);
  ASSERT_EQ(fx.libs.Logins().size(), 1u);
  EXPECT_EQ(fx.libs.Logins()[0].boxFullResend, 1u);
  EXPECT_EQ(fx.libs.Logins()[0].userName[0], 'a');
  EXPECT_EQ(static_cast<int>(fx.libs.Count("NetTearDown")), 1);
  // The pane's own record, which later logins use, keeps 0.
  EXPECT_EQ(pane.m_loginPm.boxFullResend, 0u);
  // The pane is a local object, so the global pointer to it is cleared before it goes.
  theApp.m_pLoginDlg = nullptr;
}

// The length is typed in minutes and becomes a timer period in milliseconds: 999 gives 999 * 60000
// = 59940000. Zero and an empty field are refused with one message, no timer and no start.
TEST(Notices, TheRecordingLengthSetsTheMainWindowTimer) {
  SettingsFixture fx;
  QWidget main;
  // A plain widget is registered to get a handle that can own the timer; its handler ignores every
  // message.
  const HWND hwnd = RegisterWindow(&main, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  const struct {
    const char* text;
    UINT period;  // 0: refused
  } cases[] = {{"999", 59940000u}, {"1", 60000u}, {"0", 0}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The timer of an earlier case would still report its period and hide a refusal, so it is
    // stopped first.
    KillTimer(hwnd, CSpecifyRecLenDlg::IDT_RECORD_LENGTH);
    fx.prompter.records.clear();
    int started = 0;
    CSpecifyRecLenDlg dlg(nullptr);
    dlg.m_hTimerWnd = hwnd;
    dlg.m_startRecording = [&] { ++started; };
    FindControlAs<QLineEdit>(&dlg, 1151)->setText(QString::fromLatin1(c.text));
    ClickControl(&dlg, IDOK);
    EXPECT_EQ(fx.timers.period(hwnd, CSpecifyRecLenDlg::IDT_RECORD_LENGTH), c.period);
    EXPECT_EQ(started, c.period ? 1 : 0);
    EXPECT_EQ(fx.MessageKeys().size(), c.period ? 0u : 1u);
  }
}

// ---- the password dialog --------------------------------------------------------------------

TEST(PasswordDialog, AnswersAreShownAndTheDialogClosesTwoSecondsLater) {
  // Each box answer gives a result and a text; both the failure and the denial yield 0 and differ
  // only in the text.
  const struct {
    UINT answer;
    int result;
    const char* key;
  } cases[] = {{TZ_UI_MSG_ACCOUNT_OK, 1, "TZ_S_SET_MY_MODIFY_SUCCE"},
               {TZ_UI_MSG_ACCOUNT_FAILED, 0, "TZ_S_SET_MY_MODIFY_FAILED"},
               {TZ_UI_MSG_PERMISSION_DENIED, 0, "TZ_S_PERMISSION_DENIED"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A new fixture for each case starts the virtual time and the recorded commands afresh, which
    // is why closedAt can be compared with 2000.
    SettingsFixture fx;
    int closedAt = -1;
    fx.prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      SendMessage(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), c.answer, 0, 0);
      fx.timers.advance(1999);
      EXPECT_EQ(closedAt, -1);
      // The signal is connected for the last millisecond only. A dialog that closed earlier would
      // leave closedAt at -1 and fail the check for 2000 below.
      QObject::connect(d, &QDialog::finished, [&] { closedAt = int(fx.timers.now()); });
      fx.timers.advance(1);
      return 0;
    };
    HWND slot = nullptr;
    {
      // The inner scope destroys the dialog, after which its receiver slot must be empty again.
      TZ_UI_Modify_Paw dlg(nullptr, {}, L"old", L"new-secret");
      slot = dlg.hwnd();
      EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), slot);
      dlg.DoModal();
      EXPECT_EQ(dlg.m_nResult, c.result);
      EXPECT_EQ(FindControlAs<QLabel>(&dlg, 1166)->text().toStdWString(), LangText(c.key));
    }
    EXPECT_EQ(closedAt, 2000);
    EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), nullptr);
    // One request only, carrying the new password; the old one is not what is sent.
    ASSERT_EQ(fx.libs.AccountCmds().size(), 1u);
    EXPECT_EQ(fx.libs.AccountCmds()[0].type, 4u);
    EXPECT_EQ(fx.libs.AccountCmds()[0].user_name, L"admin");
    EXPECT_EQ(fx.libs.AccountCmds()[0].password, L"new-secret");
    EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{c.key});
  }
}

}  // namespace
