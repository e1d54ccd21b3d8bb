// Type negotiation and the allocator.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/com.h"
#include "platform/media/graph.h"
#include "test_filters.h"

namespace {

// A failed creation is recorded but does not end the test: ASSERT cannot be used in a function
// that returns a value.
ComPtr<IGraphBuilder> NewGraph() {
  ComPtr<IGraphBuilder> g;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g)));
  return g;
}

// Each case connects a fresh source and sink and checks the agreed subtype, and through lastAsked
// how far down the source's list the search went. In "skips refused offers" YV12 at position 0 is
// refused and UYVY at position 1 is taken, so lastAsked ends at 1, even though the sink lists YUY2
// first.
TEST(Negotiation, OutputPinPositionsDecide) {
  const std::vector<CMediaType> offers = {MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YV12),
                                          MakeType(MEDIATYPE_Video, MEDIASUBTYPE_UYVY),
                                          MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2)};
  struct Case {
    const char* what;
    // Empty means the sink takes every type.
    std::vector<GUID> sinkAccepts;
    std::vector<GUID> sinkProposes;
    // Subtypes the output pin accepts without offering them; only these let a sink's proposal
    // outside the offers succeed.
    std::vector<GUID> sourceAlsoAccepts;
    HRESULT want;
    GUID wantSubtype;
    // Position of the last offer the source handed out; 2 means all three were tried.
    int wantLastAsked;
  } cases[] = {
      {"first offer taken", {}, {}, {}, S_OK, MEDIASUBTYPE_YV12, 0},
      {"skips refused offers", {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY}, {}, {}, S_OK, MEDIASUBTYPE_UYVY, 1},
      {"output order beats input order",
       {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YV12},
       {MEDIASUBTYPE_YUY2},
       {},
       S_OK,
       MEDIASUBTYPE_YV12,
       0},
      {"input's proposal after all offers fail",
       {MEDIASUBTYPE_YVYU},
       {MEDIASUBTYPE_YVYU},
       {MEDIASUBTYPE_YVYU},
       S_OK,
       MEDIASUBTYPE_YVYU,
       2},
      {"nothing agreed", {MEDIASUBTYPE_YVYU}, {MEDIASUBTYPE_YVYU}, {}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = NewGraph();
    auto* src = AddTo(g.Get(), new TestSource({offers}, 1, 1), L"src");
    // Must be set before ConnectDirect, because the pin reads the list when a type is checked.
    src->Pin(0)->alsoAccept = c.sourceAlsoAccepts;
    std::vector<CMediaType> proposals;
    for (auto& s : c.sinkProposes) proposals.push_back(MakeType(MEDIATYPE_Video, s));
    auto* sink = AddTo(g.Get(), new TestSink(c.sinkAccepts, proposals), L"sink");
    HRESULT hr = g->ConnectDirect(src->Pin(0), sink->InputPin(), nullptr);
    EXPECT_EQ(c.want, hr);
    EXPECT_EQ(c.wantLastAsked, src->Pin(0)->lastAsked.load());
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(c.wantSubtype, src->Pin(0)->CurrentMediaType().subtype);
      EXPECT_EQ(c.wantSubtype, sink->InputPin()->CurrentMediaType().subtype);
    } else {
      // A failed attempt must leave neither end half connected.
      EXPECT_FALSE(src->Pin(0)->IsConnected());
      EXPECT_FALSE(sink->InputPin()->IsConnected());
    }
  }
}

TEST(Negotiation, ConnectRulesAndFullySpecifiedType) {
  auto g = NewGraph();
  auto* src = AddTo(g.Get(), new TestSource({{MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)}}, 1, 1), L"src");
  auto* sink = AddTo(g.Get(), new TestSink(), L"sink");
  // Two inputs cannot connect; a given full type is the only one tried.
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, g->ConnectDirect(sink->InputPin(), sink->InputPin(), nullptr));
  CMediaType other = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YV12);
  // The sink accepts anything, so the refusal comes from the source pin, which takes PCM audio
  // only. The failure must also leave both pins free for the connection that follows.
  EXPECT_FALSE(SUCCEEDED(g->ConnectDirect(src->Pin(0), sink->InputPin(), &other)));
  ASSERT_EQ(S_OK, g->ConnectDirect(src->Pin(0), sink->InputPin(), nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, g->ConnectDirect(src->Pin(0), sink->InputPin(), nullptr));
  // The agreed allocator has what DecideBufferSize asked for.
  ALLOCATOR_PROPERTIES p{};
  ASSERT_NE(nullptr, src->Pin(0)->Allocator());
  src->Pin(0)->Allocator()->GetProperties(&p);
  // Two is TestSource's default buffer count and 64 the size it gives every pin.
  EXPECT_EQ(2, p.cBuffers);
  EXPECT_EQ(64, p.cbBuffer);
}

