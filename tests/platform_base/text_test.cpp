#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/base/code_page.h"
#include "platform/base/paths.h"
#include "temp_folder.h"

namespace {

TEST(Text, Utf8AndWide) {
  const std::string u8 = "Zoë 中文 😀";
  EXPECT_EQ(Utf8ToWide(u8), L"Zoë 中文 😀");
  EXPECT_EQ(WideToUtf8(Utf8ToWide(u8)), u8);
  // Malformed input: a stray continuation byte, a cut sequence, an overlong
  // form and an encoded surrogate each become U+FFFD.
  EXPECT_EQ(Utf8ToWide("a\x80" "b"), L"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide("a\xE4\xB8"), L"a\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
  EXPECT_FALSE(IsValidUtf8("\xFF"));
  EXPECT_TRUE(IsValidUtf8(u8));
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(Text, AnsiCodePageThroughIconv) {
  EXPECT_EQ(AnsiCodePage(), "UTF-8");
  EXPECT_EQ(WideToAnsi(L"中"), "中");

  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  EXPECT_EQ(WideToAnsi(L"中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(AnsiToWide("\xD6\xD0" "a"), L"中a");
  EXPECT_EQ(Utf8ToAnsi("中"), "\xD6\xD0");
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), "中");

  std::string out = "stale";
  EXPECT_FALSE(TryWideToAnsi(L"a😀", out));  // no GBK form
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(WideToAnsi(L"a😀b"), "a?b");
  std::wstring wout;
  EXPECT_FALSE(TryAnsiToWide("a\xD6", wout));  // cut double-byte character
  EXPECT_EQ(AnsiToWide("a\xD6"), L"a\uFFFD");
  EXPECT_FALSE(TryUtf8ToAnsi("\xFF", out));

  EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODE-PAGE"));
  EXPECT_EQ(AnsiCodePage(), "GBK");
  ASSERT_TRUE(SetAnsiCodePage("UTF-8"));
  EXPECT_FALSE(TryAnsiToUtf8("\xC3", out));
  EXPECT_TRUE(TryAnsiToUtf8("ok", out));
  EXPECT_EQ(out, "ok");
}

// The code page in use, back to UTF-8 at the end of a test.
struct CodePageScope {
  ~CodePageScope() { SetAnsiCodePage("UTF-8"); }
};

// A text a peer sent goes back as it came while the text shown for it is
// unchanged, whatever its bytes (a character cut by its field, bytes no
// code page reads); a text the user changed goes in the code page in use.
// Never is a byte the peer sent replaced by what it was shown as (U+FFFD).
TEST(Text, APeersTextGoesBackAsItCameAndAChangedOneInTheCodePage) {
  CodePageScope scope;
  const struct {
    const char* codePage;
    std::string bytes;
    std::wstring shown;
  } rows[] = {
      {"UTF-8", "\xE4\xB8\xAD\xE5\xA4\xAE", L"中央"},
      {"GBK", "\xD6\xD0\xD1\xEB", L"中央"},
      {"BIG5", "\xA4\xA4\xA4\x40", L"中一"},
      {"GBK", "A\xD6", L"A\uFFFD"},
      {"UTF-8", "TV\xFF\xFE", L"TV\uFFFD\uFFFD"},
      {"UTF-8", "\xD6\xD0\xD1\xEB", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.codePage) + " " + HexOfBytes(r.bytes));
    ASSERT_TRUE(SetAnsiCodePage(r.codePage));
    const std::wstring shown = AnsiToWide(r.bytes);
    EXPECT_EQ(shown, r.shown);
    EXPECT_TRUE(ShowsPeerBytes(shown, r.bytes));
    EXPECT_EQ(PeerTextBytes(shown, r.bytes), r.bytes);
    EXPECT_EQ(PeerTextBytes(L"新闻", r.bytes), WideToAnsi(L"新闻"));
    EXPECT_EQ(PeerTextBytes(shown + L"1", r.bytes), WideToAnsi(shown + L"1"));
    EXPECT_EQ(PeerTextBytes(L"News", ""), "News");  // a text of the program's own
  }
  EXPECT_EQ(WideToAnsi(L"新闻"), "\xE6\x96\xB0\xE9\x97\xBB");

  // Another code page's reading, the one in use unchanged.
  std::wstring w;
  EXPECT_TRUE(AnsiToWideIn("GBK", "\xD6\xD0", w));
  EXPECT_EQ(w, L"中");
  EXPECT_EQ(AnsiCodePage(), "UTF-8");
  EXPECT_FALSE(AnsiToWideIn("NO-SUCH-CODE-PAGE", "a", w));
  EXPECT_TRUE(w.empty());

  // Bytes in a text line and back.
  const std::string all = [] {
    std::string b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<char>(i));
    return b;
  }();
  std::string back;
  EXPECT_EQ(HexOfBytes(std::string("\xD6\x00z", 3)), "d6007a");
  EXPECT_TRUE(BytesOfHex(HexOfBytes(all), back));
  EXPECT_EQ(back, all);
  EXPECT_TRUE(BytesOfHex("D6d0", back));
  EXPECT_EQ(back, "\xD6\xD0");
  for (const char* bad : {"d", "d6g0", "d6 0", "-1"}) {
    EXPECT_FALSE(BytesOfHex(bad, back)) << bad;
    EXPECT_TRUE(back.empty());
  }
}

// A name with a line break or another control byte shows on one line (a
// line end as U+21B5, another control as U+FFFD), and still goes back as
// the bytes that came.
TEST(Text, APeersControlBytesShowByTheirPicturesAndGoBackAsTheyCame) {
  const struct {
    std::string bytes;
    std::wstring shown;
  } rows[] = {
      {"tv\nA", L"tv\u21B5A"},
      {"tv\r\nA", L"tv\u21B5\u21B5A"},
      {std::string("\x01\t\x1F\x7F\x0C", 5), L"\uFFFD\uFFFD\uFFFD\uFFFD\u21B5"},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xC2\x9B", L"a\u21B5b\u21B5c\uFFFD"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(HexOfBytes(r.bytes));
    const std::wstring shown = PeerTextShown(r.bytes);
    EXPECT_EQ(shown, r.shown);
    EXPECT_TRUE(ShowsPeerBytes(shown, r.bytes));
    EXPECT_EQ(PeerTextBytes(shown, r.bytes), r.bytes);
    std::wstring in;
    EXPECT_TRUE(PeerTextShownIn("UTF-8", r.bytes, in));
    EXPECT_EQ(in, r.shown);
  }
}

// The one check of a text bound for a box's field: the bytes that go, or
// which character has none in the code page, or that the field is too
// small, counted in the code page's bytes; never a '?' nor a U+FFFD sent.
TEST(Text, ABoxTextFitsItsFieldInTheCodePageOrSaysWhyNot) {
  CodePageScope scope;
  using V = BoxTextFit::Verdict;
  const struct {
    const char* codePage;
    std::wstring text;
    std::size_t max;
    V verdict;
    std::string bytes;
    wchar_t unwritable;
  } rows[] = {
      {"BIG5", L"AB😀Z한", 31, V::Unwritable, "", L'😀'},
      {"BIG5", L"中央", 31, V::Fits, "\xA4\xA4\xA5\xA1", 0},
      {"SHIFT_JIS", L"한국", 31, V::Unwritable, "", L'한'},
      {"EUC-KR", L"가똠", 31, V::Unwritable, "", L'똠'},
      {"GBK", L"中央电视台新闻综合频道一", 31, V::Fits, "", 0},
      {"UTF-8", L"中央电视台新闻综合频道一", 31, V::TooLong, "", 0},
      {"UTF-8", L"中文密码", 11, V::TooLong, "", 0},
      {"GBK", L"中文密码", 11, V::Fits, "\xD6\xD0\xCE\xC4\xC3\xDC\xC2\xEB", 0},
      {"UTF-8", std::wstring(31, L'n'), 31, V::Fits, std::string(31, 'n'), 0},
      {"UTF-8", std::wstring(32, L'n'), 31, V::TooLong, std::string(32, 'n'), 0},
      {"UTF-8", L"TV\uFFFD", 31, V::Unwritable, "", 0xFFFD},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.codePage) + " " + WideToUtf8(r.text));
    ASSERT_TRUE(SetAnsiCodePage(r.codePage));
    const BoxTextFit fit = FitBoxText(r.text, r.max);
    EXPECT_EQ(fit.verdict, r.verdict);
    EXPECT_EQ(fit.maxBytes, r.max);
    if (r.verdict == V::Unwritable) EXPECT_EQ(fit.unwritable, r.unwritable);
    if (!r.bytes.empty()) EXPECT_EQ(fit.bytes, r.bytes);
    if (r.verdict == V::TooLong) EXPECT_GT(fit.bytes.size(), r.max);
    EXPECT_EQ(fit.bytes.find('?'), std::string::npos);
  }
  // The same 12 characters: 24 bytes in GBK, 36 in UTF-8.
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  EXPECT_EQ(FitBoxText(L"中央电视台新闻综合频道一", 31).bytes.size(), 24u);
  ASSERT_TRUE(SetAnsiCodePage("UTF-8"));
  EXPECT_EQ(FitBoxText(L"中央电视台新闻综合频道一", 31).bytes.size(), 36u);

  // A text the box gave goes as its bytes while it shows them, whatever they are.
  const std::string gbk = "\xD6\xD0\xD1\xEB";
  const std::wstring shown = PeerTextShown(gbk);
  EXPECT_EQ(shown, L"\uFFFD\uFFFD\uFFFD\uFFFD");
  BoxTextFit fit = FitPeerText(shown, gbk, 31);
  EXPECT_TRUE(fit.Fits());
  EXPECT_EQ(fit.bytes, gbk);
  // Changed, it is the user's text: U+FFFD stands for bytes lost, and is told.
  fit = FitPeerText(shown + L"1", gbk, 31);
  EXPECT_EQ(fit.verdict, V::Unwritable);
  EXPECT_EQ(fit.unwritable, 0xFFFD);
}

