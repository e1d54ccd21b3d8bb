// Byte ring with all-or-nothing reads, for one writer thread and one reader
// thread. Each side moves only its own position (atomically), so the pair
// needs no lock. The ring never fills its last byte, so equal positions
// always mean "empty".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class TZ_NET_TCPRingBuf {
 public:
  explicit TZ_NET_TCPRingBuf(std::uint32_t size);
  virtual ~TZ_NET_TCPRingBuf();
  TZ_NET_TCPRingBuf(const TZ_NET_TCPRingBuf&) = delete;
  TZ_NET_TCPRingBuf& operator=(const TZ_NET_TCPRingBuf&) = delete;

  // Writer side. Takes all `len` bytes or none: refused when len is 0 or
  // not smaller than the free space. Returns the length written, 0 when refused.
  std::uint32_t RB_Write(const void* data, std::uint32_t len);
  // Reader side. Copies and consumes exactly `len` bytes, or fails and
  // changes nothing (empty ring, len 0, len above the size or the bytes waiting).
  bool RB_Read(std::uint32_t len, void* dest);
  // Reader side: copies `len` waiting bytes without consuming them.
  bool RB_Peek(std::uint32_t len, void* dest) const;
  // Reader side: consumes up to `len` bytes without copying; returns how many.
  std::uint32_t RB_Skip(std::uint32_t len);
  // Bytes waiting (0 without a buffer).
  std::uint32_t RB_DataSize() const;
  // Bytes a write of that size could take: size - waiting - 1.
  std::uint32_t RB_FreeSpace() const;
  // Drops everything waiting. A reader-side operation (it moves the read
  // position); the writer may call it only while no reader runs.
  void RB_Clear();

  std::uint32_t Size() const { return size_; }

 private:
  std::uint32_t Waiting(std::uint32_t w, std::uint32_t r) const { return w >= r ? w - r : w + size_ - r; }
  void CopyOut(std::uint32_t from, std::uint32_t len, void* dest) const;

  std::uint32_t size_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::atomic<std::uint32_t> write_{0};
  std::atomic<std::uint32_t> read_{0};
};
