/*
 * Pins the byte layout that ArchiveWriter produces and checks that ArchiveReader turns it back
 * into the same values. The format tests compare the writer's buffer with literal bytes as well as
 * reading it back, so a matching mistake in both classes still shows. The reader keeps a position,
 * so reads must follow the order of the writes, and AtEnd then proves nothing was left over.
 * Damaged input must end in ArchiveError, while loading and saving files report failure through
 * their results.
 */
#include "platform/base/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Clamped to the buffer's size, so output shorter than the prefix compares unequal instead of
// running an iterator past the end.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

TEST(Archive, IntegersTimesAndDoublesAreLittleEndian) {
  ArchiveWriter w;
  w.WriteByte(0x01);
  w.WriteWord(0x0203);
  w.WriteDword(0x04050607);
  w.WriteInt32(-2);
  w.WriteInt64(-3);
  w.WriteTime(0x0102030405060708);
  w.WriteDouble(1.5);
  // Negative numbers are two's complement, so -2 gives FE FF FF FF. The double 1.5 is
  // 0x3FF8000000000000, so its six zero bytes come first and F8 3F last.
  const Bytes expected = {0x01, 0x03, 0x02, 0x07, 0x06, 0x05, 0x04, 0xFE, 0xFF, 0xFF, 0xFF,
                          0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06,
                          0x05, 0x04, 0x03, 0x02, 0x01, 0,    0,    0,    0,    0,    0,
                          0xF8, 0x3F};
  ASSERT_EQ(w.Bytes(), expected);

  ArchiveReader r(w.Bytes());
  EXPECT_EQ(r.ReadByte(), 0x01);
  EXPECT_EQ(r.ReadWord(), 0x0203);
  EXPECT_EQ(r.ReadDword(), 0x04050607u);
  EXPECT_EQ(r.ReadInt32(), -2);
  EXPECT_EQ(r.ReadInt64(), -3);
  EXPECT_EQ(r.ReadTime(), 0x0102030405060708);
  EXPECT_EQ(r.ReadDouble(), 1.5);
  EXPECT_TRUE(r.AtEnd());
}

