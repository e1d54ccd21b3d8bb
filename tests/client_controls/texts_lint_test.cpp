// Every text the client shows comes from Language.ini: each key the code uses
// needs a short English text whose placeholders the code can fill.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/text_keys.h"
#include "platform/base/ini.h"
#include "text_lint.h"

namespace {

const std::string kLanguageIni = std::string(CORVANE_SOURCE_DIR) + "/resources/Setup/Language.ini";

std::string English(const std::string& key)
{
    // Read as the program reads it: at most 254 characters are kept.
    char buf[1024] = {};
    GetPrivateProfileString(key.c_str(), "English", "", buf, sizeof buf, kLanguageIni.c_str());
    return buf;
}

const char* const kLanguages[] = {"English", "Chinese Simplified", "Chinese Traditional", "Japanese", "Korean"};

std::string Text(const std::string& key, const char* language)
{
    char buf[4096] = {};
    GetPrivateProfileString(key.c_str(), language, "", buf, sizeof buf, kLanguageIni.c_str());
    return buf;
}

// Characters of the text as the program reads it (wide characters).
size_t WideLength(const std::string& key, const char* language)
{
    wchar_t buf[1024] = {};
    const std::wstring ini(kLanguageIni.begin(), kLanguageIni.end());
    GetPrivateProfileString(std::wstring(key.begin(), key.end()).c_str(),
                            std::wstring(language, language + std::strlen(language)).c_str(), L"", buf, 1024,
                            ini.c_str());
    return std::wcslen(buf);
}

std::vector<std::string> Sections()
{
    std::vector<char> names(1 << 16);
    const DWORD n = GetPrivateProfileString(static_cast<const char*>(nullptr), nullptr, "", names.data(),
                                            static_cast<DWORD>(names.size()), kLanguageIni.c_str());
    std::vector<std::string> out;
    for (const char* p = names.data(); p < names.data() + n && *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The program puts the box's required version into the second of these two
// texts in English and into the first in every other language.
struct MovedPlaceholder {
    const char* key;
    const char* english;
    const char* others;
};
const MovedPlaceholder kMovedPlaceholders[] = {{"IDS_PLAYBACK_NOT_AVAILABLE1", "", "%s"},
                                               {"IDS_PLAYBACK_NOT_AVAILABLE2", "%s", ""}};

std::vector<std::string> ExpectedPlaceholders(const std::string& key, const char* language,
                                              const std::string& english)
{
    for (const MovedPlaceholder& m : kMovedPlaceholders)
        if (key == m.key)
            return Placeholders(std::strcmp(language, "English") == 0 ? m.english : m.others);
    return Placeholders(english);
}

bool IsListed(const std::string& key)
{
    for (const TextKeyInfo& k : kTextKeys)
        if (key == k.key)
            return true;
    return false;
}

TEST(TextsLint, EveryListedKeyHasAShortEnglishTextWithFittingPlaceholders)
{
    for (const TextKeyInfo& k : kTextKeys) {
        SCOPED_TRACE(k.key);
        const std::string text = English(k.key);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), 254u) << "longer texts are cut when read";
        EXPECT_TRUE(ConversionsFit(text, k.conversions))
            << "text \"" << text << "\" does not fit the arguments " << k.conversions;
    }
}

TEST(TextsLint, EveryKeyHasATextInEveryLanguageWithTheEnglishPlaceholdersAndBreaks)
{
    const std::vector<std::string> keys = Sections();
    EXPECT_GT(keys.size(), 400u);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const std::string english = Text(key, "English");
        for (const char* language : kLanguages) {
            SCOPED_TRACE(language);
            const std::string text = Text(key, language);
            EXPECT_FALSE(text.empty()) << "no text";
            EXPECT_EQ(Placeholders(text), ExpectedPlaceholders(key, language, english)) << text;
            EXPECT_EQ(Count(text, "||"), Count(english, "||")) << text;
            EXPECT_LE(WideLength(key, language), 254u) << "longer texts are cut when read";
        }
    }
}

