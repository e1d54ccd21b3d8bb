// Base for objects with reference counting, interface tables and aggregation.
//
// A concrete class derives from CUnknown and its interfaces, puts
// DECLARE_IUNKNOWN in its body and answers its own interfaces in
// NonDelegatingQueryInterface through GetInterface, passing the rest to its
// base. A new object starts with no reference; the creator's QueryInterface
// (or AddRef) takes the first one.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"

struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown {
 public:
  // `outer` is the controlling object when aggregated, else null.
  CUnknown(const wchar_t* name, IUnknown* outer, HRESULT* phr = nullptr);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  virtual ~CUnknown();

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  IUnknown* GetOwner() const { return owner_; }
  const wchar_t* Name() const { return name_; }
  LONG RefCount() const { return ref_.load(); }

  // Objects alive in the process; a module may unload only when none is.
  static LONG ObjectsActive();

 private:
  // The object's own IUnknown face when it is not aggregated.
  struct Inner final : IUnknown {
    explicit Inner(CUnknown* o) : self(o) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      return self->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return self->NonDelegatingAddRef(); }
    ULONG Release() override { return self->NonDelegatingRelease(); }
    CUnknown* self;
  };

  const wchar_t* name_;
  Inner inner_{this};
  IUnknown* owner_;
  std::atomic<LONG> ref_{0};
};

// Hands out `face` with a new reference.
HRESULT GetInterface(IUnknown* face, void** ppv);

// Routes a class's IUnknown methods to the controlling object.
#define DECLARE_IUNKNOWN                                                      \
  HRESULT QueryInterface(REFIID riid, void** ppv) override {                  \
    return GetOwner()->QueryInterface(riid, ppv);                             \
  }                                                                           \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                    \
  ULONG Release() override { return GetOwner()->Release(); }