TEST(Archive, StringLengthFormsMatchGoldenBytes) {
  // A length takes one byte up to 254; from there FF announces a 16-bit length, and FF FF FF a
  // 32-bit one. Narrow 65534 must already use the 32-bit form: as 16 bits it would be FF FE FF,
  // the very marker that opens a wide string. After that marker the same steps start again.
  const struct {
    bool wide;
    std::size_t len;
    Bytes prefix;
  } cases[] = {
      {false, 0, {0x00}},
      {false, 3, {0x03}},
      {false, 254, {0xFE}},
      {false, 255, {0xFF, 0xFF, 0x00}},
      {false, 65533, {0xFF, 0xFD, 0xFF}},
      {false, 65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {false, 65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {false, 70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
      {true, 0, {0xFF, 0xFE, 0xFF, 0x00}},
      {true, 3, {0xFF, 0xFE, 0xFF, 0x03}},
      {true, 254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {true, 255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {true, 65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {true, 65535, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {true, 70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.wide ? "wide " : "narrow ") + std::to_string(c.len));
    ArchiveWriter w;
    const std::string narrow(c.len, 'a');
    const std::wstring wide(c.len, L'b');
    if (c.wide)
      w.WriteString(wide);
    else
      w.WriteStringA(narrow);
    // Stops the test on a wrong size, which also keeps the two indexed reads below in range.
    ASSERT_EQ(w.Bytes().size(), c.prefix.size() + c.len * (c.wide ? 2 : 1));
    EXPECT_EQ(Head(w.Bytes(), c.prefix.size()), c.prefix);
    if (c.wide && c.len > 0) {
      EXPECT_EQ(w.Bytes()[c.prefix.size()], 'b');
      EXPECT_EQ(w.Bytes()[c.prefix.size() + 1], 0);
    }

    ArchiveReader r(w.Bytes());
    if (c.wide)
      EXPECT_EQ(r.ReadString(), wide);
    else
      EXPECT_EQ(r.ReadStringA(), narrow);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(Archive, WideStringsAreUtf16AndBothFormsReadEitherWay) {
  ArchiveWriter w;
  w.WriteString(L"中A😀");
  // The length 04 counts UTF-16 units, not characters: the emoji takes two, D83D and DE00.
  const Bytes expected = {0xFF, 0xFE, 0xFF, 0x04, 0x2D, 0x4E, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(w.Bytes(), expected);
  w.WriteStringA("abc");
  w.WriteString(L"xy");

  ArchiveReader r(w.Bytes());
  EXPECT_EQ(r.ReadStringA(), "中A😀");  // wide read as UTF-8
  EXPECT_EQ(r.ReadString(), L"abc");     // 8-bit read as wide
  EXPECT_EQ(r.ReadString(), L"xy");
  EXPECT_TRUE(r.AtEnd());

  // A lone surrogate in the file becomes U+FFFD instead of a broken text.
  const Bytes lone = {0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8};
  ArchiveReader lr(lone);
  EXPECT_EQ(lr.ReadString(), L"\uFFFD");
}

// Counts start at 16 bits, and FFFF announces a 32-bit value, so 0xFFFF itself needs the long
// form. 0xFFFE stays short, unlike a narrow string's length.
TEST(Archive, CountForms) {
  const struct {
    std::size_t count;
    Bytes bytes;
  } cases[] = {
      {5, {0x05, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const auto& c : cases) {
    ArchiveWriter w;
    w.WriteCount(c.count);
    EXPECT_EQ(w.Bytes(), c.bytes);
    ArchiveReader r(w.Bytes());
    EXPECT_EQ(r.ReadCount(), c.count);
  }
}

// A remembered-login record: strings, then numbers.
Bytes SampleRecord() {
  ArchiveWriter w;
  for (const wchar_t* s : {L"mi0012", L"Living room", L"admin", L"secret", L"box.local"})
    w.WriteString(s);
  w.WriteDword(0x0100007F);
  w.WriteDword(1);
  w.WriteTime(1700000000);
  return w.Take();
}

// Must mirror the order of writes in SampleRecord. The reader is passed by reference so the caller
// can inspect its position after a throw.
void ReadSampleRecord(ArchiveReader& r) {
  for (int i = 0; i < 5; ++i) r.ReadString();
  r.ReadDword();
  r.ReadDword();
  r.ReadTime();
}

TEST(Archive, TruncatedArchiveRaisesAClearErrorWithoutOverRead) {
  const Bytes full = SampleRecord();
  {
    // Shows that the reads use up the whole record, so each shorter cut below must fail somewhere.
    ArchiveReader r(full);
    ReadSampleRecord(r);
    EXPECT_TRUE(r.AtEnd());
  }
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    // An exact-size heap copy, so that any over-read shows under ASan.
    auto buf = std::make_unique<std::uint8_t[]>(cut ? cut : 1);
    std::copy_n(full.begin(), cut, buf.get());
    ArchiveReader r(buf.get(), cut);
    try {
      ReadSampleRecord(r);
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
    EXPECT_LE(r.Position(), cut);
  }
}

TEST(Archive, AbsurdLengthsAreRefusedWithoutAllocating) {
  const Bytes cases[] = {
      // 64-bit length of 2^62.
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40, 'a'},
      // Wide, 0xFFFE units, two bytes present.
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 'a', 0},
      // Narrow, 4 GiB - 2.
      {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF},
      // Wide with 3 units but 5 bytes.
      {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0, 'c'},
  };
  for (const auto& b : cases) {
    ArchiveReader r(b);
    EXPECT_THROW(r.ReadString(), ArchiveError);
    // A fresh reader, since the failed read may have moved the first one.
    ArchiveReader r2(b);
    EXPECT_THROW(r2.ReadStringA(), ArchiveError);
  }
  const Bytes hugeBytes = {1, 2, 3};
  ArchiveReader r(hugeBytes);
  std::uint8_t out[8];
  EXPECT_THROW(r.ReadBytes(out, sizeof out), ArchiveError);
  // A refused raw read consumes nothing: eight bytes were asked for, three were there.
  EXPECT_EQ(r.Position(), 0u);
}

TEST(Archive, FilesRoundTrip) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("corvane-archive-" + std::to_string(::getpid()) + ".bin");
  ArchiveWriter w;
  w.WriteString(L"x");
  ASSERT_TRUE(w.SaveToFile(path));
  auto loaded = ArchiveReader::LoadFile(path);
  // Removed before the assertions, so a failed one leaves no file behind; the later load also
  // needs it gone.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, w.Bytes());
  EXPECT_FALSE(ArchiveReader::LoadFile(path));
  EXPECT_FALSE(w.SaveToFile(path.parent_path() / "no-such-folder-corvane" / "x.bin"));
}

}  // namespace
