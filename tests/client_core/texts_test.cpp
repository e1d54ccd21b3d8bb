/*
 * Checks text lookup, per-box data folders and the message log against real files in a program
 * folder the fixture supplies. The text tests share one small Language.ini, written before each of
 * them, and switch the language through theApp's configuration, which the whole process shares.
 * The other tests make a program folder of their own and compare return values with what is then
 * on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "core/app.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "core/testing.h"
#include "core/user_data.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "program_folder.h"

namespace {

class Texts : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write(folder.setup("Language.ini"),
                 "[TZ_S_TWO_LINES]\nEnglish=First||Second\nChinese Simplified=第一||第二\n"
                 "[TZ_S_ONLY_ENGLISH]\nEnglish=Only in English\n"
                 "[TZ_S_EMPTY_CHINESE]\nEnglish=Fallback\nChinese Simplified=\n"
                 "[TZ_S_A]\nEnglish=Alpha\n[TZ_S_B]\nEnglish=Beta\n");
    // theApp outlives the test, so its language is put back in TearDown; otherwise a switch to
    // Chinese would carry over into later tests.
    saved = theApp.m_config.m_strlanguage;
    theApp.m_config.m_strlanguage = L"English";
  }
  void TearDown() override { theApp.m_config.m_strlanguage = saved; }
  ProgramFolderFixture folder;
  std::wstring saved;
};

TEST_F(Texts, LineBreaksMissingKeysAndLanguageSwitch) {
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_TWO_LINES")), L"First\r\nSecond");
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_NO_SUCH_KEY")), L"");
  theApp.m_config.m_strlanguage = L"Chinese Simplified";
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_TWO_LINES")), L"第一\r\n第二");
  // No text in the current language: the English one, never a blank window.
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_ONLY_ENGLISH")), L"Only in English");
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_EMPTY_CHINESE")), L"Fallback");
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_NO_SUCH_KEY")), L"");
}

TEST_F(Texts, OneSharedBufferHoldsTheLastText) {
  const wchar_t* a = GetLangText("TZ_S_A");
  const wchar_t* b = GetLangText("TZ_S_B");
  // Compares addresses, not texts: the second call overwrites what the first returned, so a now
  // reads "Beta". A caller must copy a text before asking for the next one.
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::wstring(a), L"Beta");
}

TEST_F(Texts, MissingLanguageFileGivesEmptyTexts) {
  std::filesystem::remove(folder.setup("Language.ini"));
  // The result is an empty string, not null, which std::wstring could not be built from.
  EXPECT_EQ(std::wstring(GetLangText("TZ_S_A")), L"");
}

TEST(UserDataFolders, OnlyBoxIdsBecomeFolders) {
  ProgramFolderFixture folder;
  // Empty, parent folder, both kinds of separator, a space and a non-ASCII letter: the form check
  // refuses them, and the path functions answer with an empty string.
  for (const wchar_t* bad : {L"", L"..", L"../etc", L"a\\b", L"a/b", L"qx V", L"qxé12"}) {
    SCOPED_TRACE(WideToUtf8(bad));
    EXPECT_FALSE(IsBoxIdForm(bad));
    EXPECT_EQ(CreateUserDataFolder(bad), 0);
    EXPECT_EQ(GetHistoryIniPath(bad), L"");
    EXPECT_EQ(GetUserDataFolder(bad), L"");
  }
  EXPECT_TRUE(IsBoxIdForm(L"miAB12CD34"));
  EXPECT_EQ(GetUserDataFolder(L"qxVAB12CD3"), L"");  // not created yet
  ASSERT_EQ(CreateUserDataFolder(L"qxVAB12CD3"), 1);
  const auto box = folder.dir() / "UserData" / "qxVAB12CD3";
  EXPECT_TRUE(std::filesystem::exists(box / "history.ini"));
  EXPECT_TRUE(std::filesystem::exists(box / "default.tlb"));
  // The host's paths, in one form.
  EXPECT_EQ(GetUserDataFolder(L"qxVAB12CD3"), WideFromPath(box) + L"/");
  EXPECT_EQ(GetHistoryIniPath(L"qxVAB12CD3"), WideFromPath(box / "history.ini"));
  // An existing folder is left as it is.
  std::filesystem::create_directories(folder.dir() / "UserData" / "qxKAB12CD3");
  // Returns 1 although nothing was written: the result says that the folder is there, not that
  // history.ini is in it.
  EXPECT_EQ(CreateUserDataFolder(L"qxKAB12CD3"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.dir() / "UserData" / "qxKAB12CD3" / "history.ini"));
  // history.ini written through the path lands in the box's folder.
  IniWriteString(L"Last Channel", L"channel", L"7", GetHistoryIniPath(L"qxVAB12CD3"));
  EXPECT_EQ(IniReadString("Last Channel", "channel", "", (box / "history.ini").string()), "7");
  // Without the UserData folder nothing can be created.
  std::filesystem::remove_all(folder.dir() / "UserData");
  EXPECT_EQ(CreateUserDataFolder(L"qxDAB12CD3"), 0);
}

TEST(MessageLog, FirstLineOfARunReplacesTheOldFile) {
  ProgramFolderFixture folder;
  folder.write(folder.dir() / "Message.log", "old run\n");
  // Makes the next line count as the first of a run; lines logged earlier in this process would
  // otherwise have used up that moment, and "old run" would stay.
  ResetLogForTests();
  WriteLogLine("one\n");
  WriteLogLine("two\n");
  EXPECT_EQ(ProgramFolderFixture::read(folder.dir() / "Message.log"), "one\ntwo\n");
}

}  // namespace
