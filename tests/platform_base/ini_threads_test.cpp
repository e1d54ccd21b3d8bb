/*
 * Races four threads that write and read one seeded ini file, each in its own section and in a
 * common one, then joins them and reads every key back.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/ini.h"
#include "temp_folder.h"

namespace {

class IniThreads : public TempProgramFolder {};

// Several threads write one file (configure.ini and property.ini are written
// from more than one thread); every write must survive.
TEST_F(IniThreads, ConcurrentWritersLoseNothing) {
  // start=1 differs from the readers' default of 0, so a read that misses the key fails.
  Put("Setup/property.ini", "; keep me\n[Shared]\nstart=1\n");
  constexpr int kThreads = 4, kKeys = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
        EXPECT_TRUE(IniWriteInt("Thread " + std::to_string(t), key, i, ".\\Setup\\property.ini"));
        // Thread 2 at i = 5 stores 2005; i stays below 1000, so no two threads store the same
        // value here.
        EXPECT_TRUE(IniWriteInt("Shared", key, t * 1000 + i, ".\\Setup\\property.ini"));
        // Readers in between see a whole file.
        EXPECT_EQ(IniReadInt("Shared", "start", 0, ".\\Setup\\property.ini"), 1);
      }
    });
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
      // No thread writes -1, so a lost key cannot match.
      EXPECT_EQ(IniReadInt("Thread " + std::to_string(t), key, -1, ".\\Setup\\property.ini"), i);
      EXPECT_EQ(IniReadInt("Shared", key, -1, ".\\Setup\\property.ini"), t * 1000 + i);
    }
  EXPECT_EQ(Get("Setup/property.ini").rfind("; keep me\n", 0), 0u);
  // A single entry means no extra file stays beside property.ini.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("Setup")), {}), 1);
}

}  // namespace
