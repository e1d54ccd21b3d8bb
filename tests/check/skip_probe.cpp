// Made-up tests for tests/check/skips_test.sh, picked with --gtest_filter:
// a program of them ends as every test program does (tests/test_main.cpp).
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/skips.h"

namespace {

TEST(Probe, Passes) {}
TEST(Probe, Fails) { ADD_FAILURE() << "as it was asked to"; }
TEST(Probe, Skips) { GTEST_SKIP() << "a reason of its own"; }
TEST(Probe, FeedsThePictures) { GTEST_SKIP() << skips::kForPictures; }
// As the machine's root (PROBE_AS_ROOT set) it runs.
TEST(Probe, NeedsRoot) {
  if (!std::getenv("PROBE_AS_ROOT")) GTEST_SKIP() << skips::kNeedsRoot << "a loop device";
}

// Skipped by its fixture's SetUp, as the tests that need a LAN of their own
// are where none can be made.
class ProbeFixture : public testing::Test {
 protected:
  void SetUp() override { GTEST_SKIP() << "its fixture's reason"; }
};
TEST_F(ProbeFixture, SkipsInItsSetUp) { ADD_FAILURE() << "it ran after its set-up skipped"; }

}  // namespace
