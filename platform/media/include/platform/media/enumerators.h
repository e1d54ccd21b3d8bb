// Enumerators over a snapshot of interface pointers (pins, filters) or media types.
#pragma once

#include <atomic>
#include <vector>

#include "platform/media/interfaces.h"

// What every enumerator shares: reference counting, its one interface, and a
// position over a fixed number of entries.
template <class Iface, const IID* kIid>
class CEnumBase : public Iface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Succeeds for IUnknown and the one interface in kIid; other ids null the output, so a caller
    // that ignores the result holds no stale pointer.
    if (riid == IID_IUnknown || riid == *kIid) {
      *ppv = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++ref_); }
  ULONG Release() override {
    LONG r = --ref_;
    if (r == 0) delete this;
    return static_cast<ULONG>(r);
  }
  HRESULT Skip(ULONG n) override {
    // With 5 entries at position 3, Skip(4) reaches 7, is pulled back to 5 and returns S_FALSE;
    // Skip(2) lands on 5 and returns S_OK.
    pos_ += n;
    if (pos_ > Count()) {
      pos_ = Count();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }

 protected:
  explicit CEnumBase(std::size_t pos) : pos_(pos) {}
  virtual ~CEnumBase() = default;
  virtual std::size_t Count() const = 0;
  std::size_t pos_;

 private:
  // Starts at zero, not one: whoever creates an enumerator must AddRef it before handing it out,
  // as Clone does.
  std::atomic<LONG> ref_{0};
};

template <class Iface, class Item, const IID* kIid>
class CSnapshotEnum final : public CEnumBase<Iface, kIid> {
 public:
  explicit CSnapshotEnum(std::vector<ComPtr<Item>> items, std::size_t pos = 0)
      : CEnumBase<Iface, kIid>(pos), items_(std::move(items)) {}

  HRESULT Next(ULONG n, Item** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    // Without fetched, a caller asking for several entries could not tell how many slots of out
    // were filled.
    if (n > 1 && !fetched) return E_INVALIDARG;
    ULONG got = 0;
    while (got < n && this->pos_ < items_.size()) {
      out[got] = items_[this->pos_++].Get();
      // This reference belongs to the caller, who releases it; the snapshot keeps its own.
      out[got]->AddRef();
      ++got;
    }
    if (fetched) *fetched = got;
    // With 2 entries left, Next(3) fills two slots and returns S_FALSE; slots past the fetched
    // count are left untouched.
    return got == n ? S_OK : S_FALSE;
  }
  // The copy starts at the current position and then moves independently of this enumerator.
  HRESULT Clone(Iface** e) override {
    if (!e) return E_POINTER;
    *e = new CSnapshotEnum(items_, this->pos_);
    (*e)->AddRef();
    return S_OK;
  }

 private:
  std::size_t Count() const override { return items_.size(); }
  std::vector<ComPtr<Item>> items_;
};

using CEnumPins = CSnapshotEnum<IEnumPins, IPin, &IID_IEnumPins>;
using CEnumFilters = CSnapshotEnum<IEnumFilters, IBaseFilter, &IID_IEnumFilters>;

// Media types of a pin, in its GetMediaType order (copied at creation).
class CEnumMediaTypes final : public CEnumBase<IEnumMediaTypes, &IID_IEnumMediaTypes> {
 public:
  explicit CEnumMediaTypes(std::vector<CMediaType> types, std::size_t pos = 0)
      : CEnumBase(pos), types_(std::move(types)) {}
  HRESULT Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    if (n > 1 && !fetched) return E_INVALIDARG;
    ULONG got = 0;
    while (got < n && pos_ < types_.size()) {
      // Makes a separate media type for the caller, who frees it with DeleteMediaType.
      out[got] = CreateMediaType(&types_[pos_++]);
      // A failed allocation ends the batch early; the types already made are still reported in
      // fetched, with S_FALSE.
      if (!out[got]) break;
      ++got;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  HRESULT Clone(IEnumMediaTypes** e) override {
    if (!e) return E_POINTER;
    *e = new CEnumMediaTypes(types_, pos_);
    (*e)->AddRef();
    return S_OK;
  }

 private:
  std::size_t Count() const override { return types_.size(); }
  std::vector<CMediaType> types_;
};
