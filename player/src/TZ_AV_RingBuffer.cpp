#include "TZ_AV_RingBuffer.h"

#include <cstring>
#include <new>

#include "platform/base/wintypes.h"
#include "player/av_record.h"

namespace {

// Bytes a record of len data bytes takes in the ring, in 64 bits so that a
// length near 2^32 cannot wrap round to a small need.
std::uint64_t NeedFor(std::uint64_t len) { return ((len + 3) & ~std::uint64_t{3}) + 4; }

}  // namespace

TZ_AV_RingBuffer::~TZ_AV_RingBuffer() = default;

int TZ_AV_RingBuffer::Create(unsigned n) {
  m_buf.reset();
  m_size = 0;
  m_write.store(0, std::memory_order_release);
  m_read.store(0, std::memory_order_release);
  m_failedWrites = m_bytesWritten = m_writeCalls = 0;
  m_failedReads = m_bytesRead = m_readCalls = m_droppedOversize = 0;
  n &= ~3u;
  if (n < 8) return E_FAIL;
  m_buf.reset(new (std::nothrow) std::uint8_t[n]());
  if (!m_buf) return E_FAIL;
  m_size = n;
  return 0;
}

unsigned TZ_AV_RingBuffer::UsedBytes() const {
  if (!m_buf) return 3;
  return Used(m_write.load(std::memory_order_acquire), m_read.load(std::memory_order_acquire),
              m_size);
}

unsigned TZ_AV_RingBuffer::FreeBytes() const {
  if (!m_buf) return 3;
  unsigned w = m_write.load(std::memory_order_acquire);
  unsigned r = m_read.load(std::memory_order_acquire);
  return w == r ? m_size : m_size - Used(w, r, m_size);
}

unsigned TZ_AV_RingBuffer::FreePercent() const {
  if (!m_buf) return 100;
  // In 64 bits: free x 100 passes 2^32 for rings above 42 MB.
  return static_cast<unsigned>(std::uint64_t{FreeBytes()} * 100 / m_size);
}

int TZ_AV_RingBuffer::Write(const void* data, unsigned len, unsigned* used) {
  if (len == 0) {
    ++m_failedWrites;
    return RB_ERR_DATALEN;
  }
  ++m_writeCalls;
  std::uint64_t free = FreeBytes();
  std::uint64_t need = NeedFor(len);
  if (need >= free || data == nullptr) {
    ++m_failedWrites;
    return RB_ERR_FULL;
  }
  const unsigned w = m_write.load(std::memory_order_relaxed);
  const auto* src = static_cast<const std::uint8_t*>(data);
  AvStoreLe32(m_buf.get() + w, len);
  unsigned next;
  if (w + need < m_size) {
    std::memcpy(m_buf.get() + w + 4, src, len);
    next = w + static_cast<unsigned>(need);
  } else {
    unsigned tail = m_size - w - 4;  // data bytes that fit before the end
    if (tail > len) tail = len;
    if (tail) std::memcpy(m_buf.get() + w + 4, src, tail);
    std::memcpy(m_buf.get(), src + tail, len - tail);
    next = static_cast<unsigned>(need - (m_size - w));
  }
  m_write.store(next, std::memory_order_release);
  if (used) *used = static_cast<unsigned>(need);
  m_bytesWritten += need;
  return 0;
}

void TZ_AV_RingBuffer::CopyOut(unsigned from, void* dst, unsigned n) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  unsigned start = from + 4;
  if (start >= m_size) start -= m_size;
  unsigned first = m_size - start;
  if (first > n) first = n;
  std::memcpy(out, m_buf.get() + start, first);
  std::memcpy(out + first, m_buf.get(), n - first);
}

int TZ_AV_RingBuffer::Read(void* dst, unsigned capacity, unsigned* len) {
  std::lock_guard<std::mutex> lock(m_readLock);
  ++m_readCalls;
  if (!m_buf) {
    ++m_failedReads;
    if (len) *len = 0;
    return RB_ERR_EMPTY;
  }
  const unsigned r = m_read.load(std::memory_order_relaxed);
  const unsigned w = m_write.load(std::memory_order_acquire);
  if (r == w) return RB_ERR_EMPTY;
  const unsigned n = AvLoadLe32(m_buf.get() + r);
  if (len) *len = n;
  const std::uint64_t need = NeedFor(n);
  const unsigned used = Used(w, r, m_size);
  if (need > m_size || need > used) {
    // A damaged length word (the ring was emptied under a writer): skip what
    // is there so that the reader does not stall on it for ever.
    ++m_failedReads;
    m_read.store(w, std::memory_order_release);
    return RB_ERR_EMPTY;
  }
  unsigned next = r + static_cast<unsigned>(need);
  if (next >= m_size) next -= m_size;
  if (n > capacity || dst == nullptr) {
    ++m_failedReads;
    ++m_droppedOversize;
    m_read.store(next, std::memory_order_release);
    return RB_ERR_TOOBIG;
  }
  CopyOut(r, dst, n);
  m_read.store(next, std::memory_order_release);
  m_bytesRead += need;
  return 0;
}

int TZ_AV_RingBuffer::Peek(void* dst, unsigned n, unsigned* len) const {
  if (!m_buf) return RB_ERR_EMPTY;
  std::lock_guard<std::mutex> lock(m_readLock);
  const unsigned r = m_read.load(std::memory_order_relaxed);
  const unsigned w = m_write.load(std::memory_order_acquire);
  if (r == w) return RB_ERR_EMPTY;
  const unsigned rec = AvLoadLe32(m_buf.get() + r);
  if (NeedFor(rec) > Used(w, r, m_size)) return RB_ERR_EMPTY;
  if (len) *len = rec;
  if (n > rec) n = rec;
  if (n && dst) CopyOut(r, dst, n);
  return 0;
}

unsigned TZ_AV_RingBuffer::SkipToLast(const std::function<bool(const std::uint8_t*, unsigned)>& keep) {
  std::lock_guard<std::mutex> lock(m_readLock);
  if (!m_buf) return 0;
  unsigned r = m_read.load(std::memory_order_relaxed);
  const unsigned w = m_write.load(std::memory_order_acquire);
  unsigned last = r, seen = 0, dropped = 0;
  bool found = false;
  while (r != w) {
    const unsigned n = AvLoadLe32(m_buf.get() + r);
    const std::uint64_t need = NeedFor(n);
    if (need > Used(w, r, m_size)) break;
    std::uint8_t head[16];
    const unsigned k = n < sizeof head ? n : static_cast<unsigned>(sizeof head);
    CopyOut(r, head, k);
    if (keep(head, n)) {
      last = r;
      dropped = seen;
      found = true;
    }
    r += static_cast<unsigned>(need);
    if (r >= m_size) r -= m_size;
    ++seen;
  }
  if (!found || dropped == 0) return 0;
  m_read.store(last, std::memory_order_release);
  return dropped;
}

void TZ_AV_RingBuffer::Clear() {
  // Setting both offsets to 0 would race both sides: a reader storing its
  // next offset afterwards, or a writer publishing one, makes the ring look
  // full of old records. Taking everything up to the published write offset
  // touches the reader's offset only, with the reader held out; a writer
  // still writing publishes its record after it, and that record stays.
  std::lock_guard<std::mutex> lock(m_readLock);
  m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
}

TZ_AV_RingBuffer::Stats TZ_AV_RingBuffer::GetStats() const {
  return {m_failedReads, m_failedWrites, m_bytesWritten, m_bytesRead,
          m_readCalls,   m_writeCalls,   m_droppedOversize};
}
