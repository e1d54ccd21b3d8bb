// Byte ring of length-prefixed records between exactly one writer thread and
// one reader thread.
//
// Record layout: the length word of player/av_record.h (AV_RECORD_LEN, a
// 32-bit little-endian length L), the L data bytes, then padding up to a
// multiple of 4, so a record takes ((L + 3) & ~3) + 4 bytes.
// Offsets and the size are multiples of 4, so the length word never wraps;
// the data may run from the end of the buffer on at its start. Equal offsets
// mean empty: the writer never fills the ring completely.
//
// The writer moves only the write offset (after its bytes are in place), the
// reader only the read offset (after its bytes are copied out); neither takes
// a lock against the other. Clear may come from a third thread at any time:
// it moves the read offset up to the write offset under the reader's lock,
// so a Read in progress finishes first and no record written before the
// Clear is read after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "SynchronizeObject.h"

constexpr int RB_ERR_EMPTY = 0x01020003;    // nothing to read
constexpr int RB_ERR_FULL = 0x01020004;     // the record does not fit
constexpr int RB_ERR_DATALEN = 0x01020005;  // zero length given to Write
// The oldest record is larger than the reader's buffer; it was dropped.
constexpr int RB_ERR_TOOBIG = 0x01020006;

class TZ_AV_RingBuffer {
 public:
  struct Stats {
    std::uint64_t failedReads, failedWrites, bytesWritten, bytesRead, readCalls, writeCalls;
    std::uint64_t droppedOversize;  // records larger than the reader's buffer
  };

  TZ_AV_RingBuffer() = default;
  virtual ~TZ_AV_RingBuffer();
  TZ_AV_RingBuffer(const TZ_AV_RingBuffer&) = delete;
  TZ_AV_RingBuffer& operator=(const TZ_AV_RingBuffer&) = delete;

  // Replaces the buffer with n bytes (rounded down to a multiple of 4) and
  // empties the ring. 0, or E_FAIL when n < 8 or memory runs out (the ring
  // is then left without a buffer).
  int Create(unsigned n);

  // Appends one record; used (optional) receives the bytes it takes.
  int Write(const void* data, unsigned len, unsigned* used = nullptr);

  // Takes the oldest record's data into dst, which holds capacity bytes;
  // len receives the record's length. A record longer than capacity is
  // dropped, counted and reported with RB_ERR_TOOBIG; nothing is copied.
  int Read(void* dst, unsigned capacity, unsigned* len);

  // Copies up to n bytes of the oldest record's data without taking it
  // (reader side); len receives the record's full length.
  int Peek(void* dst, unsigned n, unsigned* len) const;

  // Reader side: drops the oldest records up to the newest one that `keep`
  // accepts, given the record's first bytes (up to 16) and its length, so
  // that one is read next. Nothing is dropped when none is accepted. The
  // number of records dropped.
  unsigned SkipToLast(const std::function<bool(const std::uint8_t* head, unsigned len)>& keep);

  // Empties the ring, from any thread, while the writer and the reader may
  // be running: what was written before the call is never read after it.
  void Clear();

  unsigned UsedBytes() const;
  unsigned FreeBytes() const;
  // Free bytes x 100 / size (100 when empty or without buffer).
  unsigned FreePercent() const;

  unsigned Size() const { return m_size; }
  unsigned WriteOffset() const { return m_write.load(std::memory_order_acquire); }
  unsigned ReadOffset() const { return m_read.load(std::memory_order_acquire); }
  Stats GetStats() const;

 private:
  static unsigned Used(unsigned w, unsigned r, unsigned size) {
    return w >= r ? w - r : size - r + w;
  }
  void CopyOut(unsigned from, void* dst, unsigned n) const;

  std::atomic<unsigned> m_write{0};
  std::atomic<unsigned> m_read{0};
  // Held by Read and Peek while they use the read offset, and by Clear.
  mutable std::mutex m_readLock;
  unsigned m_size = 0;
  std::unique_ptr<std::uint8_t[]> m_buf;

  // Writer-side counters, touched only by the writer thread.
  std::uint64_t m_failedWrites = 0, m_bytesWritten = 0, m_writeCalls = 0;
  // Reader-side counters, touched only by the reader thread.
  std::uint64_t m_failedReads = 0, m_bytesRead = 0, m_readCalls = 0, m_droppedOversize = 0;

  SynchronizeObject m_lock;  // kept for the owner; Write and Read do not take it
};
