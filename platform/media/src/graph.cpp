/*
 * Builds and runs a graph of media filters: it joins pins directly or through registered filters,
 * moves the filters together between stopped, paused and running, and answers seeking, event,
 * audio and window calls on their behalf. Rendering goes depth first, with RenderPinLocked and
 * TryInput calling each other until a branch ends in a filter with no free output. The position
 * reported is startPos_ plus the stream time. The recursive m_ guards the filter list and
 * positions, while evM_ guards events and completion counts, so a renderer can report without
 * waiting for m_.
 */
#include "platform/media/graph.h"
#include "platform/media/media_time_seeking.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/cunknown.h"
#include "platform/com/registry.h"
#include "platform/media/enumerators.h"
#include "platform/media/refclock.h"
#include "platform/ui/window.h"

namespace {

// Depth starts at 0 and a pin at depth 7 is refused, which ends chains where filters would keep
// feeding one another.
constexpr int kMaxRenderDepth = 6;
// A success code, so SUCCEEDED holds for a filter that was added under a changed name.
constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHr(0x0004022D);

// Returns a snapshot holding references, so callers can connect and disconnect pins while they
// loop over it. A filter that gives no enumerator yields an empty list.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f) {
  std::vector<ComPtr<IPin>> v;
  ComPtr<IEnumPins> e;
  if (FAILED(f->EnumPins(&e)) || !e) return v;
  IPin* p = nullptr;
  ULONG n = 0;
  while (e->Next(1, &p, &n) == S_OK && n == 1) {
    ComPtr<IPin> cp;
    // Attach takes over the reference that Next handed out; a plain assignment would add a second
    // one and leak the pin.
    cp.Attach(p);
    v.push_back(cp);
  }
  return v;
}

PIN_DIRECTION DirOf(IPin* p) {
  // A pin that does not answer the query counts as an input.
  PIN_DIRECTION d = PINDIR_INPUT;
  p->QueryDirection(&d);
  return d;
}

bool IsConnected(IPin* p) {
  ComPtr<IPin> peer;
  return SUCCEEDED(p->ConnectedTo(&peer)) && peer;
}

ComPtr<IBaseFilter> FilterOfPin(IPin* p) {
  PIN_INFO info{};
  ComPtr<IBaseFilter> f;
  // QueryPinInfo returns pFilter with a reference, and Attach takes it over. The zeroed info makes
  // a pin without a filter come out as null.
  if (SUCCEEDED(p->QueryPinInfo(&info))) f.Attach(info.pFilter);
  return f;
}

bool IsRenderer(IBaseFilter* f) {
  auto flags = QueryAs<IAMFilterMiscFlags>(f, IID_IAMFilterMiscFlags);
  return flags && (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER);
}

