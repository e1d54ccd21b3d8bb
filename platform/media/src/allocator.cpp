/*
 * Lends out a fixed pool of reusable media buffers, each wrapped in a sample whose reference count
 * decides when it comes back. SetProperties has to precede the first Commit, which allocates the
 * buffers; GetBuffer then takes one from the free list, waiting while that is empty unless told
 * not to. Dropping a sample's last reference does not delete it but passes it to ReleaseBuffer,
 * which refills the free list and wakes a waiter. Decommit ends the lending and frees the memory
 * at once, or when the last sample returns. One mutex guards the lists and flags.
 */
#include "platform/media/allocator.h"

#include <cstdlib>
#include <cstring>

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(type_); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(ref_.fetch_add(1) + 1); }

ULONG CMediaSample::Release() {
  LONG r = ref_.fetch_sub(1) - 1;
  // Once the count is zero the sample may be lent to another thread or deleted, so after this call
  // only the local r is used.
  if (r == 0) allocator_->ReleaseBuffer(this);
  return r < 0 ? 0 : static_cast<ULONG>(r);
}

// Runs when a sample is lent, not when it returns. Old time values and buffer bytes stay in place;
// the cleared flags and zero length mark them as unset.
void CMediaSample::ResetProperties() {
  actual_ = 0;
  timeValid_ = stopValid_ = mediaTimeValid_ = false;
  sync_ = preroll_ = discontinuity_ = false;
  DeleteMediaType(type_);
  type_ = nullptr;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!timeValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = start_;
  // Without a stop time the end is reported as one unit after the start: a start of 400000 gives
  // 400001, with a success code that differs from S_OK.
  if (end) *end = stopValid_ ? end_ : start_ + 1;
  return stopValid_ ? S_OK : MakeHr(0x00040270);  // VFW_S_NO_STOP_TIME
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start) {
    timeValid_ = stopValid_ = false;
    return S_OK;
  }
  timeValid_ = true;
  start_ = *start;
  stopValid_ = end != nullptr;
  if (end) end_ = *end;
  return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL b) {
  sync_ = b != FALSE;
  return S_OK;
}
HRESULT CMediaSample::SetPreroll(BOOL b) {
  preroll_ = b != FALSE;
  return S_OK;
}
HRESULT CMediaSample::SetDiscontinuity(BOOL b) {
  discontinuity_ = b != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG len) {
  if (len < 0 || len > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = len;
  return S_OK;
}

// The caller receives its own copy and must free it with DeleteMediaType. S_FALSE with a null
// pointer means that no type is attached.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt) {
  if (!mt) return E_POINTER;
  if (!type_) {
    *mt = nullptr;
    return S_FALSE;
  }
  *mt = CreateMediaType(type_);
  return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt) {
  // The old type goes first, so a failed copy leaves the sample with no type.
  DeleteMediaType(type_);
  type_ = nullptr;
  if (!mt) return S_OK;
  type_ = CreateMediaType(mt);
  return type_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!mediaTimeValid_) return MakeHr(0x80040251);  // VFW_E_MEDIA_TIME_NOT_SET
  if (start) *start = mediaStart_;
  if (end) *end = mediaEnd_;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start) {
    mediaTimeValid_ = false;
    return S_OK;
  }
  if (!end) return E_POINTER;
  mediaTimeValid_ = true;
  mediaStart_ = *start;
  mediaEnd_ = *end;
  return S_OK;
}

CMemAllocator::CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> lock(m_);
  FreeLocked();
  DeleteMediaType(pendingType_);
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_);
  if (committed_) return VFW_E_WRONG_STATE;
  if (free_.size() != all_.size()) return VFW_E_BUFFERS_OUTSTANDING;
  LONG align = request->cbAlign <= 0 ? 1 : request->cbAlign;
  // A power of two shares no bits with the number below it: 16 & 15 is 0 and passes, 24 & 23 is 16
  // and is refused. The mask in Commit depends on this.
  if (align & (align - 1)) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  ALLOCATOR_PROPERTIES p = *request;
  p.cbAlign = align;
  // Buffer plus prefix is a whole number of alignment units.
  LONG total = p.cbBuffer + p.cbPrefix;
  // For example, cbBuffer 1000, prefix 4 and alignment 16 total 1004, which leaves 12 over, so
  // cbBuffer grows by 4 to 1004 and the total becomes 1008.
  if (total % align) p.cbBuffer += align - total % align;
  props_ = p;
  propsSet_ = true;
  *actual = p;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_);
  *props = props_;
  return S_OK;
}

