// A test suite over the player with the stand-in renderers: the manager's
// power calls reach a fake (no session bus here), and the program folder,
// where TimeShift.dat and its locks belong, is one of the suite's own,
// named by Suite::kFolder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "live_harness.h"
#include "platform/base/paths.h"
#include "platform/ui/power.h"

namespace live {

template <class Suite>
class PlayerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseStandInRenderers();
    SetPower(&power_);
    dir_ = std::filesystem::temp_directory_path() / (std::string(Suite::kFolder) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    SetProgramFolder(dir_);
  }
  static void TearDownTestSuite() {
    RegisterMediaPlatformClasses();
    SetPower(nullptr);
    SetProgramFolder({});
    std::error_code ec;
    if (!std::getenv("KEEP_TMP")) std::filesystem::remove_all(dir_, ec);
  }
  static inline std::filesystem::path dir_;
  static inline FakePower power_;
};

}  // namespace live
