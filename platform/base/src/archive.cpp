/*
 * Turns values into a little-endian byte stream and back. The writer appends to one growing buffer
 * that SaveToFile hands over whole; the reader moves a position through bytes it is given and
 * throws ArchiveError when too few are left. The stream carries no type marks, so reads must come
 * in the order and widths of the writes. Counts and string lengths take a short form when small
 * and use all-ones values to announce a wider one.
 */
#include "platform/base/archive.h"

#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/base/file_replace.h"
#include "platform/base/text.h"

namespace {

// 256 MiB; a file of exactly this size still loads.
constexpr std::uintmax_t kMaxLoadSize = 256u << 20;

template <class T>
void PutLe(std::vector<std::uint8_t>& buf, T v) {
  // Shifting instead of copying memory makes the result the same on every host: the word 0x1234 is
  // stored as 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    buf.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
}

std::vector<std::uint16_t> ToUtf16(std::wstring_view s) {
  std::vector<std::uint16_t> u;
  u.reserve(s.size());
  for (wchar_t wc : s) {
    auto c = static_cast<std::uint32_t>(wc);
    // Values beyond Unicode's last code point have no UTF-16 form and become U+FFFD.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00. Such a character counts
      // as two units in the stored length.
      c -= 0x10000;
      u.push_back(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
      u.push_back(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      u.push_back(static_cast<std::uint16_t>(c));
    }
  }
  return u;
}

std::wstring FromUtf16(const std::uint8_t* p, std::size_t units) {
  std::wstring w;
  w.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t c = p[2 * i] | (p[2 * i + 1] << 8);
    // A high surrogate is joined only with a low one right after it; the bound on i keeps the
    // look-ahead inside the units given.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        w.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00)));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD, so the wide text holds no halves.
    w.push_back(static_cast<wchar_t>((c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c));
  }
  return w;
}

}  // namespace

void ArchiveWriter::WriteByte(BYTE v) { buf_.push_back(v); }
void ArchiveWriter::WriteWord(WORD v) { PutLe(buf_, v); }
void ArchiveWriter::WriteDword(DWORD v) { PutLe(buf_, v); }
void ArchiveWriter::WriteInt32(std::int32_t v) { PutLe(buf_, static_cast<std::uint32_t>(v)); }
void ArchiveWriter::WriteInt64(std::int64_t v) { PutLe(buf_, static_cast<std::uint64_t>(v)); }
void ArchiveWriter::WriteUint64(std::uint64_t v) { PutLe(buf_, v); }
void ArchiveWriter::WriteTime(std::int64_t secondsSinceEpoch) { WriteInt64(secondsSinceEpoch); }

void ArchiveWriter::WriteDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutLe(buf_, bits);
}

void ArchiveWriter::WriteBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  buf_.insert(buf_.end(), p, p + size);
}

void ArchiveWriter::WriteCount(std::size_t count) {
  // 0xFFFF itself is the mark for a wider count, so 65534 takes one word while 65535 is written as
  // 0xFFFF and then a dword.
  if (count < 0xFFFF) {
    WriteWord(static_cast<WORD>(count));
    return;
  }
  WriteWord(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    WriteDword(static_cast<DWORD>(count));
    return;
  }
  WriteDword(0xFFFFFFFFu);
  WriteUint64(count);
}

void ArchiveWriter::WriteLength(std::uint64_t len) {
  if (len < 0xFF) {
    WriteByte(static_cast<BYTE>(len));
  } else if (len < 0xFFFE) {
    WriteByte(0xFF);
    WriteWord(static_cast<WORD>(len));
  } else if (len < 0xFFFFFFFFu) {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(static_cast<DWORD>(len));
  } else {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(0xFFFFFFFFu);
    WriteUint64(len);
  }
}

void ArchiveWriter::WriteString(std::wstring_view s) {
  const auto units = ToUtf16(s);
  // The mark FF FE FF goes before every wide string, even an empty one, and the length after it
  // counts UTF-16 units. "A" is stored as FF FE FF 01 41 00.
  WriteByte(0xFF);
  WriteWord(0xFFFE);
  WriteLength(units.size());
  for (std::uint16_t u : units) WriteWord(u);
}

void ArchiveWriter::WriteStringA(std::string_view s) {
  // The length counts bytes, and they are stored in whatever encoding the caller has; nothing
  // records which.
  WriteLength(s.size());
  WriteBytes(s.data(), s.size());
}

bool ArchiveWriter::SaveToFile(const std::filesystem::path& path) const {
  // The buffer is only viewed, not emptied, so a failed save can be tried again.
  return ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(buf_.data()), buf_.size()));
}

