/*
 * Checks the COM layer at two levels. Objects built directly from TwoFaces show reference
 * counting, interface lookup, identity and aggregation. The module tests then go through a real
 * shared library, from calling its entry point by name, through the registry's record, to creating
 * its class and removing it again.
 */
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/cunknown.h"
#include "platform/com/registry.h"

namespace {

// Must equal the class id in test_plugin.cpp, or the lookups by id below find nothing.
constexpr CLSID CLSID_TestPlugin = MakeGuid("3D7C1A52-6B0E-4F8A-9C1D-2E5F7A8B9C01");
constexpr IID IID_IFirst = MakeGuid("11111111-2222-3333-4444-555555555555");
constexpr IID IID_ISecond = MakeGuid("11111111-2222-3333-4444-555555555556");

struct IFirst : IUnknown {
  virtual int First() = 0;
};
struct ISecond : IUnknown {
  virtual int Second() = 0;
};

// Each interface brings its own IUnknown base, so a query has to cast to the exact face before
// handing out the pointer. The destructor writes through destroyed_, so the flag must outlive the
// object.
class TwoFaces : public CUnknown, public IFirst, public ISecond {
 public:
  TwoFaces(IUnknown* outer, bool* destroyed) : CUnknown(L"two faces", outer), destroyed_(destroyed) {}
  ~TwoFaces() override { *destroyed_ = true; }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFirst) return GetInterface(static_cast<IFirst*>(this), ppv);
    if (riid == IID_ISecond) return GetInterface(static_cast<ISecond*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  bool* destroyed_;
};

TEST(ComObject, ReferencesAndInterfaceTable) {
  bool destroyed = false;
  auto* obj = new TwoFaces(nullptr, &destroyed);
  ComPtr<IFirst> first;
  ASSERT_EQ(S_OK, obj->NonDelegatingQueryInterface(IID_IFirst, reinterpret_cast<void**>(&first)));
  // The object starts at zero references, so the one taken by the query is the first.
  EXPECT_EQ(1, obj->RefCount());
  ComPtr<ISecond> second;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_ISecond, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(2, second->Second());
  EXPECT_EQ(2, obj->RefCount());

  // Identity: IUnknown from either face is the same pointer.
  ComPtr<IUnknown> u1 = QueryAs<IUnknown>(first.Get(), IID_IUnknown);
  ComPtr<IUnknown> u2 = QueryAs<IUnknown>(second.Get(), IID_IUnknown);
  EXPECT_EQ(u1.Get(), u2.Get());

  // Starts non-null so that the check below proves a failed query clears the pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, first->QueryInterface(IID_IClassFactory, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, first->QueryInterface(IID_IFirst, nullptr));

  // Four pointers hold the object here: the first three releases take the count from 4 to 1, and
  // the last destroys it.
  u1.Reset();
  u2.Reset();
  first.Reset();
  EXPECT_FALSE(destroyed);
  second.Reset();
  EXPECT_TRUE(destroyed);
}

TEST(ComObject, AggregatedObjectForwardsToOuter) {
  bool outerGone = false, innerGone = false;
  auto* outer = new TwoFaces(nullptr, &outerGone);
  // Declared after the flags, so it is released before they go and the outer destructor still has
  // a flag to write to.
  ComPtr<IFirst> outerFace;
  outer->NonDelegatingQueryInterface(IID_IFirst, reinterpret_cast<void**>(&outerFace));
  auto* inner = new TwoFaces(outerFace.Get(), &innerGone);
  // Counts on the inner object itself, so the matching NonDelegatingRelease takes it from 1 to 0
  // and destroys it while the outer lives on.
  inner->NonDelegatingAddRef();
  // A face of the inner object counts references on the outer one.
  IFirst* innerFace = static_cast<IFirst*>(inner);
  LONG before = outer->RefCount();
  innerFace->AddRef();
  EXPECT_EQ(before + 1, outer->RefCount());
  innerFace->Release();
  inner->NonDelegatingRelease();
  EXPECT_TRUE(innerGone);
  EXPECT_FALSE(outerGone);
}

TEST(ComModule, RegistersTwiceAndCreatesByClassId) {
  // The second registration must not add a record: exactly one is counted below.
  for (int i = 0; i < 2; ++i) {
    HMODULE h = nullptr;
    ASSERT_EQ(S_OK, CallModuleEntry(TEST_PLUGIN_PATH, "DllRegisterServer", &h)) << GetLastErrorText();
    EXPECT_NE(nullptr, h);
  }
  int records = 0;
  for (const RegFilter& f : ComRegistry::FiltersByMerit()) {
    if (f.clsid == CLSID_TestPlugin) {
      ++records;
      EXPECT_EQ(L"Test Plug-in Filter", f.name);
      EXPECT_EQ(MERIT_UNLIKELY, f.merit);
      ASSERT_EQ(1u, f.pins.size());
      EXPECT_EQ(L"In", f.pins[0].name);
      EXPECT_EQ(1u, f.pins[0].types.size());
    }
  }
  EXPECT_EQ(1, records);

  ComPtr<IPersist> obj;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestPlugin, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                                   reinterpret_cast<void**>(&obj)));
  CLSID got{};
  ASSERT_EQ(S_OK, obj->GetClassID(&got));
  EXPECT_EQ(CLSID_TestPlugin, got);

  // Aggregation asks for IUnknown only.
  void* p = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_TestPlugin, obj.Get(), CLSCTX_INPROC_SERVER, IID_IPersist, &p));
  obj.Reset();

  ASSERT_EQ(S_OK, CallModuleEntry(TEST_PLUGIN_PATH, "DllUnregisterServer"));
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_TestPlugin, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, &p));
  EXPECT_FALSE(ComRegistry::FindFilter(CLSID_TestPlugin, nullptr));
}

// The first module loads but lacks the entry point, the second has entry points but not this one,
// and the third path names no file.
TEST(ComModule, LoadFailuresAreReported) {
  struct Case {
    std::string path;
    const char* entry;
    HRESULT want;
  } cases[] = {
      {NO_ENTRY_PLUGIN_PATH, "DllRegisterServer", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
      {TEST_PLUGIN_PATH, "DllNoSuchEntry", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
      {std::string(TEST_PLUGIN_PATH) + ".missing", "DllRegisterServer", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    HMODULE h = reinterpret_cast<HMODULE>(1);
    EXPECT_EQ(c.want, CallModuleEntry(c.path, c.entry, &h)) << c.path << " " << c.entry;
    EXPECT_EQ(nullptr, h);
    EXPECT_FALSE(GetLastErrorText().empty());
  }
}

}  // namespace