// The order of filters_ is the order of adding, and it carries meaning: clock choice, rendering
// and the calls that go to a single audio or video filter start from its front.
class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public CMediaTimeSeeking,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IBasicAudio,
                          public IVideoWindow {
 public:
  explicit FilterGraph(IUnknown* outer) : CUnknown(L"filter graph", outer) {
    // The fallback clock, used when no filter in the graph offers one.
    systemClock_ = static_cast<IReferenceClock*>(new CSystemClock());
  }
  ~FilterGraph() override {
    // The filters are stopped together, in graph order, before they are taken apart one by one.
    Stop();
    std::lock_guard<std::recursive_mutex> lock(m_);
    while (!filters_.empty()) RemoveLocked(filters_.back().filter.Get());
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
      return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IMediaEventEx || riid == IID_IMediaEvent)
      return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // ---- IFilterGraph ----
  HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    // A filter may be listed once: RemoveLocked erases a single entry, so a second one would be
    // left pointing at a filter that has already left.
    for (auto& e : filters_)
      if (e.filter.Get() == filter) return E_INVALIDARG;
    std::wstring n = name ? name : L"";
    if (n.empty()) n = L"Filter";
    HRESULT result = S_OK;
    // A taken name gets the first free number: with "Filter" and "Filter 0001" present, the next
    // becomes "Filter 0002". The filter is still added, and the caller learns of the new name
    // through the success code.
    if (FindLocked(n)) {
      result = VFW_S_DUPLICATE_NAME;
      for (int i = 1;; ++i) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" %04d", i);
        if (!FindLocked(n + suffix)) {
          n += suffix;
          break;
        }
      }
    }
    // Joining comes before the entry is stored, so a filter that refuses never appears in the
    // list.
    HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)), n.c_str());
    if (FAILED(hr)) return hr;
    filters_.push_back({ComPtr<IBaseFilter>(filter), n});
    // A filter added to a live graph catches up: it gets the clock first, then the graph's state.
    // Running with the same tStart_ puts its stream time in step with the others.
    if (state_ != State_Stopped) {
      filter->SetSyncSource(clock_.Get());
      if (state_ == State_Paused) filter->Pause();
      else filter->Run(tStart_);
    }
    return result;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    return RemoveLocked(filter);
  }

  HRESULT EnumFilters(IEnumFilters** e) override {
    if (!e) return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> v;
    {
      std::lock_guard<std::recursive_mutex> lock(m_);
      // The references are copied under the lock, so the enumerator walks a fixed list whatever is
      // added or removed later.
      for (auto& f : filters_) v.push_back(f.filter);
    }
    *e = new CEnumFilters(std::move(v));
    (*e)->AddRef();
    return S_OK;
  }

  HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    *filter = FindLocked(name);
    if (!*filter) return VFW_E_NOT_FOUND;
    (*filter)->AddRef();
    return S_OK;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return out->Connect(in, mt);
  }

  HRESULT Reconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer))) return VFW_E_NOT_CONNECTED;
    // The caller may pass either end; Connect must be called on the output, so the two are sorted
    // out here.
    IPin* out = DirOf(pin) == PINDIR_OUTPUT ? pin : peer.Get();
    IPin* in = out == pin ? peer.Get() : pin;
    CMediaType mt;
    // The type has to be read while the pins are still connected. Passing it to Connect below asks
    // for the same format again.
    out->ConnectionMediaType(&mt);
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, &mt);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override {
    std::lock_guard<std::recursive_mutex> lock(m_);
    ChooseClockLocked();
    return S_OK;
  }

  // ---- IGraphBuilder ----
  HRESULT Connect(IPin* out, IPin* in) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // A direct connection is tried first, so no filter is added when the two pins already agree.
    if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
    // One intermediate registered filter.
    for (const RegFilter& rf : ComRegistry::FiltersByMerit()) {
      // The registered types are compared before the filter is created, which spares loading
      // filters that cannot fit.
      if (rf.merit <= MERIT_DO_NOT_USE || !AcceptsAnyTypeOf(rf, out)) continue;
      ComPtr<IBaseFilter> f;
      if (FAILED(CoCreateInstance(rf.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&f))))
        continue;
      if (FAILED(AddFilter(f.Get(), rf.name.c_str()))) continue;
      bool ok = false;
      // The first input that takes the pin is used. Then the filter's free outputs are tried
      // against the target, and the search ends because the upstream pin is now occupied.
      for (auto& p : PinsOf(f.Get())) {
        if (DirOf(p.Get()) == PINDIR_INPUT && SUCCEEDED(out->Connect(p.Get(), nullptr))) {
          for (auto& q : PinsOf(f.Get()))
            if (DirOf(q.Get()) == PINDIR_OUTPUT && !IsConnected(q.Get()) && SUCCEEDED(q->Connect(in, nullptr)))
              ok = true;
          break;
        }
      }
      if (ok) return S_OK;
      // Removal also breaks the connection to this filter, which frees the upstream pin for the
      // next candidate.
      RemoveLocked(f.Get());
    }
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT Render(IPin* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (DirOf(out) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
    return RenderPinLocked(out, 0) ? S_OK : VFW_E_CANNOT_RENDER;
  }

  HRESULT RenderFile(const wchar_t* file, const wchar_t* /*playList*/) override {
    if (!file) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceLocked(file, nullptr, source);
    if (FAILED(hr)) return hr;
    int total = 0, rendered = 0;
    for (auto& p : PinsOf(source.Get())) {
      if (DirOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
      // Outputs that are already connected are not counted. With three free outputs of which two
      // render, the result is VFW_S_PARTIAL_RENDER; with none rendered it is an error.
      ++total;
      if (RenderPinLocked(p.Get(), 0)) ++rendered;
    }
    if (total == 0 || rendered == 0) return VFW_E_CANNOT_RENDER;
    return rendered == total ? S_OK : VFW_S_PARTIAL_RENDER;
  }

  HRESULT AddSourceFilter(const wchar_t* file, const wchar_t* name, IBaseFilter** filter) override {
    if (!file || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    ComPtr<IBaseFilter> f;
    // AddSourceLocked fills f on success alone, so after a failure the caller receives null along
    // with the error.
    HRESULT hr = AddSourceLocked(file, name, f);
    *filter = f.Detach();
    return hr;
  }

  HRESULT SetLogFile(std::uintptr_t) override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  HRESULT ShouldOperationContinue() override { return S_OK; }

  // ---- IMediaControl ----
  HRESULT Run() override {
    std::lock_guard<std::recursive_mutex> lock(m_);
    if (state_ == State_Running) return S_OK;
    // From stopped, the graph passes through pause first, which picks the clock read below and
    // sends the seekable filters to the start position.
    if (state_ == State_Stopped) {
      HRESULT hr = PauseLocked();
      if (FAILED(hr)) return hr;
    }
    // The stream time reached before a pause is taken off the start. With the clock at 80,000,000
    // and 5,000,000 already played, tStart_ is 75,000,001, so the stream goes on from where it
    // paused.
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // The stream starts just after the clock's reading: a clock that waits
    // for its sound holds every picture, the first one too.
    tStart_ = now + 1 - pausedStreamTime_;
    HRESULT result = S_OK;
    for (auto& f : OrderedLocked()) {
      HRESULT hr = f->Run(tStart_);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // Set before a possible StopLocked, which works out the position from the state and would
    // otherwise use the paused stream time.
    state_ = State_Running;
    if (FAILED(result)) StopLocked();
    return result;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> lock(m_);
    return PauseLocked();
  }

  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> lock(m_);
    return StopLocked();
  }

  HRESULT GetState(LONG, OAFilterState* state) override {
    // The state is atomic and is read without m_, so this call does not wait for a state change in
    // progress. The timeout is not used.
    if (!state) return E_POINTER;
    *state = state_.load();
    return S_OK;
  }

  HRESULT RenderFile(const wchar_t* file) override { return RenderFile(file, nullptr); }
  HRESULT StopWhenReady() override { return Stop(); }

  // ---- IMediaSeeking ----
  HRESULT GetCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    *caps = AM_SEEKING_CanGetCurrentPos;
    // The result is a union: a set bit means that at least one filter offers the ability. The
    // current position is added up front because the graph works it out itself.
    for (auto& s : SeekersLocked()) {
      DWORD c = 0;
      if (SUCCEEDED(s->GetCapabilities(&c))) *caps |= c;
    }
    return S_OK;
  }

  HRESULT GetDuration(LONGLONG* d) override {
    if (!d) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    return DurationLocked(d);
  }
  HRESULT GetStopPosition(LONGLONG* stop) override {
    if (!stop) return E_POINTER;
    // No separate stop position is stored, so the end of the longest stream is reported.
    return GetDuration(stop);
  }
  HRESULT GetCurrentPosition(LONGLONG* cur) override {
    if (!cur) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_);
    REFERENCE_TIME st = StreamTimeLocked();
    // With startPos_ at 20,000,000 and a stream time of 5,000,000 the position is 25,000,000, or
    // 2.5 s. Just after Run the stream time can be -1, because tStart_ lies one unit ahead, and it
    // is raised to 0. The duration, when known, caps the result.
    LONGLONG pos = startPos_ + std::max<REFERENCE_TIME>(0, st);
    LONGLONG d = 0;
    if (SUCCEEDED(DurationLocked(&d)) && pos > d) pos = d;
    *cur = pos;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG* cur, LONGLONG* stop) override {
    if (cur) GetCurrentPosition(cur);
    if (stop) GetStopPosition(stop);
    return S_OK;
  }
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    if (earliest) *earliest = 0;
    if (latest) return GetDuration(latest);
    return S_OK;
  }
  // Normal speed is the one rate supported.
  HRESULT SetRate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
  HRESULT GetRate(double* rate) override {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
  }

  HRESULT SetPositions(LONGLONG* cur, DWORD curFlags, LONGLONG* stop, DWORD stopFlags) override {
    std::lock_guard<std::recursive_mutex> lock(m_);
    DWORD mode = curFlags & AM_SEEKING_PositioningBitsMask;
    if (mode == AM_SEEKING_NoPositioning) return S_OK;
    if (!cur) return E_POINTER;
    LONGLONG now = 0;
    GetCurrentPosition(&now);
    // A relative move starts from the graph's own position: at 30,000,000 a step of -50,000,000
    // gives -20,000,000, which becomes 0. The filters are then given an absolute target.
    LONGLONG target = mode == AM_SEEKING_RelativePositioning ? now + *cur : *cur;
    if (target < 0) target = 0;
    auto seekers = SeekersLocked();
    if (seekers.empty()) return E_NOTIMPL;

    FILTER_STATE was = state_;
    auto ordered = OrderedLocked();
    // The filters are paused directly and not through PauseLocked, so state_ stays running and the
    // graph's clock choice is left alone during the seek.
    if (was == State_Running)
      for (auto& f : ordered) f->Pause();
    LONGLONG landed = target;
    HRESULT result = S_OK;
    for (auto& s : seekers) {
      // Each seeker gets a fresh copy, because AM_SEEKING_ReturnTime lets it write back where it
      // really landed. Without the copy, one filter's key frame would become the next one's
      // target.
      LONGLONG pos = target;
      HRESULT hr = s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | (curFlags & AM_SEEKING_SeekToKeyFrame) |
                                             AM_SEEKING_ReturnTime,
                                   stop, stopFlags);
      if (FAILED(hr)) result = hr;
      else landed = pos;
    }
    // The landing point becomes the new base and stream time restarts at zero. The last seeker
    // that succeeded decides it: a target of 25,000,000 that lands on a key frame at 24,000,000 is
    // reported as 24,000,000.
    startPos_ = landed;
    pausedStreamTime_ = 0;
    // End-of-stream reports from before the seek must not count towards the new run.
    ResetCompletion(was != State_Stopped);
    if (was == State_Running) {
      REFERENCE_TIME t = 0;
      clock_->GetTime(&t);
      tStart_ = t + 1;
      for (auto& f : ordered) f->Run(tStart_);
    }
    if (curFlags & AM_SEEKING_ReturnTime) *cur = landed;
    return result;
  }

  // ---- IMediaEventSink ----
  HRESULT Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    // Renderers report their end separately, and the application gets one event for the whole
    // graph. With two renderers the first report just raises the count, the second queues
    // EC_COMPLETE, and later ones are dropped until ResetCompletion.
    if (code == EC_COMPLETE) {
      {
        // The inner block ends before Queue is called, because Queue locks evM_ again and a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(evM_);
        ++completed_;
        if (completeSent_ || completed_ < renderers_) return S_OK;
        completeSent_ = true;
      }
      Queue(EC_COMPLETE, S_OK, 0);
      return S_OK;
    }
    Queue(code, p1, p2);
    return S_OK;
  }

  // ---- IMediaEventEx ----
  HRESULT GetEventHandle(OAEVENT* h) override {
    if (!h) return E_POINTER;
    *h = 0;
    return E_NOTIMPL;
  }
  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) override {
    if (!code || !p1 || !p2) return E_POINTER;
    std::unique_lock<std::mutex> lock(evM_);
    auto ready = [&] { return !events_.empty(); };
    // A negative timeout waits without limit, and 0 just polls. E_ABORT means that nothing arrived
    // in time.
    if (msTimeout < 0) evCv_.wait(lock, ready);
    else if (!evCv_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) return E_ABORT;
    *code = events_.front().code;
    *p1 = events_.front().p1;
    *p2 = events_.front().p2;
    events_.pop_front();
    return S_OK;
  }
  HRESULT WaitForCompletion(LONG msTimeout, LONG* code) override {
    if (!code) return E_POINTER;
    *code = 0;
    std::unique_lock<std::mutex> lock(evM_);
    // Other events do not end the wait. They stay queued, in order, for GetEvent.
    auto done = [&] {
      for (auto& e : events_)
        if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT) return true;
      return false;
    };
    if (msTimeout < 0) evCv_.wait(lock, done);
    else if (!evCv_.wait_for(lock, std::chrono::milliseconds(msTimeout), done)) return E_ABORT;
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (it->code == EC_COMPLETE || it->code == EC_ERRORABORT || it->code == EC_USERABORT) {
        *code = it->code;
        // The event is taken out, so a later wait needs a new one. Leaving the loop at once
        // matters, as erase makes the iterator invalid.
        events_.erase(it);
        break;
      }
    }
    return S_OK;
  }
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR inst) override {
    // The three values change together under evM_, so Queue cannot pair a new window with an old
    // message.
    std::lock_guard<std::mutex> lock(evM_);
    notifyWnd_ = hwnd;
    notifyMsg_ = msg;
    notifyInst_ = inst;
    return S_OK;
  }
  HRESULT SetNotifyFlags(LONG flags) override {
    if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(evM_);
    notifyFlags_ = flags;
    // Switching notification off also discards what is waiting, and Queue then drops new events
    // until the flag is cleared.
    if (flags) events_.clear();
    return S_OK;
  }
  HRESULT GetNotifyFlags(LONG* flags) override {
    if (!flags) return E_POINTER;
    std::lock_guard<std::mutex> lock(evM_);
    *flags = notifyFlags_;
    return S_OK;
  }

  // ---- IBasicAudio ----
  HRESULT put_Volume(LONG v) override {
    // Volume is in hundredths of a decibel: 0 is full volume and -10000 is silence.
    if (v < -10000 || v > 0) return E_INVALIDARG;
    auto audio = Faces<IBasicAudio>(IID_IBasicAudio);
    if (audio.empty()) return E_NOTIMPL;
    HRESULT result = S_OK;
    // The volume goes to each filter with audio control, even after one fails; the last failure is
    // returned. Reading the volume, and both balance calls, use the first such filter.
    for (auto& a : audio) {
      HRESULT hr = a->put_Volume(v);
      if (FAILED(hr)) result = hr;
    }
    return result;
  }
  HRESULT get_Volume(LONG* v) override {
    if (!v) return E_POINTER;
    auto audio = Faces<IBasicAudio>(IID_IBasicAudio);
    return audio.empty() ? E_NOTIMPL : audio.front()->get_Volume(v);
  }
  HRESULT put_Balance(LONG b) override {
    auto audio = Faces<IBasicAudio>(IID_IBasicAudio);
    return audio.empty() ? E_NOTIMPL : audio.front()->put_Balance(b);
  }
  HRESULT get_Balance(LONG* b) override {
    auto audio = Faces<IBasicAudio>(IID_IBasicAudio);
    return audio.empty() ? E_NOTIMPL : audio.front()->get_Balance(b);
  }

  // ---- IVideoWindow: passed to the windowed video renderer ----
  template <class Fn>
  HRESULT OnWindow(Fn fn) {
    // The first filter that offers IVideoWindow receives the call. Faces gives m_ back before fn
    // runs, while w keeps a reference to the window's filter until fn returns.
    auto w = Faces<IVideoWindow>(IID_IVideoWindow);
    return w.empty() ? E_NOINTERFACE : fn(w.front().Get());
  }
  HRESULT put_Visible(LONG v) override { return OnWindow([&](IVideoWindow* w) { return w->put_Visible(v); }); }
  HRESULT get_Visible(LONG* v) override { return OnWindow([&](IVideoWindow* w) { return w->get_Visible(v); }); }
  HRESULT put_Owner(OAHWND o) override { return OnWindow([&](IVideoWindow* w) { return w->put_Owner(o); }); }
  HRESULT get_Owner(OAHWND* o) override { return OnWindow([&](IVideoWindow* w) { return w->get_Owner(o); }); }
  HRESULT put_Left(LONG v) override { return OnWindow([&](IVideoWindow* w) { return w->put_Left(v); }); }
  HRESULT put_Top(LONG v) override { return OnWindow([&](IVideoWindow* w) { return w->put_Top(v); }); }
  HRESULT put_Width(LONG v) override { return OnWindow([&](IVideoWindow* w) { return w->put_Width(v); }); }
  HRESULT put_Height(LONG v) override { return OnWindow([&](IVideoWindow* w) { return w->put_Height(v); }); }
  HRESULT put_WindowStyle(LONG s) override {
    return OnWindow([&](IVideoWindow* w) { return w->put_WindowStyle(s); });
  }
  HRESULT put_MessageDrain(OAHWND d) override {
    return OnWindow([&](IVideoWindow* w) { return w->put_MessageDrain(d); });
  }

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    // The name as AddFilter settled it, including any number it appended.
    std::wstring name;
  };
  struct QueuedEvent {
    LONG code;
    LONG_PTR p1, p2;
  };

  // The pointer is borrowed from the entry; a caller that hands it out must add a reference, as
  // FindFilterByName does.
  IBaseFilter* FindLocked(const std::wstring& name) {
    for (auto& e : filters_)
      if (e.name == name) return e.filter.Get();
    return nullptr;
  }

  HRESULT RemoveLocked(IBaseFilter* filter) {
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.Get() == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // Holds the filter through the steps below, since erasing the entry may drop the last other
    // reference.
    ComPtr<IBaseFilter> keep = it->filter;
    if (state_ != State_Stopped) keep->Stop();
    for (auto& p : PinsOf(keep.Get())) {
      ComPtr<IPin> peer;
      if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
        // Both ends are disconnected, as each pin keeps its own record of the connection.
        peer->Disconnect();
        p->Disconnect();
      }
    }
    // The filter may live on in the caller's hands, so it must let go of the clock and forget the
    // graph, whose pointer CBaseFilter keeps without a reference.
    keep->SetSyncSource(nullptr);
    keep->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    // A graph emptied of its filters (after the renderer check's probe ran
    // in it) starts what is built in it next at its beginning.
    if (filters_.empty()) startPos_ = 0;
    return S_OK;
  }

  template <class I>
  std::vector<ComPtr<I>> Faces(REFIID iid) {
    std::vector<ComPtr<I>> v;
    // The lock covers the collecting alone. The returned references keep the filters alive
    // afterwards, and the list follows the order of adding.
    std::lock_guard<std::recursive_mutex> lock(m_);
    for (auto& e : filters_)
      if (auto p = QueryAs<I>(e.filter.Get(), iid)) v.push_back(p);
    return v;
  }

  std::vector<ComPtr<IMediaSeeking>> SeekersLocked() { return Faces<IMediaSeeking>(IID_IMediaSeeking); }

  HRESULT DurationLocked(LONGLONG* d) {
    bool any = false;
    LONGLONG best = 0;
    // The longest answer wins: streams of 580,000,000 and 600,000,000 give 600,000,000, or 60 s.
    // Filters that fail are skipped, and if none answers the error tells GetCurrentPosition not to
    // cap.
    for (auto& s : SeekersLocked()) {
      LONGLONG x = 0;
      if (SUCCEEDED(s->GetDuration(&x))) {
        any = true;
        best = std::max(best, x);
      }
    }
    if (!any) return E_NOTIMPL;
    *d = best;
    return S_OK;
  }

  // Stream time is zero when stopped, frozen when paused, and follows the clock when running.
  REFERENCE_TIME StreamTimeLocked() {
    if (state_ == State_Stopped) return 0;
    if (state_ == State_Paused) return pausedStreamTime_;
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    return now - tStart_;
  }

  // Renderers first, then the filters feeding them, sources last.
  std::vector<ComPtr<IBaseFilter>> OrderedLocked() {
    // Depth is the longest path to an end of the graph. In source, decoder, renderer the values
    // are 2, 1 and 0, so the renderer changes state before data is sent to it.
    std::map<IBaseFilter*, int> depth;
    std::function<int(IBaseFilter*, int)> down = [&](IBaseFilter* f, int guard) -> int {
      // A filter's depth is stored after its outputs are followed, so a loop of connections would
      // not be caught by the map; this limit ends it.
      if (guard > 32) return 0;
      auto it = depth.find(f);
      if (it != depth.end()) return it->second;
      int d = 0;
      for (auto& p : PinsOf(f)) {
        if (DirOf(p.Get()) != PINDIR_OUTPUT) continue;
        ComPtr<IPin> peer;
        if (FAILED(p->ConnectedTo(&peer)) || !peer) continue;
        auto next = FilterOfPin(peer.Get());
        if (next) d = std::max(d, 1 + down(next.Get(), guard + 1));
      }
      depth[f] = d;
      return d;
    };
    std::vector<ComPtr<IBaseFilter>> v;
    for (auto& e : filters_) {
      down(e.filter.Get(), 0);
      v.push_back(e.filter);
    }
    // A stable sort keeps filters of equal depth in the order they were added.
    std::stable_sort(v.begin(), v.end(),
                     [&](const ComPtr<IBaseFilter>& a, const ComPtr<IBaseFilter>& b) {
                       return depth[a.Get()] < depth[b.Get()];
                     });
    return v;
  }

  void ChooseClockLocked() {
    // The choice is made anew, since filters may have come or gone. The first filter offering a
    // clock wins, which lets an audio renderer lead, and the fallback leaves clock_ non-null. The
    // filters then all receive the same clock.
    clock_.Reset();
    for (auto& e : filters_) {
      if (auto c = QueryAs<IReferenceClock>(e.filter.Get(), IID_IReferenceClock)) {
        clock_ = c;
        break;
      }
    }
    if (!clock_) clock_ = systemClock_;
    for (auto& e : filters_) e.filter->SetSyncSource(clock_.Get());
  }

  void ResetCompletion(bool streaming) {
    int n = 0;
    if (streaming) {
      for (auto& e : filters_) {
        // A renderer counts once however many of its inputs are connected. One with no connected
        // input is left out, because it gets no stream whose end it could report and would hold
        // back EC_COMPLETE.
        if (!IsRenderer(e.filter.Get())) continue;
        for (auto& p : PinsOf(e.filter.Get()))
          if (DirOf(p.Get()) == PINDIR_INPUT && IsConnected(p.Get())) {
            ++n;
            break;
          }
      }
    }
    // The filters are queried before evM_ is taken, so that lock is held just for the three
    // assignments.
    std::lock_guard<std::mutex> lock(evM_);
    renderers_ = n;
    completed_ = 0;
    completeSent_ = false;
  }

  HRESULT PauseLocked() {
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Stopped) {
      // This preparation precedes the first Pause call on a filter: the counters must be ready
      // before a renderer can report, and a reset after that could wipe out an early end of
      // stream.
      ChooseClockLocked();
      ResetCompletion(true);
      pausedStreamTime_ = 0;
      // Sources start from the graph's position.
      for (auto& s : SeekersLocked()) {
        // A copy is passed so that a filter writing through the pointer cannot change startPos_.
        LONGLONG pos = startPos_;
        s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      }
    } else {
      // Must be read while state_ still says running; Run later subtracts the value to continue
      // from the same point.
      pausedStreamTime_ = StreamTimeLocked();
    }
    HRESULT result = S_OK;
    for (auto& f : OrderedLocked()) {
      HRESULT hr = f->Pause();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // Set even after a failure, because StopLocked returns at once in the stopped state and would
    // leave the filters that did pause as they are.
    state_ = State_Paused;
    if (FAILED(result)) StopLocked();
    return result;
  }

  HRESULT StopLocked() {
    if (state_ == State_Stopped) return S_OK;
    LONGLONG pos = 0;
    // Taken before the state changes, since stream time reads as 0 once stopped. Stopping at 2.5 s
    // stores 25,000,000 in startPos_, and the next start resumes there and not at the beginning.
    GetCurrentPosition(&pos);
    HRESULT result = S_OK;
    for (auto& f : OrderedLocked()) {
      HRESULT hr = f->Stop();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    state_ = State_Stopped;
    startPos_ = pos;
    pausedStreamTime_ = 0;
    return result;
  }

  // Judges a filter by its registration, without creating it. One match between an offered type
  // and an input pin's type is enough, and GUID_NULL in the registration matches anything. A pin
  // that offers no types matches no filter.
  bool AcceptsAnyTypeOf(const RegFilter& rf, IPin* out) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    if (SUCCEEDED(out->EnumMediaTypes(&e)) && e) {
      AM_MEDIA_TYPE* t = nullptr;
      ULONG n = 0;
      while (e->Next(1, &t, &n) == S_OK && n == 1) {
        // The entry is copied first, because the structure from Next belongs to the caller and is
        // freed on the next line.
        types.emplace_back(*t);
        DeleteMediaType(t);
      }
    }
    for (const RegPin& p : rf.pins) {
      if (p.output) continue;
      for (const RegPinType& rt : p.types)
        for (const CMediaType& mt : types)
          if ((rt.major == GUID_NULL || rt.major == mt.majortype) && (rt.minor == GUID_NULL || rt.minor == mt.subtype))
            return true;
    }
    return false;
  }

  // Connects `in` and renders what the filter behind it puts out.
  bool TryInput(IPin* out, IPin* in, int depth) {
    if (FAILED(out->Connect(in, nullptr))) return false;
    auto f = FilterOfPin(in);
    // A filter without free outputs, such as a renderer, leaves this true, and that is how a
    // branch ends successfully. A single output that cannot be rendered fails the whole attempt.
    bool ok = true;
    for (auto& p : PinsOf(f.Get())) {
      if (DirOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
      if (!RenderPinLocked(p.Get(), depth + 1)) ok = false;
    }
    if (!ok) {
      // Both ends are released so that the caller can try the same output on another input.
      in->Disconnect();
      out->Disconnect();
    }
    return ok;
  }

  bool RenderPinLocked(IPin* out, int depth) {
    if (depth > kMaxRenderDepth) return false;
    auto self = FilterOfPin(out);
    // Filters already in the graph, in the order they were added.
    std::vector<ComPtr<IBaseFilter>> present;
    // A copy is needed because the calls below add and remove filters, which would invalidate
    // iterators into filters_. The pin's own filter is left out so that it is not connected to
    // itself.
    for (auto& e : filters_)
      if (e.filter.Get() != self.Get()) present.push_back(e.filter);
    for (auto& f : present) {
      for (auto& in : PinsOf(f.Get())) {
        if (DirOf(in.Get()) != PINDIR_INPUT || IsConnected(in.Get())) continue;
        if (TryInput(out, in.Get(), depth)) return true;
      }
    }
    // Then registered filters by merit.
    for (const RegFilter& rf : ComRegistry::FiltersByMerit()) {
      // As in Connect, merit and registered types are checked before the filter is created.
      if (rf.merit <= MERIT_DO_NOT_USE || !AcceptsAnyTypeOf(rf, out)) continue;
      ComPtr<IBaseFilter> f;
      if (FAILED(CoCreateInstance(rf.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&f))))
        continue;
      // The filter joins the graph before it is connected. TryInput then renders its outputs one
      // level deeper, where this same search runs for each of them.
      if (FAILED(AddFilter(f.Get(), rf.name.c_str()))) continue;
      for (auto& in : PinsOf(f.Get())) {
        if (DirOf(in.Get()) != PINDIR_INPUT || IsConnected(in.Get())) continue;
        if (TryInput(out, in.Get(), depth)) return true;
      }
      // None of its inputs led to a complete branch, so it leaves the graph before the next
      // candidate is tried.
      RemoveLocked(f.Get());
    }
    return false;
  }

  HRESULT AddSourceLocked(const wchar_t* file, const wchar_t* name, ComPtr<IBaseFilter>& out) {
    // A file source already in the graph with nothing loaded yet comes first.
    for (auto& e : filters_) {
      auto fs = QueryAs<IFileSourceFilter>(e.filter.Get(), IID_IFileSourceFilter);
      if (!fs) continue;
      wchar_t* cur = nullptr;
      HRESULT hr = fs->GetCurFile(&cur, nullptr);
      // The string was allocated for the caller and is freed here. Afterwards cur serves just as a
      // sign that a file is loaded and is not read.
      if (cur) CoTaskMemFree(cur);
      if (SUCCEEDED(hr) && cur) continue;
      hr = fs->Load(file, nullptr);
      // When a source placed in the graph beforehand cannot load the file, its error is final and
      // no registered source is tried.
      if (FAILED(hr)) return hr;
      out = e.filter;
      return S_OK;
    }
    // Returned when no candidate gets as far as Load; otherwise the error of the last failed Load
    // replaces it.
    HRESULT last = VFW_E_UNSUPPORTED_STREAM;
    for (const RegFilter& rf : ComRegistry::FiltersByMerit()) {
      if (rf.merit <= MERIT_DO_NOT_USE) continue;
      bool hasInput = false;
      // A source is recognised by having no input pin in its registration.
      for (auto& p : rf.pins) hasInput |= !p.output;
      if (hasInput) continue;
      ComPtr<IBaseFilter> f;
      if (FAILED(CoCreateInstance(rf.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&f))))
        continue;
      auto fs = QueryAs<IFileSourceFilter>(f.Get(), IID_IFileSourceFilter);
      if (!fs) continue;
      // Without a name from the caller, the file path becomes the filter's name.
      HRESULT hr = AddFilter(f.Get(), name ? name : file);
      if (FAILED(hr)) continue;
      hr = fs->Load(file, nullptr);
      if (SUCCEEDED(hr)) {
        out = f;
        return S_OK;
      }
      last = hr;
      RemoveLocked(f.Get());
    }
    return last;
  }

  void Queue(LONG code, LONG_PTR p1, LONG_PTR p2) {
    OAHWND wnd = 0;
    LONG msg = 0;
    LONG_PTR inst = 0;
    {
      // The event is stored and the window details are copied under the lock; waking the waiters
      // and posting the message happen after it is released.
      std::lock_guard<std::mutex> lock(evM_);
      if (notifyFlags_ & AM_MEDIAEVENT_NONOTIFY) return;
      events_.push_back({code, p1, p2});
      wnd = notifyWnd_;
      msg = notifyMsg_;
      inst = notifyInst_;
    }
    // Wakes all waiters, as GetEvent and WaitForCompletion wait on the same condition for
    // different events.
    evCv_.notify_all();
    if (wnd) PostMessage(reinterpret_cast<HWND>(wnd), static_cast<UINT>(msg), static_cast<WPARAM>(inst), 0);
  }

  // Where both locks are held, m_ is taken first, as when PauseLocked calls ResetCompletion.
  // Taking m_ while holding evM_ would risk a deadlock.
  std::recursive_mutex m_;
  std::vector<Entry> filters_;
  // Atomic because GetState reads it without m_.
  std::atomic<FILTER_STATE> state_{State_Stopped};
  // The clock time at which stream time is zero, meaningful while running.
  REFERENCE_TIME tStart_ = 0;
  // The stream time held during a pause, set back to 0 by a stop or a seek.
  REFERENCE_TIME pausedStreamTime_ = 0;
  // The media position that belongs to stream time zero, in 100 ns units.
  LONGLONG startPos_ = 0;
  ComPtr<IReferenceClock> clock_;
  ComPtr<IReferenceClock> systemClock_;

  std::mutex evM_;
  std::condition_variable evCv_;
  std::deque<QueuedEvent> events_;
  OAHWND notifyWnd_ = 0;
  LONG notifyMsg_ = 0;
  LONG_PTR notifyInst_ = 0;
  LONG notifyFlags_ = 0;
  // The number of end-of-stream reports to wait for before EC_COMPLETE is queued.
  int renderers_ = 0;
  int completed_ = 0;
  bool completeSent_ = false;
};

}  // namespace

REFERENCE_TIME SystemClockNow() {
  using namespace std::chrono;
  // Converts to 100 ns units, dropping the remainder: 1,234,567,890 ns becomes 12,345,678. The
  // steady clock does not jump when the system time is changed.
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // COM allows an aggregating owner to ask for IUnknown alone at creation, since it needs the
  // inner object's own IUnknown.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* g = new FilterGraph(outer);
  // This reference keeps the object alive during the query. If the query fails, the release below
  // destroys the graph; if it succeeds, the caller's reference remains. The non-delegating calls
  // count on the graph itself and not on an outer object.
  g->NonDelegatingAddRef();
  HRESULT hr = g->NonDelegatingQueryInterface(riid, ppv);
  g->NonDelegatingRelease();
  return hr;
}
