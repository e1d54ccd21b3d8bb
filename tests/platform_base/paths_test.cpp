#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PathsTest : public TempProgramFolder {};

TEST_F(PathsTest, MixedCaseAndBackslashesFindTheExistingFile) {
  Put("Setup/Property.ini", "x");
  Put("skins/skin.ini", "x");
  fs::create_directories(P("UserData/mi0012"));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {".\\setup\\PROPERTY.INI", "Setup/Property.ini"},
      {"Setup/property.ini", "Setup/Property.ini"},
      {".\\SETUP\\..\\Skins\\.\\Skin.ini", "skins/skin.ini"},
      {"setup\\\\property.ini", "Setup/Property.ini"},
      {".\\Setup\\NewFile.ini", "Setup/NewFile.ini"},      // new file keeps its case
      {".\\NoDir\\Sub\\X.ini", "NoDir/Sub/X.ini"},         // so do new folders
      {".\\userdata\\MI0012\\history.ini", "UserData/mi0012/history.ini"},
      {".\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ResolvePath(std::string_view(c.in)), *c.out ? dir_ / c.out : dir_);
  }
  EXPECT_EQ(ResolvePath(std::wstring_view(L".\\SETUP\\property.INI")), P("Setup/Property.ini"));
  // Absolute paths stay absolute; existing parts still match by case.
  const std::string abs = dir_.string() + "\\SETUP\\property.ini";
  EXPECT_EQ(ResolvePath(std::string_view(abs)), P("Setup/Property.ini"));
}

TEST_F(PathsTest, ExactSpellingWinsOverOtherCases) {
  fs::create_directories(P("skins"));
  fs::create_directories(P("Skins"));
  EXPECT_EQ(ResolvePath(std::string_view("skins")), P("skins"));
  EXPECT_EQ(ResolvePath(std::string_view("Skins")), P("Skins"));
  EXPECT_EQ(ResolvePath(std::string_view("SKINS")), P("Skins"));  // first in name order
}

TEST_F(PathsTest, ProgramFolderOverrides) {
  // The setter (set by the fixture) wins over the environment.
  ASSERT_EQ(setenv("CORVANE_PROGRAM_DIR", "/nonexistent-env-dir", 1), 0);
  EXPECT_EQ(ProgramFolder(), dir_);
  SetProgramFolder({});
  EXPECT_EQ(ProgramFolder(), fs::path("/nonexistent-env-dir"));
  EXPECT_EQ(ResolvePath(std::string_view(".\\Setup\\x.ini")),
            fs::path("/nonexistent-env-dir/Setup/x.ini"));
  ASSERT_EQ(unsetenv("CORVANE_PROGRAM_DIR"), 0);
  // Default: the folder of the running executable.
  EXPECT_EQ(ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path());

  SetProgramFolder(dir_);
  const fs::path before = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectoryToProgramFolder());
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_));
  fs::current_path(before);
  SetProgramFolder(dir_ / "missing");
  EXPECT_FALSE(SetCurrentDirectoryToProgramFolder());
}

}  // namespace
