// Bounded little-endian reader and writer for the box's wire records.
//
// Every parser of outside input goes through WireReader: it holds
// start/position/end, each read checks the bytes left first and a failed
// read leaves the reader "bad" (every later read fails too), so a parser
// checks once at the end instead of after each field. Texts from a peer are
// read from fixed-width fields and never trusted to carry a terminator.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "wire records are little-endian and copied as they lie in memory");

// A little-endian value at an address whose room the caller has checked
// (fixed-size bodies and ring records); outside input goes through
// WireReader instead. Built byte by byte, so a field's order never depends on
// the host's.
inline std::uint16_t WireLoadU16(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
inline std::uint32_t WireLoadU32(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}
inline void WireStoreU16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WireStoreU32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class WireReader {
 public:
  WireReader(const void* data, std::size_t len)
      : start_(static_cast<const std::uint8_t*>(data)), pos_(start_), end_(start_ + (data ? len : 0)) {}

  std::size_t Left() const { return static_cast<std::size_t>(end_ - pos_); }
  std::size_t Offset() const { return static_cast<std::size_t>(pos_ - start_); }
  bool Ok() const { return ok_; }

  bool Skip(std::size_t n) {
    if (!Need(n)) return false;
    pos_ += n;
    return true;
  }
  bool Seek(std::size_t offset) {
    if (!ok_ || offset > static_cast<std::size_t>(end_ - start_)) return Fail();
    pos_ = start_ + offset;
    return true;
  }
  bool Bytes(void* out, std::size_t n) {
    if (!Need(n)) return false;
    std::memcpy(out, pos_, n);
    pos_ += n;
    return true;
  }
  std::uint8_t U8() {
    std::uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  std::uint16_t U16() {
    std::uint8_t b[2] = {};
    Bytes(b, 2);
    return WireLoadU16(b);
  }
  std::uint32_t U32() {
    std::uint8_t b[4] = {};
    Bytes(b, 4);
    return WireLoadU32(b);
  }
  // A text field of exactly `width` bytes: the text ends at the first NUL or
  // at the field's end, whichever comes first.
  std::string Text(std::size_t width) {
    if (!Need(width)) return {};
    const void* nul = std::memchr(pos_, 0, width);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - pos_) : width;
    std::string s(reinterpret_cast<const char*>(pos_), n);
    pos_ += width;
    return s;
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || n > Left()) return Fail();
    return true;
  }
  bool Fail() {
    ok_ = false;
    return false;
  }
  const std::uint8_t* start_;
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

class WireWriter {
 public:
  WireWriter(void* data, std::size_t len)
      : start_(static_cast<std::uint8_t*>(data)), pos_(start_), end_(start_ + (data ? len : 0)) {}

  std::size_t Left() const { return static_cast<std::size_t>(end_ - pos_); }
  std::size_t Offset() const { return static_cast<std::size_t>(pos_ - start_); }
  bool Ok() const { return ok_; }

  bool Bytes(const void* src, std::size_t n) {
    if (!Need(n)) return false;
    if (n) std::memcpy(pos_, src, n);
    pos_ += n;
    return true;
  }
  bool Zeros(std::size_t n) {
    if (!Need(n)) return false;
    std::memset(pos_, 0, n);
    pos_ += n;
    return true;
  }
  bool U8(std::uint8_t v) { return Bytes(&v, 1); }
  bool U16(std::uint16_t v) {
    std::uint8_t b[2];
    WireStoreU16(b, v);
    return Bytes(b, 2);
  }
  bool U32(std::uint32_t v) {
    std::uint8_t b[4];
    WireStoreU32(b, v);
    return Bytes(b, 4);
  }
  // Writes a peer's field back as it came: `text` may fill all `width` bytes
  // with no terminator; only a longer text is refused.
  bool Field(std::string_view text, std::size_t width) {
    if (text.size() > width) {
      ok_ = false;
      return false;
    }
    if (!Need(width)) return false;
    std::memcpy(pos_, text.data(), text.size());
    std::memset(pos_ + text.size(), 0, width - text.size());
    pos_ += width;
    return true;
  }
  // Writes `text` into a field of `width` bytes, NUL-padded. A text that does
  // not fit with its terminator is refused (nothing written, writer bad).
  bool Text(std::string_view text, std::size_t width) {
    if (text.size() >= width) {
      ok_ = false;
      return false;
    }
    return Field(text, width);
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || n > Left()) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::uint8_t* start_;
  std::uint8_t* pos_;
  std::uint8_t* end_;
  bool ok_ = true;
};