// A box's code page keeps ASCII one byte and itself, and no other character
// begins with an ASCII byte: UTF-16, UTF-32, EBCDIC, UTF-7 and ISO-2022-JP
// are refused, and the one in use stays.
TEST(Text, OnlyACodePageThatKeepsAsciiIsTaken) {
  CodePageScope scope;
  const struct {
    const char* name;
    CodePageFit fit;
  } rows[] = {
      {"UTF-8", CodePageFit::Fits},         {"GBK", CodePageFit::Fits},
      {"BIG5", CodePageFit::Fits},          {"SHIFT_JIS", CodePageFit::Fits},
      {"CP932", CodePageFit::Fits},         {"EUC-KR", CodePageFit::Fits},
      {"GB18030", CodePageFit::Fits},       {"ISO-8859-1", CodePageFit::Fits},
      {"WINDOWS-1251", CodePageFit::Fits},  {"UTF-16", CodePageFit::NotForTheBox},
      {"UTF-16LE", CodePageFit::NotForTheBox}, {"UTF-32", CodePageFit::NotForTheBox},
      {"UCS-2", CodePageFit::NotForTheBox}, {"IBM037", CodePageFit::NotForTheBox},
      {"UTF-7", CodePageFit::NotForTheBox}, {"ISO-2022-JP", CodePageFit::NotForTheBox},
      {"NO-SUCH-CODE-PAGE", CodePageFit::Unknown}, {"", CodePageFit::Unknown},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(JudgeCodePage(r.name), r.fit);
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
    EXPECT_EQ(SetAnsiCodePage(r.name), r.fit == CodePageFit::Fits);
    EXPECT_EQ(AnsiCodePage(), r.fit == CodePageFit::Fits ? r.name : "GBK");
  }
}

