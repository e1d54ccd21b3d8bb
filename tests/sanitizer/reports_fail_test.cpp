// A sanitizer report that only prints lets a test pass over the fault it
// found: each kind of report must end the process.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Kept out of reach of the optimiser: the values come from the caller.
__attribute__((noinline)) int Add(int a, int b) { return a + b; }
__attribute__((noinline)) int Shift(int v, int by) { return v << by; }
__attribute__((noinline)) int At(const std::vector<int>& v, std::size_t i) { return v.data()[i]; }

class SanitizerReports : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SanitizerReports, UndefinedBehaviourEndsTheProcess) {
  volatile int big = INT_MAX, one = 1, far = 40;
  EXPECT_DEATH(std::printf("%d\n", Add(big, one)), "runtime error: signed integer overflow");
  EXPECT_DEATH(std::printf("%d\n", Shift(one, far)), "runtime error: shift exponent");
}

TEST_F(SanitizerReports, AddressErrorsEndTheProcess) {
  std::vector<int> v(4);
  volatile std::size_t past = 4;
  EXPECT_DEATH(std::printf("%d\n", At(v, past)), "heap-buffer-overflow");
}

}  // namespace
