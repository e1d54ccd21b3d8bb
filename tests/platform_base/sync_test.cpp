/*
 * Exercises the event, the named mutex and the critical section, mostly through return values of
 * timed waits. A zero timeout asks for the state at once, while short waits show that a lock stays
 * held. Mutex ownership belongs to a thread, so contention is always tried from a second thread.
 */
#include "platform/base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  Event e;  // auto-reset, initially clear
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  // IsSet only looks: the Wait after it still finds the signal and uses it up.
  EXPECT_TRUE(e.IsSet());
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));  // consumed

  // The signal is set before either thread starts and stays until one takes it. The other thread
  // runs out its 500 ms, so woken ends at 1.
  std::atomic<int> woken{0};
  e.Set();
  auto waiter = [&] {
    if (e.Wait(500)) ++woken;
  };
  std::thread a(waiter), b(waiter);
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e(true, true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(10));

  // Every waiter sees one Set; INFINITE waits until then.
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(std::async(std::launch::async, [&] { return e.Wait(INFINITE); }));
  e.Set();
  for (auto& w : waiters) EXPECT_TRUE(w.get());
}

// Needs a new thread because the owner's own Lock would succeed recursively. A lock it gets is
// released again, so the probe leaves the mutex free.
bool LockFromOtherThread(NamedMutex& m, DWORD ms) {
  return std::async(std::launch::async, [&] {
           const bool got = m.Lock(ms);
           if (got) m.Unlock();
           return got;
         }).get();
}

TEST(NamedMutex, ObjectsWithOneNameShareOneRecursiveMutex) {
  NamedMutex a("corvane-test-mutex");
  NamedMutex b("corvane-test-mutex");
  NamedMutex other("corvane-other-mutex");
  EXPECT_FALSE(a.AlreadyExisted());
  EXPECT_TRUE(b.AlreadyExisted());

  ASSERT_TRUE(a.Lock(0));
  ASSERT_TRUE(a.Lock(0));  // recursive for the owner
  EXPECT_FALSE(LockFromOtherThread(b, 20));
  EXPECT_TRUE(LockFromOtherThread(other, 0));
  // Only the owner can release it.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return b.Unlock(); }).get());
  EXPECT_TRUE(a.Unlock());
  EXPECT_FALSE(LockFromOtherThread(b, 20));  // still held once
  EXPECT_TRUE(a.Unlock());
  EXPECT_FALSE(a.Unlock());
  EXPECT_TRUE(LockFromOtherThread(b, INFINITE));

  // A waiter gets it as soon as the owner lets go.
  ASSERT_TRUE(a.Lock());
  // Passes whether Unlock runs before or after the inner thread begins to wait.
  auto waiter = std::async(std::launch::async, [&] { return LockFromOtherThread(b, 10000); });
  a.Unlock();
  EXPECT_TRUE(waiter.get());
}

TEST(NamedMutex, NameIsFreedWhenTheLastObjectGoes) {
  { NamedMutex a("corvane-short-lived"); }
  NamedMutex again("corvane-short-lived");
  EXPECT_FALSE(again.AlreadyExisted());
  NamedMutex p1, p2;  // unnamed ones are private
  ASSERT_TRUE(p1.Lock(0));
  EXPECT_TRUE(LockFromOtherThread(p2, 0));
  p1.Unlock();
}

TEST(CriticalSection, RecursiveAndExclusive) {
  CriticalSection cs;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CriticalSectionLock outer(cs);
        CriticalSectionLock inner(cs);  // re-entry by the owner
        // A plain long, so only the lock prevents lost updates: 4 threads times 10000 gives 40000.
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
