// Cancel in the middle of the PC test's reflection: the worker wakes, the
// mapping goes off the router, and Cancel returns with the worker joined.
// No window and no event loop, so it runs under ThreadSanitizer too.
#include "pc_test_fixture.h"

namespace {

TEST_F(PcTestWorld, CancelMidTestJoinsTheWorkerAndLeavesNoMapping) {
  relay2.SetConfig({.silent = true});
  settings.relayWaitMs = 60000;  // the reflection waits until cancelled
  auto t = MakeTest();
  ASSERT_TRUE(t->Start(nullptr));
  ASSERT_TRUE(router.WaitMappings(1, 60000));
  ASSERT_TRUE(relay2.WaitReceived(1, 60000));  // in the reflection's wait
  t->Cancel();
  EXPECT_FALSE(t->Running());
  EXPECT_TRUE(router.Mappings().empty());
  EXPECT_EQ(t->m_state.upnp.load(), PCTEST_UPNP_NOT_TESTED);  // ended before a result

  // Cancel during the relay test's wait, and on a test that is not running.
  relay1.SetConfig({.silent = true});
  ASSERT_TRUE(t->Start(nullptr));
  ASSERT_TRUE(relay1.WaitReceived(1, 60000));
  t->Cancel();
  EXPECT_FALSE(t->Running());
  t->Cancel();
}

}  // namespace