TEST(TextsLint, EveryKeyUsedInTheClientIsListed)
{
    const std::set<std::string> used = FindKeyLiterals(std::string(CORVANE_SOURCE_DIR) + "/client");
    for (const std::string& key : used) {
        EXPECT_TRUE(IsListed(key)) << key << " is used in client/ but not listed in text_keys.h";
        EXPECT_FALSE(English(key).empty()) << key << " has no English text";
    }
}

TEST(TextsLint, MenuCaptionsThatAreFoundByTextKeepTheirExactForm)
{
    // The popup menu finds its two sub-menus by their current caption, so the
    // English captions must be one of the forms it searches for.
    EXPECT_EQ(English("TZ_S_MENU_ASPECT"), "Aspect ratio\ta");
    EXPECT_EQ(English("TZ_S_MENU_LANG"), "Language\tg");
}

TEST(TextsLint, TextsJoinedByTheCodeKeepTheirEdgeBlanks)
{
    // These texts are joined with others; the quotes in the file keep the blanks.
    EXPECT_EQ(English("TZ_TRANFILE_FILE_WANT_DEL").back(), ' ');
    EXPECT_EQ(English("TZ_TRANFILE_INDOWNLOAD_LIST").front(), ' ');
    EXPECT_EQ(English("IDS_PLAYBACK_NOT_AVAILABLE2").front(), ' ');
}

// A term of resources/glossary.md in each language, in the order of
// kLanguages.
std::vector<std::string> GlossaryTerm(const std::string& english)
{
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/resources/glossary.md");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| " + english + " |", 0) != 0)
            continue;
        std::vector<std::string> cells;
        for (std::size_t at = 1; at < line.size();) {
            const std::size_t end = line.find('|', at);
            if (end == std::string::npos)
                break;
            std::string cell = line.substr(at, end - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            at = end + 1;
        }
        return cells;
    }
    return {};
}

TEST(TextsLint, TipsAndButtonsSayWhatTheyDoInTheGlossarysWords)
{
    // The back button of boxes with a play list shows or hides it.
    const std::vector<std::string> playList = GlossaryTerm("play list");
    ASSERT_EQ(playList.size(), std::size(kLanguages));
    for (std::size_t i = 0; i < std::size(kLanguages); ++i)
        EXPECT_NE(Text("IDS_TIPS_BACK2", kLanguages[i]).find(playList[i]), std::string::npos)
            << kLanguages[i];
    // The box recording warning's two buttons both name the recording in
    // Chinese, where a bare "cancel" reads as closing the question.
    const std::vector<std::string> recording = GlossaryTerm("recording (on the PC or the box)");
    ASSERT_EQ(recording.size(), std::size(kLanguages));
    for (std::size_t i : {1, 2})
        for (const char* key : {"TZ_TRANFILE_PRO_CANCEL", "TZ_TRANFILE_PRO_NOT_CANCEL"})
            EXPECT_NE(Text(key, kLanguages[i]).find(recording[i]), std::string::npos)
                << key << " " << kLanguages[i];
    // The record menu's item asks for a length, not a time of day.
    EXPECT_NE(Text("ID_RECORD_TIMING", "Chinese Simplified").find("定长"), std::string::npos);
    EXPECT_NE(Text("ID_RECORD_TIMING", "Chinese Traditional").find("定長"), std::string::npos);
    EXPECT_EQ(Text("TZ_S_LOGINS_DAMAGED", "Chinese Simplified").rfind("已记住的登录信息文件%s", 0), 0u);
}

