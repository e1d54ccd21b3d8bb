// The player's trace lines and the program's own lines share one
// Message.log: the run's first write, whichever writer makes it, replaces the
// previous run's file, and no later write of either writer empties it again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TZ_AV_Log.h"
#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;

class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvane-msglog-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream(dir_ / "Message.log") << "previous run\n";
    MessageLog().Restart();
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(old_, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Text() const {
    std::ifstream in(dir_ / "Message.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, old_;
};

// The program's lines go through MessageLog() (WriteLogLine in the client).
TEST_F(MessageLogTest, BothWritersLinesSurviveWhicheverWritesFirst) {
  MessageLog().Write("program first\n");
  TZ_AV_Log("player %d\n", 1);
  MessageLog().Write("program again\n");
  EXPECT_EQ(Text(), "program first\nplayer 1\nprogram again\n");

  MessageLog().Restart();
  TZ_AV_Log("player first\n");
  MessageLog().Write("program\n");
  TZ_AV_Log("player %s\n", "again");
  EXPECT_EQ(Text(), "player first\nprogram\nplayer again\n");
}

// Writers on several threads keep their lines whole and all of them.
TEST_F(MessageLogTest, ConcurrentLinesStayWhole) {
  constexpr int kLines = 200;
  std::thread player([] {
    for (int i = 0; i < kLines; ++i) TZ_AV_Log("player line %03d\n", i);
  });
  for (int i = 0; i < kLines; ++i) MessageLog().Write(("program line " + std::to_string(i) + "\n").c_str());
  player.join();
  const std::string text = Text();
  int player_lines = 0, program_lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    if (line.rfind("player line ", 0) == 0 && line.size() == 15) ++player_lines;
    else if (line.rfind("program line ", 0) == 0) ++program_lines;
    else ADD_FAILURE() << "broken line: " << line;
    start = end + 1;
  }
  EXPECT_EQ(player_lines, kLines);
  EXPECT_EQ(program_lines, kLines);
}

}  // namespace
