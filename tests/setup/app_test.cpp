// Dozari's start-up steps and its program, on a program folder of their own.
#include <sys/wait.h>

#include <cstdlib>

#include "dozari_app.h"
#include "platform/base/ini.h"
#include "platform/ui/locale.h"
#include "program_folder.h"

namespace fs = std::filesystem;

namespace {

class DozariStart : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini", dir_ / "Dozari.ini");
  }
  void WriteProperty(const std::string& text) { std::ofstream(dir_ / "Setup" / "Property.ini") << text; }
  int Property(const char* key, int def = -1) {
    return GetPrivateProfileInt("Save", key, def, ".\\Setup\\Property.ini");
  }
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
