// The object model: IUnknown, class factories and a reference-holding pointer.
#pragma once

#include <utility>

#include "platform/base/wintypes.h"
#include "platform/com/guid.h"

inline constexpr IID IID_IUnknown = MakeGuid("1280F160-5797-43C2-8E00-E572178F3196");
inline constexpr IID IID_IClassFactory = MakeGuid("2A3DA60D-3D12-4B74-89B9-083EE1A96F46");
inline constexpr IID IID_IPersist = MakeGuid("14D6AA1F-AF73-4B3F-A862-6C4BF58E207A");

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected and non-virtual, so deleting through an interface pointer does not compile; an
  // object ends through Release.
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

// Holds one reference. `&p` releases what it held and gives the slot to an
// out-parameter, as interface-returning calls expect.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // NOLINT: takes a new reference
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    // The temporary takes its reference before the old one is dropped, so assigning a pointer to
    // itself cannot free the object.
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  void Reset() {
    // The member is cleared before Release runs, so code reached from the object's destructor
    // finds this pointer empty and cannot release twice.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Adopts a reference the caller already owns.
  void Attach(T* p) {
    // No AddRef follows. The caller's reference must be separate from the one held here, even for
    // the same object, because Reset drops the held one first.
    Reset();
    p_ = p;
  }
  // The reference passes to the caller, who must release it.
  T* Detach() { return std::exchange(p_, nullptr); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T** operator&() {
    // Without the reset, the callee would overwrite a held pointer and leak its reference. Taking
    // the address therefore empties the pointer, even if only to look at it.
    Reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

  // QueryInterface into another pointer type.
  template <class U>
  HRESULT As(REFIID riid, ComPtr<U>& out) const {
    // On this path out keeps its old value; otherwise &out empties it before the query.
    if (!p_) return E_POINTER;
    return p_->QueryInterface(riid, reinterpret_cast<void**>(&out));
  }

 private:
  T* p_ = nullptr;
};

template <class U>
ComPtr<U> QueryAs(IUnknown* p, REFIID riid) {
  ComPtr<U> out;
  // The HRESULT is dropped, so callers test the returned pointer instead.
  if (p) p->QueryInterface(riid, reinterpret_cast<void**>(&out));
  return out;
}