// The new allocator is handed over through NonDelegatingQueryInterface, which takes the reference
// that the returned pointer then owns. It comes back configured but not committed, so a test must
// call Commit before GetBuffer can succeed.
ComPtr<IMemAllocator> NewAllocator(LONG buffers, LONG size, LONG align = 1) {
  ComPtr<IMemAllocator> a;
  auto* m = new CMemAllocator(L"test", nullptr);
  m->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&a));
  ALLOCATOR_PROPERTIES req{buffers, size, align, 0}, act{};
  EXPECT_EQ(S_OK, a->SetProperties(&req, &act));
  return a;
}

// Follows one buffer through its states: not committed, handed out, asked for again without
// waiting, then waited for until another thread gives it back.
TEST(Allocator, NoWaitRequestTimesOutWhileTheOnlyBufferIsOut) {
  auto a = NewAllocator(1, 1000, 16);
  IMediaSample* s = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, a->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT));
  ASSERT_EQ(S_OK, a->Commit());
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT));
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 16);
  EXPECT_GE(s->GetSize(), 1000);
  // The limit is the size the sample reports, which may be above the 1000 asked for, so the test
  // goes one byte past GetSize.
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, s->SetActualDataLength(s->GetSize() + 1));

  IMediaSample* t = nullptr;
  EXPECT_EQ(VFW_E_TIMEOUT, a->GetBuffer(&t, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(nullptr, t);
  // A waiting request gets the buffer once it comes back.
  std::thread back([&] {
    // The delay gives the main thread time to be waiting in GetBuffer before the only buffer
    // returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->Release();
  });
  ASSERT_EQ(S_OK, a->GetBuffer(&t, nullptr, nullptr, 0));
  back.join();
  // Properties do not change while committed.
  ALLOCATOR_PROPERTIES req{2, 10, 1, 0}, act{};
  EXPECT_EQ(VFW_E_WRONG_STATE, a->SetProperties(&req, &act));
  // The sample goes back before Decommit, so no buffer is out when the allocator is let go.
  t->Release();
  a->Decommit();
}

// Decommit must end waiting requests and refuse new ones, yet leave memory already handed out
// usable until its samples are released.
TEST(Allocator, DecommitWithSampleOutstanding) {
  auto a = NewAllocator(2, 100);
  ASSERT_EQ(S_OK, a->Commit());
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
  BYTE* p = nullptr;
  s->GetPointer(&p);
  std::memset(p, 0x5A, 100);  // the buffer stays valid while the sample is out

  // A request blocked on an empty allocator is woken by Decommit.
  IMediaSample* second = nullptr;
  // Takes the second of two buffers, so the waiter's request has nothing left and must block.
  ASSERT_EQ(S_OK, a->GetBuffer(&second, nullptr, nullptr, 0));
  HRESULT waited = S_OK;
  std::thread waiter([&] {
    IMediaSample* x = nullptr;
    // Written on the waiter thread and read only after join, so it needs no lock.
    waited = a->GetBuffer(&x, nullptr, nullptr, 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Returns with two samples still out; it does not wait for them.
  ASSERT_EQ(S_OK, a->Decommit());
  waiter.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, waited);

  IMediaSample* t = nullptr;
  // Both buffers are still out, yet the answer is "not committed" and not a timeout: the
  // allocator's state is what counts here.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, a->GetBuffer(&t, nullptr, nullptr, AM_GBF_NOWAIT));
  // The downcast is valid only because NewAllocator made this object as a CMemAllocator.
  auto* m = static_cast<CMemAllocator*>(static_cast<IMemAllocator*>(a.Get()));
  EXPECT_EQ(2, m->Outstanding());
  // Writes the last of the 100 bytes after Decommit, to show that the memory has not been freed
  // under the sample.
  p[99] = 1;
  s->Release();
  second->Release();
  EXPECT_EQ(0, m->Outstanding());
  // Commit again after the samples came back: a fresh set of buffers.
  ASSERT_EQ(S_OK, a->Commit());
  ASSERT_EQ(S_OK, a->GetBuffer(&t, nullptr, nullptr, AM_GBF_NOWAIT));
  t->Release();
}

// With a single buffer, each GetBuffer can succeed only once the previous sample is back, so
// whatever is attached to one sample can be looked for on the next.
TEST(Allocator, TypeAttachedToASpareSampleReachesTheNextOne) {
  auto a = NewAllocator(1, 16);
  a->Commit();
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
  CMediaType mt = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  s->SetMediaType(&mt);
  // Released without a data length being set, so the type has not travelled with any data and must
  // turn up on the next sample.
  s->Release();
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
  AM_MEDIA_TYPE* got = nullptr;
  ASSERT_EQ(S_OK, s->GetMediaType(&got));
  EXPECT_EQ(MEDIASUBTYPE_PCM, got->subtype);
  // GetMediaType hands out a copy that the caller has to free.
  DeleteMediaType(got);
  s->SetActualDataLength(4);  // delivered with data: the type is not carried on
  s->Release();
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
  // S_FALSE says that no type is attached, so there is nothing to free this time.
  EXPECT_EQ(S_FALSE, s->GetMediaType(&got));
  s->Release();
  a->Decommit();
}

}  // namespace