TEST(TextsLint, TheTaskEditorsLabelsEndWithAColon)
{
    // A label before a field ends with a colon: full-width in Chinese and
    // Japanese.
    for (const char* key : {"TZ_S_TASK_MODE", "TZ_S_TASK_DATE", "TZ_S_TASK_START_TIME", "TZ_S_TASK_DURATION",
                            "TZ_S_TASK_CHANNEL", "TZ_S_TASK_QUALITY", "TZ_S_TASK_REQUIRED_SPACE",
                            "TZ_S_TASK_AVALIABLE_SPACE", "IDS_STC_BOX_REC_STORE", "IDS_STC_BOX_REC_VEDIO_SRC"})
        for (const char* language : kLanguages) {
            const std::string text = Text(key, language);
            const std::string colon = language[0] == 'C' || language[0] == 'J' ? "\xEF\xBC\x9A" : ":";
            const bool ends = text.size() >= colon.size() &&
                              text.compare(text.size() - colon.size(), colon.size(), colon) == 0;
            EXPECT_TRUE(ends) << key << " " << language << ": " << text;
        }
}

TEST(TextsLint, ATextShownInSeveralCasesIsTrueInEach)
{
    // Shown when no channel is stored at all and for a typed number that a
    // full list lacks: it may not say the list is empty.
    const std::string noChannel = English("TZ_S_TV_NO_CHANNEL");
    EXPECT_EQ(noChannel.find("no channels"), std::string::npos) << noChannel;
    EXPECT_NE(noChannel.find("not in the channel list"), std::string::npos) << noChannel;
}

TEST(TextsLint, PlaceholdersAreTakenAsWritten)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Sending: %.0f%% (%u of %u bytes)", {"%.0f", "%%", "%u", "%u"}},
        {"正在发送：%.0f%%（%u / %u 字节）", {"%.0f", "%%", "%u", "%u"}},
        {"TV settings (%s)", {"%s"}},
        {"%-3d|%5.1f", {"%-3d", "%5.1f"}},
        {"No placeholder", {}},
        {"Ends with %", {"%"}},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Placeholders(text), want) << text;
}

struct FitCase {
    const char* text;
    const char* expected;
    bool fits;
};

TEST(TextsLint, PlaceholderCheckCatchesMismatches)
{
    const FitCase cases[] = {
        {"Watching: %d", "%d", true},
        {"No number here", "%d", true},
        {"100%% done", "", true},
        {"%.0f%% (%u of %u)", "%f%u%u", true},
        {"%.0f%%", "%f%u%u", true},
        {"Name %s", "%d", false},
        {"%d and %d", "%d", false},
        {"%u then %f", "%f%u", false},
        {"Broken %", "", false},
        {"Odd %q", "%d", false},
        {"%d", "", false},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(ConversionsFit(c.text, c.expected), c.fits) << c.text << " / " << c.expected;
}

TEST(TextsLint, KeyScannerFindsKeysAndSkipsClassNames)
{
    // A folder of this run's own: another user's check may run beside it.
    std::string made = testing::TempDir() + "lint_scan_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(made.data()));
    const std::string dir = made;
    {
        std::ofstream f(dir + "/sample.cpp");
        f << "auto a = GetLangText(L\"TZ_S_MENU_EXIT\");\n"
             "auto b = GetLangText(\"TZ_S_TEXT_HUE \");\n"
             "auto c = GetLangText(\"IDS_TIPS_LastPage\");\n"
             "const char* cls = \"TZ_UI_ImageButton\";\n"
             "const char* osd = \"TZ_UI_OSDEXT\";\n"
             "PostMessage(h, \"TZ_UI_MSG_LOGIN_OK\");\n"
             "auto d = \"TZ_S_SET_CHN_LST_STATUS+i\";\n";
    }
    const std::set<std::string> found = FindKeyLiterals(dir);
    const std::set<std::string> want = {"TZ_S_MENU_EXIT", "TZ_S_TEXT_HUE", "IDS_TIPS_LastPage",
                                        "TZ_S_SET_CHN_LST_STATUS+i"};
    EXPECT_EQ(found, want);
    std::filesystem::remove_all(dir);
}

}  // namespace
