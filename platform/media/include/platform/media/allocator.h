// Samples and the memory allocator.
//
// The allocator hands out samples from a fixed set of buffers. It allocates at
// Commit and frees at Decommit, or, when samples are still out, as soon as the
// last one comes back. A request without waiting answers VFW_E_TIMEOUT when no
// buffer is free; a waiting request is woken by Decommit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/cunknown.h"
#include "platform/media/interfaces.h"

class CMemAllocator;

class CMediaSample final : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
  ~CMediaSample();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetSize() override { return size_; }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(BOOL b) override;
  HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
  HRESULT SetPreroll(BOOL b) override;
  LONG GetActualDataLength() override { return actual_; }
  HRESULT SetActualDataLength(LONG len) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(BOOL b) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

 private:
  friend class CMemAllocator;
  void ResetProperties();

  CMemAllocator* allocator_;
  BYTE* buffer_;
  LONG size_;
  std::atomic<LONG> ref_{0};
  LONG actual_ = 0;
  bool timeValid_ = false, stopValid_ = false, mediaTimeValid_ = false;
  REFERENCE_TIME start_ = 0, end_ = 0;
  LONGLONG mediaStart_ = 0, mediaEnd_ = 0;
  bool sync_ = false, preroll_ = false, discontinuity_ = false;
  AM_MEDIA_TYPE* type_ = nullptr;
};

class CMemAllocator final : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr = nullptr);
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Fails with VFW_E_ALREADY_COMMITTED-like VFW_E_WRONG_STATE while committed
  // and VFW_E_BUFFERS_OUTSTANDING while samples are out.
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

  // Samples handed out and not yet returned.
  int Outstanding() const;
  bool IsCommitted() const;

 private:
  void FreeLocked();

  mutable std::mutex m_;
  std::condition_variable cv_;
  ALLOCATOR_PROPERTIES props_{0, 0, 1, 0};
  bool propsSet_ = false;
  bool committed_ = false;
  bool decommitPending_ = false;
  std::vector<CMediaSample*> all_;
  std::vector<CMediaSample*> free_;
  std::vector<BYTE*> blocks_;
  // A type attached to a sample that came back empty: the next sample handed
  // out carries it, so a format change announced on a spare sample reaches
  // the consumer.
  AM_MEDIA_TYPE* pendingType_ = nullptr;
};
