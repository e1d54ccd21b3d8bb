// Dozari's start-up steps and its program, on a program folder of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dozari_app.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/locale.h"
#include "setup/texts.h"
#include "setup/wizard_log.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DozariStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dozari_app_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Setup");
    fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini", dir_ / "Dozari.ini");
    old_ = fs::current_path();
    fs::current_path(dir_);
    SetProgramFolder(dir_);
    RestartLogForTests();
    g_TextMap = CTextMap{};
  }
  void TearDown() override {
    g_TextMap = CTextMap{};
    SetProgramFolder({});
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void WriteProperty(const std::string& text) { std::ofstream(dir_ / "Setup" / "Property.ini") << text; }
  int Property(const char* key, int def = -1) {
    return GetPrivateProfileInt("Save", key, def, ".\\Setup\\Property.ini");
  }
  fs::path dir_, old_;
};

TEST_F(DozariStart, AFirstRunSettlesTheLanguageAndEveryExitClearsTheFlag) {
  WriteProperty("[Save]\nFirstDetect=1\nLanguage=3\n");
  CDozariApp app;
  EXPECT_FALSE(app.InitInstance());
  const UiLanguageChoice expected = ClassifyUiLanguage(SystemUiLanguageId());
  EXPECT_EQ(IniReadString(L"Save", L"strlanguage", L"", L".\\Setup\\Property.ini"), expected.name);
  EXPECT_EQ(g_TextMap.m_nLanguage, std::wcstol(expected.language, nullptr, 10));
  EXPECT_EQ(ReadFile(dir_ / "MessageZira.log"),
            std::string("Start detecting system language:......\n") + expected.logLine);
  ASSERT_NE(app.m_pClient, nullptr);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.m_pClient, nullptr);
  EXPECT_EQ(Property("FirstDetect"), 0);
}

TEST_F(DozariStart, LaterRunsTakeTheStoredLanguageAndLoadTheTexts) {
  WriteProperty("[Save]\nLanguage=2\n");
  CDozariApp app;
  app.InitInstance();
  EXPECT_EQ(g_TextMap.m_nLanguage, 2);
  EXPECT_FALSE(fs::exists(dir_ / "MessageZira.log"));
  // No Chinese Traditional texts yet: the English ones show.
  EXPECT_EQ(GetText(L"IDS_DOZARI_CAPTION"), L"Dozari Setup Wizard");
  app.ExitInstance();
  EXPECT_EQ(Property("FirstDetect"), 0);
  EXPECT_EQ(Property("Language"), 2);
}

TEST_F(DozariStart, TheProgramStartsAndEndsCleanly) {
  WriteProperty("[Save]\nFirstDetect=1\n");
  const std::string command = "cd '" + dir_.string() + "' && CORVANE_PROGRAM_DIR='" + dir_.string() +
                              "' QT_QPA_PLATFORM=offscreen '" + CORVANE_BIN_DIR + "/Dozari' >/dev/null 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  EXPECT_EQ(Property("FirstDetect"), 0);
  EXPECT_NE(ReadFile(dir_ / "MessageZira.log").find("Start detecting system language"), std::string::npos);
}

}  // namespace