// The code page the programs use: the one configure.ini names, else the
// locale's character set ("C" reads as UTF-8); a name this system does not
// know is refused, and the locale's is used.
class CodePageChoice : public TempProgramFolder {
 protected:
  void SetUp() override {
    TempProgramFolder::SetUp();
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = getenv(var);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
  }
  void TearDown() override {
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(vars[i], saved_[i]->c_str(), 1);
      else unsetenv(vars[i]);
    }
    SetAnsiCodePage("UTF-8");
    TempProgramFolder::TearDown();
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(CodePageChoice, TheConfiguredOneElseTheLocales) {
  const struct {
    const char* lang;
    const char* codePage;
  } locales[] = {{"C", "UTF-8"}, {"C.UTF-8", "UTF-8"}, {"zh_CN.GBK", "GBK"}, {"ko_KR.EUC-KR@x", "EUC-KR"},
                 {"xx_YY.NO-SUCH-SET", "UTF-8"}};
  for (const auto& l : locales) {
    SCOPED_TRACE(l.lang);
    setenv("LANG", l.lang, 1);
    EXPECT_EQ(LocaleCodePage(), l.codePage);
  }
  setenv("LANG", "zh_TW.BIG5", 1);
  const struct {
    const char* file;  // configure.ini; null: none
    bool known;
    const char* used;
  } rows[] = {
      {nullptr, true, "BIG5"},
      {"[Relay]\nhost1=\n", true, "BIG5"},
      {"[Box Texts]\nCodePage=\n", true, "BIG5"},
      {"[Box Texts]\nCodePage=GBK\n", true, "GBK"},
      {"[box texts]\ncodepage = SHIFT_JIS\n", true, "SHIFT_JIS"},
      {"[Box Texts]\nCodePage=NO-SUCH-CODE-PAGE\n", false, "BIG5"},
      {"[Box Texts]\nCodePage=UTF-16\n", false, "BIG5"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file ? r.file : "no file");
    std::filesystem::remove(P("configure.ini"));
    if (r.file) Put("configure.ini", r.file);
    SetAnsiCodePage("UTF-8");
    std::wstring refused = L"stale";
    CodePageFit why = CodePageFit::Fits;
    EXPECT_EQ(UseConfiguredCodePage(L".\\configure.ini", &refused, &why), r.known);
    EXPECT_EQ(AnsiCodePage(), r.used);
    if (r.known) {
      EXPECT_EQ(refused, L"stale");
    } else {
      const bool unknown = refused == L"NO-SUCH-CODE-PAGE";
      EXPECT_TRUE(unknown || refused == L"UTF-16") << WideToUtf8(refused);
      EXPECT_EQ(why, unknown ? CodePageFit::Unknown : CodePageFit::NotForTheBox);
    }
  }
}

TEST(Text, FixedFields) {
  const struct {
    const char* src;
    bool fits;
  } cases[] = {{"", true}, {"abc", true}, {"abcdefg", true}, {"abcdefgh", false},
               {"abcdefghijk", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    char buf[10];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(CopyToField(buf + 1, 8, c.src), c.fits);
    EXPECT_EQ(buf[0], 'X');  // nothing written outside the field
    EXPECT_EQ(buf[9], 'X');
    EXPECT_EQ(ReadField(buf + 1, 8), c.fits ? c.src : "");
    for (std::size_t i = 1 + (c.fits ? std::strlen(c.src) : 0); i < 9; ++i) EXPECT_EQ(buf[i], 0);
  }
  char none[1];
  EXPECT_FALSE(CopyToField(none, 0, ""));

  // A peer's text without a terminator stops at the field's end.
  const char peer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(ReadField(peer, sizeof peer), "abcdef");
  EXPECT_EQ(ReadField("ab\0cd", 5), "ab");
}

}  // namespace
