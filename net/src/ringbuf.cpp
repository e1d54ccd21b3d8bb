/*
 * Carries bytes from one writer to one reader through a circular buffer. RB_Write copies bytes in,
 * then publishes the write position; the reader copies out through CopyOut, then publishes the
 * read position, which hands the space back. A block that crosses the end is copied in two parts.
 * With size 0 there is no buffer, so reads and writes fail.
 */
#include "ringbuf.h"

#include <cstring>

TZ_NET_TCPRingBuf::TZ_NET_TCPRingBuf(std::uint32_t size)
    : size_(size), buf_(size ? new std::uint8_t[size]() : nullptr) {}

TZ_NET_TCPRingBuf::~TZ_NET_TCPRingBuf() = default;

std::uint32_t TZ_NET_TCPRingBuf::RB_DataSize() const {
  if (!buf_) return 0;
  return Waiting(write_.load(std::memory_order_acquire), read_.load(std::memory_order_acquire));
}

std::uint32_t TZ_NET_TCPRingBuf::RB_FreeSpace() const {
  if (!buf_) return 0;
  return size_ - RB_DataSize() - 1;
}

std::uint32_t TZ_NET_TCPRingBuf::RB_Write(const void* data, std::uint32_t len) {
  if (!buf_ || !data || len == 0) return 0;
  const std::uint32_t w = write_.load(std::memory_order_relaxed);
  const std::uint32_t r = read_.load(std::memory_order_acquire);
  // Equality is refused too, which keeps one byte empty: with size 8 and 3 waiting, 4 bytes fit
  // and 5 do not.
  if (len >= size_ - Waiting(w, r)) return 0;
  // With size 8, w 6 and len 4, two bytes go to the end and two to the start; the new position is
  // 10 - 8 = 2.
  const std::uint32_t first = std::min(len, size_ - w);
  std::memcpy(buf_.get() + w, data, first);
  std::memcpy(buf_.get(), static_cast<const std::uint8_t*>(data) + first, len - first);
  std::uint32_t nw = w + len;
  if (nw >= size_) nw -= size_;
  // Stored after the copies with release order, so a reader that sees the new position also sees
  // the bytes.
  write_.store(nw, std::memory_order_release);
  return len;
}

void TZ_NET_TCPRingBuf::CopyOut(std::uint32_t from, std::uint32_t len, void* dest) const {
  const std::uint32_t first = std::min(len, size_ - from);
  std::memcpy(dest, buf_.get() + from, first);
  std::memcpy(static_cast<std::uint8_t*>(dest) + first, buf_.get(), len - first);
}

bool TZ_NET_TCPRingBuf::RB_Peek(std::uint32_t len, void* dest) const {
  if (!buf_ || !dest || len == 0 || len > size_) return false;
  const std::uint32_t r = read_.load(std::memory_order_relaxed);
  const std::uint32_t w = write_.load(std::memory_order_acquire);
  if (len > Waiting(w, r)) return false;
  CopyOut(r, len, dest);
  return true;
}

bool TZ_NET_TCPRingBuf::RB_Read(std::uint32_t len, void* dest) {
  if (!RB_Peek(len, dest)) return false;
  RB_Skip(len);
  return true;
}

std::uint32_t TZ_NET_TCPRingBuf::RB_Skip(std::uint32_t len) {
  if (!buf_) return 0;
  const std::uint32_t r = read_.load(std::memory_order_relaxed);
  const std::uint32_t w = write_.load(std::memory_order_acquire);
  const std::uint32_t n = std::min(len, Waiting(w, r));
  std::uint32_t nr = r + n;
  if (nr >= size_) nr -= size_;
  read_.store(nr, std::memory_order_release);
  return n;
}

void TZ_NET_TCPRingBuf::RB_Clear() {
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
}
