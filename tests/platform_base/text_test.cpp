#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
