// Little-endian archive streams with the byte layout of the MFC class
// library's CArchive: BYTE/WORD/DWORD/int32/int64/double as raw
// little-endian, a time as int64 seconds, counts and strings with their
// length-prefix forms.
//
// String length prefix: below 0xFF one byte; below 0xFFFE the byte 0xFF and
// a WORD; otherwise 0xFF, the WORD 0xFFFF and a DWORD (a DWORD of 0xFFFFFFFF
// is followed by a 64-bit length on reading). A wide string is marked by 0xFF
// and the WORD 0xFFFE ahead of its length; its payload is UTF-16LE code units.
//
// Reading is bounds-checked: a read past the end, or a length larger than
// the bytes that remain, throws ArchiveError without reading past the end
// and without allocating the claimed length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArchiveWriter {
 public:
  void WriteByte(BYTE v);
  void WriteWord(WORD v);
  void WriteDword(DWORD v);
  void WriteInt32(std::int32_t v);
  void WriteInt64(std::int64_t v);
  void WriteUint64(std::uint64_t v);
  void WriteDouble(double v);
  // CTime: seconds since 1970 as int64.
  void WriteTime(std::int64_t secondsSinceEpoch);
  void WriteBytes(const void* data, std::size_t size);
  // Element count: WORD below 0xFFFF, else 0xFFFF and a DWORD.
  void WriteCount(std::size_t count);
  // Wide string (marker, length in UTF-16 units, UTF-16LE payload).
  void WriteString(std::wstring_view s);
  // 8-bit string (length in bytes, bytes as given).
  void WriteStringA(std::string_view s);

  const std::vector<std::uint8_t>& Bytes() const { return buf_; }
  std::vector<std::uint8_t> Take() { return std::move(buf_); }
  // Replaces the file at path with the bytes (file_replace.h); false when it
  // cannot, and the old file stays.
  bool SaveToFile(const std::filesystem::path& path) const;

 private:
  void WriteLength(std::uint64_t len);
  std::vector<std::uint8_t> buf_;
};

class ArchiveReader {
 public:
  ArchiveReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ArchiveReader(const std::vector<std::uint8_t>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}

  BYTE ReadByte();
  WORD ReadWord();
  DWORD ReadDword();
  std::int32_t ReadInt32();
  std::int64_t ReadInt64();
  std::uint64_t ReadUint64();
  double ReadDouble();
  std::int64_t ReadTime();
  void ReadBytes(void* out, std::size_t size);
  // The count as stored; its elements are checked as they are read, so do
  // not reserve memory by it.
  std::size_t ReadCount();
  // Either string form; an 8-bit string is converted from the ANSI code page.
  std::wstring ReadString();
  // Either string form; a wide string is converted to UTF-8.
  std::string ReadStringA();

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }

  // The whole content of a file, or nothing when it cannot be read (or is
  // larger than 256 MiB).
  static std::optional<std::vector<std::uint8_t>> LoadFile(const std::filesystem::path& path);

 private:
  void Need(std::size_t n, const char* what) const;
  // Reads a length prefix; sets wide when the wide marker preceded it.
  std::uint64_t ReadLength(bool& wide);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Reads a file's bytes with `read` (which takes an ArchiveReader); false
// when they end early or do not hold what `read` wants.
template <typename Read>
bool ReadArchiveBytes(std::string_view bytes, Read&& read) {
  ArchiveReader ar(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  try {
    return read(ar) != false;
  } catch (const ArchiveError&) {
    return false;
  }
}
