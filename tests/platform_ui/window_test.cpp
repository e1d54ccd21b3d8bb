/*
 * Exercises window handles and messages on top of Qt objects: posting, sending across threads, and
 * what a handle answers once its object is gone. Posted messages wait in the queue until the
 * thread that runs the tests pumps events, so each test decides by its own pumping when, or
 * whether, they are delivered. Handles are kept in locals because they are still queried after
 * their window is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/ui/recording_window.h"
#include "platform/ui/window.h"

namespace {

QApplication* App() {
  static int argc = 1;
  // QApplication keeps references to argc and argv, so they are static and outlive it.
  static char name[] = "platform_ui_tests";
  static char* argv[] = {name, nullptr};
  // Built on the first call only; if an application already exists, none is made and the lookup
  // below returns that one.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

class WindowTest : public ::testing::Test {
 protected:
  // A QWidget can't be constructed before the QApplication exists.
  void SetUp() override { App(); }
};

TEST_F(WindowTest, PostedMessagesArriveInOrderOnTheWindowThread) {
  RecordingWindow w;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(PostMessage(w.hwnd(), WM_USER + 1, t, i));
    });
  }
  for (auto& t : threads) t.join();
  // One wait for each of the 4 x 100 posts.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(w.waitFor(WM_USER + 1, 10000));
  // Per sender, order is kept.
  std::vector<LPARAM> last(4, -1);
  // Senders may interleave, so each has its own counter, starting at -1 to make 0 the first value
  // expected. With last[2] at 4, sender 2 must bring 5 next; a lost or repeated message fails too.
  for (const auto& m : w.messages()) {
    ASSERT_LT(m.wParam, 4u);
    EXPECT_EQ(m.lParam, last[m.wParam] + 1);
    last[m.wParam] = m.lParam;
  }
}

TEST_F(WindowTest, DeadWindowTakesNothingAndItsHandleIsNeverReused) {
  std::set<HWND> seen;
  HWND dead = nullptr;
  {
    RecordingWindow w;
    dead = w.hwnd();
    ASSERT_NE(dead, nullptr);
    EXPECT_TRUE(IsWindow(dead));
    EXPECT_EQ(WidgetFromHandle(dead), &w);
    EXPECT_EQ(HandleFromObject(&w), dead);
    // Queued but not yet delivered when the window dies: silently dropped.
    EXPECT_TRUE(PostMessage(dead, WM_USER, 0, 0));
    seen.insert(dead);
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_EQ(WidgetFromHandle(dead), nullptr);
  EXPECT_FALSE(PostMessage(dead, WM_USER, 1, 2));
  EXPECT_EQ(SendMessage(dead, WM_USER, 1, 2), 0);
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
  // Each window dies before the next is made, yet no handle may match an earlier one; insert
  // reports false for a repeat.
  for (int i = 0; i < 50; ++i) {
    RecordingWindow w;
    EXPECT_TRUE(seen.insert(w.hwnd()).second);
  }
}

TEST_F(WindowTest, SendMessageReturnsTheHandlerResultFromAnyThread) {
  RecordingWindow w;
  w.setHandler([](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    return msg == WM_USER + 7 ? static_cast<LRESULT>(wp) + lp : 0;
  });
  EXPECT_EQ(SendMessage(w.hwnd(), WM_USER + 7, 2, 3), 5);
  std::atomic<LRESULT> fromThread{-1};
  // The send blocks until this thread runs the handler, so events are pumped until the reply
  // replaces -1. Joining first would deadlock.
  std::thread t([&] { fromThread = SendMessage(w.hwnd(), WM_USER + 7, 40, 2); });
  while (fromThread.load() == -1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t.join();
  EXPECT_EQ(fromThread.load(), 42);
}

TEST_F(WindowTest, SenderIsReleasedWhenTheWindowDiesFirst) {
  auto w = std::make_unique<RecordingWindow>();
  HWND h = w->hwnd();
  std::atomic<bool> done{false};
  std::atomic<LRESULT> result{-1};
  std::thread t([&] {
    result = SendMessage(h, WM_USER, 0, 0);
    done = true;
  });
  // Whether the send is queued yet or not, the window dies before it runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // No events are pumped after the thread starts, so the handler can't run; the join returns only
  // if the sender is let go.
  w.reset();
  t.join();
  EXPECT_EQ(result.load(), 0);
}

TEST_F(WindowTest, HandlerMayDestroyItsWindow) {
  auto* w = new RecordingWindow;
  HWND h = w->hwnd();
  // After the delete, the handler returns a constant and touches nothing of the window.
  w->setHandler([w](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_CLOSE) delete w;
    return 0;
  });
  EXPECT_TRUE(PostMessage(h, WM_CLOSE, 0, 0));
  EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));  // queued behind the close
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, UnregisterDropsQueuedMessages) {
  RecordingWindow w;
  auto* plain = new QObject(&w);
  int calls = 0;
  HWND h = RegisterWindow(plain, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
  EXPECT_EQ(WidgetFromHandle(h), nullptr);  // not a widget
  EXPECT_EQ(ObjectFromHandle(h), plain);
  EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));
  // The object is still alive here, so unregistering alone must discard the post; a delivery would
  // make calls 1.
  UnregisterWindow(h);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
