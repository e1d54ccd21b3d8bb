// Named receivers: a window holds its receiver while it lives, a later window
// of the same kind keeps its place when an earlier one goes, and a reply for a
// receiver whose window has gone is dropped, never delivered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/receivers.h"
#include "core/testing.h"
#include "net/events.h"
#include "platform/ui/recording_window.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A receiving window that counts what reaches its handler, in a counter that
// outlives it.
struct Counted {
  std::shared_ptr<int> got = std::make_shared<int>(0);
  std::unique_ptr<RecordingWindow> win = std::make_unique<RecordingWindow>();
  Counted() {
    auto g = got;
    win->setHandler([g](UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == TZ_UI_MSG_ACCOUNT_OK) ++*g;
      return 0;
    });
  }
};

class Receivers : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    main_ = std::make_unique<RecordingWindow>();
    ClearAllReceivers();
    EventBridgeStart();
    // Every reply the bridge cannot place would land on this main window.
    theApp.m_pMainWnd = main_.get();
  }
  void TearDown() override {
    theApp.m_pMainWnd = nullptr;
    EventBridgeStop();
    ClearAllReceivers();
  }
  void PasswordReply() {
    OnNetUICallBack(static_cast<int>(NET_EVT_ACCOUNT),
                    static_cast<int>(NET_EVT_ACCOUNT_SET_PASSWORD_OK), nullptr, 0);
    Pump();
  }
  std::unique_ptr<RecordingWindow> main_;
};

}  // namespace

TEST_F(Receivers, AWindowReceivesWhileItLivesAndNothingAfter) {
  Counted dlg;
  EXPECT_EQ(RegisterReceiver(TZ_UI_Receiver::PasswordDialog, dlg.win.get()), dlg.win->hwnd());
  // Activating again does not stack a second guard.
  RegisterReceiver(TZ_UI_Receiver::PasswordDialog, dlg.win.get());
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), dlg.win->hwnd());
  EXPECT_EQ(theApp.m_hEventWnd[2].load(), dlg.win->hwnd());
  PasswordReply();
  EXPECT_EQ(*dlg.got, 1);

  auto got = dlg.got;
  dlg.win.reset();
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), nullptr);
  PasswordReply();
  EXPECT_EQ(*got, 1);
  EXPECT_TRUE(main_->messages().empty());
}

TEST_F(Receivers, AReplyQueuedBeforeTheWindowWentIsDropped) {
  Counted dlg;
  RegisterReceiver(TZ_UI_Receiver::PasswordDialog, dlg.win.get());
  auto got = dlg.got;
  // The library reports while the window is open; the window goes before the
  // UI thread gets to the reply.
  OnNetUICallBack(static_cast<int>(NET_EVT_ACCOUNT),
                  static_cast<int>(NET_EVT_ACCOUNT_SET_PASSWORD_OK), nullptr, 0);
  ASSERT_TRUE(PostMessage(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), TZ_UI_MSG_ACCOUNT_OK, 0, 0));
  dlg.win.reset();
  Pump();
  EXPECT_EQ(*got, 0);
  EXPECT_TRUE(main_->messages().empty());
}

TEST_F(Receivers, AWindowThatGoesLeavesANewerWindowInPlace) {
  Counted older, newer;
  RegisterReceiver(TZ_UI_Receiver::PasswordDialog, older.win.get());
  RegisterReceiver(TZ_UI_Receiver::PasswordDialog, newer.win.get());
  older.win.reset();
  ClearReceiver(TZ_UI_Receiver::PasswordDialog, main_.get());  // not the holder: no change
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), newer.win->hwnd());
  PasswordReply();
  EXPECT_EQ(*newer.got, 1);
  EXPECT_EQ(*older.got, 0);

  // Clearing by the window that holds it empties it; other receivers stay.
  Counted video;
  RegisterReceiver(TZ_UI_Receiver::VideoPage, video.win.get());
  ClearReceiver(TZ_UI_Receiver::PasswordDialog, newer.win.get());
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::PasswordDialog), nullptr);
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::VideoPage), video.win->hwnd());
}

TEST_F(Receivers, AnUnregisteredObjectTakesNoReceiver) {
  QObject plain;
  EXPECT_EQ(RegisterReceiver(TZ_UI_Receiver::AboutBox, &plain), nullptr);
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::AboutBox), nullptr);
}

// A reply's record lives in its queued messages: when the window it was
// queued for goes before delivery, the record is freed with the message, and
// the window that did read it holds the last share.
TEST_F(Receivers, AReplyQueuedForAWindowThatGoesIsFreed) {
  auto about = std::make_unique<RecordingWindow>();
  RegisterReceiver(TZ_UI_Receiver::AboutBox, about.get());
  std::weak_ptr<const NET_BOX_INFO> record;
  int read = 0;
  main_->setHandler([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    // Queued after the about box's failure notice and before its record.
    if (msg == TZ_UI_MSG_BOX_INFO_FAILED) about.reset();
    if (msg == TZ_UI_MSG_BOX_INFO) {
      record = MessageRecord<TZ_UI_MSG_BOX_INFO>();
      ++read;
    }
    return 0;
  });
  std::vector<char> body(948, '1');
  OnNetUICallBack(static_cast<int>(NET_EVT_OTHER), static_cast<int>(NET_EVT_OTHER_BOX_INFO_FAIL), nullptr, 0);
  OnNetUICallBack(static_cast<int>(NET_EVT_OTHER), static_cast<int>(NET_EVT_OTHER_BOX_INFO), body.data(), 948);
  Pump();
  ASSERT_FALSE(about);
  ASSERT_EQ(read, 1);
  EXPECT_TRUE(record.expired());
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::AboutBox), nullptr);
}