// Call with m_ held and no sample lent out, since it deletes every sample, not just the free ones.
void CMemAllocator::FreeLocked() {
  for (CMediaSample* s : all_) delete s;
  all_.clear();
  free_.clear();
  for (BYTE* b : blocks_) std::free(b);
  blocks_.clear();
  decommitPending_ = false;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> lock(m_);
  if (committed_) return S_OK;
  if (!propsSet_ || props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  if (decommitPending_) {
    // Samples from the last run are still out; keep the buffers.
    decommitPending_ = false;
    // The kept buffers still match props_, because SetProperties refuses changes while samples are
    // out.
    committed_ = true;
    return S_OK;
  }
  for (LONG i = 0; i < props_.cBuffers; ++i) {
    std::size_t bytes = static_cast<std::size_t>(props_.cbBuffer) + props_.cbPrefix + props_.cbAlign;
    BYTE* block = static_cast<BYTE*>(std::calloc(1, bytes));
    if (!block) {
      FreeLocked();
      return E_OUTOFMEMORY;
    }
    blocks_.push_back(block);
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(block) + props_.cbPrefix;
    // Rounds the address after the prefix up to the alignment: block 1000, prefix 4 and alignment
    // 16 give 1004, then 1008. The shift is at most cbAlign - 1 bytes, which the extra cbAlign in
    // the block covers.
    p = (p + props_.cbAlign - 1) & ~static_cast<std::uintptr_t>(props_.cbAlign - 1);
    auto* s = new CMediaSample(this, reinterpret_cast<BYTE*>(p), props_.cbBuffer);
    all_.push_back(s);
    free_.push_back(s);
  }
  committed_ = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!committed_) return S_OK;
    committed_ = false;
    if (free_.size() == all_.size()) FreeLocked();
    else decommitPending_ = true;
  }
  // Every waiter has to wake, not just one, to find committed_ false and leave GetBuffer with
  // VFW_E_NOT_COMMITTED.
  cv_.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  CMediaSample* s = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_);
    // Waking promises nothing: another thread may have taken the buffer, or a Decommit may have
    // come in between, so both conditions are tested again each time round.
    for (;;) {
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (!free_.empty()) break;
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      cv_.wait(lock);
    }
    s = free_.back();
    free_.pop_back();
    s->ResetProperties();
    if (pendingType_) {
      s->type_ = pendingType_;
      pendingType_ = nullptr;
    }
  }
  // The allocator lives while any of its samples is out.
  AddRef();
  // A free sample's count is zero and nobody else holds it now, so the count is simply set to the
  // caller's one reference.
  s->ref_.store(1);
  if (start) s->SetTime(start, end);
  *sample = s;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  auto* s = static_cast<CMediaSample*>(sample);
  {
    std::lock_guard<std::mutex> lock(m_);
    // A type on a sample that comes back with no data would be lost, so it is kept for the next
    // sample GetBuffer lends. A newer one replaces an older one still waiting.
    if (s->type_ && s->actual_ == 0) {
      DeleteMediaType(pendingType_);
      pendingType_ = s->type_;
      s->type_ = nullptr;
    }
    free_.push_back(s);
    if (decommitPending_ && free_.size() == all_.size()) FreeLocked();
  }
  cv_.notify_one();
  // Gives back the reference GetBuffer took. It may be the last and destroy the allocator, so it
  // must come after the lock is released and after the last use of any member.
  Release();
  return S_OK;
}

int CMemAllocator::Outstanding() const {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<int>(all_.size() - free_.size());
}

bool CMemAllocator::IsCommitted() const {
  std::lock_guard<std::mutex> lock(m_);
  return committed_;
}