void ArchiveReader::Need(std::size_t n, const char* what) const {
  // Comparing with what is left, rather than adding n to pos_, cannot overflow for a huge n. It
  // relies on pos_ never passing size_.
  if (n > size_ - pos_)
    throw ArchiveError(std::string("archive ends early reading ") + what + " at offset " +
                       std::to_string(pos_) + " (need " + std::to_string(n) + ", have " +
                       std::to_string(size_ - pos_) + ")");
}

namespace {
template <class T>
T GetLe(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

BYTE ArchiveReader::ReadByte() {
  Need(1, "a byte");
  return data_[pos_++];
}

WORD ArchiveReader::ReadWord() {
  Need(2, "a word");
  const WORD v = GetLe<WORD>(data_ + pos_);
  pos_ += 2;
  return v;
}

DWORD ArchiveReader::ReadDword() {
  Need(4, "a dword");
  const DWORD v = GetLe<DWORD>(data_ + pos_);
  pos_ += 4;
  return v;
}

std::int32_t ArchiveReader::ReadInt32() { return static_cast<std::int32_t>(ReadDword()); }

std::uint64_t ArchiveReader::ReadUint64() {
  Need(8, "a 64-bit value");
  const std::uint64_t v = GetLe<std::uint64_t>(data_ + pos_);
  pos_ += 8;
  return v;
}

std::int64_t ArchiveReader::ReadInt64() { return static_cast<std::int64_t>(ReadUint64()); }
std::int64_t ArchiveReader::ReadTime() { return ReadInt64(); }

double ArchiveReader::ReadDouble() {
  const std::uint64_t bits = ReadUint64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void ArchiveReader::ReadBytes(void* out, std::size_t size) {
  Need(size, "bytes");
  // With size 0 the copy is skipped, since memcpy may not be given a null pointer even for no
  // bytes.
  if (size) std::memcpy(out, data_ + pos_, size);
  pos_ += size;
}

std::size_t ArchiveReader::ReadCount() {
  const WORD w = ReadWord();
  // Mirrors WriteCount: each all-ones value sends the read on to the next wider form.
  if (w != 0xFFFF) return w;
  const DWORD d = ReadDword();
  if (d != 0xFFFFFFFFu) return d;
  return static_cast<std::size_t>(ReadUint64());
}

std::uint64_t ArchiveReader::ReadLength(bool& wide) {
  wide = false;
  BYTE b = ReadByte();
  if (b < 0xFF) return b;
  WORD w = ReadWord();
  // After the wide mark a fresh length starts from its one-byte form, so the steps are repeated.
  // Here 0xFFFE is no longer special and would be taken as a plain length.
  if (w == 0xFFFE) {
    wide = true;
    b = ReadByte();
    if (b < 0xFF) return b;
    w = ReadWord();
  }
  if (w < 0xFFFF) return w;
  const DWORD d = ReadDword();
  if (d < 0xFFFFFFFFu) return d;
  return ReadUint64();
}

std::wstring ArchiveReader::ReadString() {
  bool wide;
  const std::uint64_t len = ReadLength(wide);
  const std::uint64_t remaining = size_ - pos_;
  // Dividing the remainder avoids overflow from doubling len: with 5 bytes left, at most 2 units
  // pass. The check comes before any allocation, so a damaged length cannot ask for huge memory.
  if (wide ? len > remaining / 2 : len > remaining)
    throw ArchiveError("archive string of " + std::to_string(len) + " characters at offset " +
                       std::to_string(pos_) + " exceeds the " + std::to_string(remaining) +
                       " bytes left");
  const auto n = static_cast<std::size_t>(len);
  if (wide) {
    std::wstring w = FromUtf16(data_ + pos_, n);
    pos_ += 2 * n;
    return w;
  }
  // A string without the wide mark is read in the ANSI code page in use, so its text depends on
  // that setting.
  std::wstring w = AnsiToWide(std::string_view(reinterpret_cast<const char*>(data_ + pos_), n));
  pos_ += n;
  return w;
}

std::string ArchiveReader::ReadStringA() {
  bool wide;
  const std::size_t start = pos_;
  const std::uint64_t len = ReadLength(wide);
  if (wide) {
    // ReadString has to see the mark and length itself, so the position goes back first. A wide
    // string comes out as UTF-8, a narrow one as its stored bytes.
    pos_ = start;
    return WideToUtf8(ReadString());
  }
  if (len > Remaining())
    throw ArchiveError("archive string of " + std::to_string(len) + " bytes at offset " +
                       std::to_string(pos_) + " exceeds the " + std::to_string(Remaining()) +
                       " bytes left");
  std::string s(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(len));
  pos_ += static_cast<std::size_t>(len);
  return s;
}

std::optional<std::vector<std::uint8_t>> ArchiveReader::LoadFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // No value means the size could not be had, the file is too large or it did not open; an empty
  // file gives an empty vector.
  if (ec || size > kMaxLoadSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The file may have shrunk since its size was taken; only bytes really read are kept.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}
