// The main of every test program. As GoogleTest's own, except for skips: a
// test that skips itself (GTEST_SKIP) ends the program with the skip code
// 77 when nothing failed, so ctest counts the program as skipped and not
// as passed; a failure still ends it as failed, whatever skipped beside it.
// Tests that only feed scripts/shots and the look check (skips::kForPictures)
// do not count. Every skip and its reason is also appended to the file that
// CORVANE_SKIPS names, which scripts/check lists.
#include <gtest/gtest.h>

#include <string>

#include "support/skips.h"

namespace {

constexpr int kSkipCode = 77;

// The reason a skipped test gave; a skip in its suite's set-up is kept on
// the suite.
std::string ReasonOf(const testing::TestSuite& suite, const testing::TestInfo& test) {
  for (const testing::TestResult* r : {test.result(), &suite.ad_hoc_test_result()})
    for (int i = 0; i < r->total_part_count(); ++i)
      if (r->GetTestPartResult(i).skipped()) return r->GetTestPartResult(i).message();
  return "no reason given";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  int counted = 0;
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!test.should_run() || !test.result()->Skipped()) continue;
      const std::string reason = ReasonOf(suite, test);
      skips::Record(std::string(suite.name()) + "." + test.name(), reason);
      if (reason != skips::kForPictures) ++counted;
    }
  }
  if (result != 0) return result;
  return counted > 0 ? kSkipCode : 0;
}
