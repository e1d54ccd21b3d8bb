/*
 * Routes the player's calls to a live graph or a file graph, picked by m_nSourceType, while
 * m_nRunState tells playing, paused, stopped and recording apart. Stream records enter through
 * WriteRing, possibly on other threads, so work that empties the rings or deletes the live graph
 * runs between HoldOffWriters and ReleaseWriters. Window, ratio, volume and resolution are stored
 * here and applied again when a graph is built. Playing a file leaves the live graph in place,
 * stopped or paused, until CreateNetSource resumes or replaces it.
 */
#include "player/TZ_AV_Manager.h"

#include <chrono>
#include <thread>

#include "TZ_AV_FileCheck.h"
#include "TZ_AV_FileGraph.h"
#include "TZ_AV_Log.h"
#include "TZ_AV_NetGraph.h"
#include "TZ_AV_Recorder.h"
#include "TZ_AV_SourceFilter.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/ui/power.h"

namespace {
void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

// What the live graph reads of the manager.
class TZ_AV_ManagerOwnerLink final : public TZ_AV_NetGraphOwner {
 public:
  // Keeps a plain pointer to the manager that owns this link, so the live graph using the link has
  // to be gone before the manager's members are.
  explicit TZ_AV_ManagerOwnerLink(TZ_AV_Manager* m) : m_(m) {}
  int OwnerRunState() const override { return m_->m_nRunState.load(); }
  void OwnerSetRunState(int state) override { m_->m_nRunState = state; }
  int OwnerSourceType() const override { return m_->m_nSourceType.load(); }
  void OwnerCallback(int msg, int wParam, char* data, int len) override { m_->HandleMsg(msg, wParam, data, len); }

 private:
  TZ_AV_Manager* m_;
};

// The screen saver stays off for the manager's lifetime; the destructor turns it on again.
TZ_AV_Manager::TZ_AV_Manager() : m_pLink(new TZ_AV_ManagerOwnerLink(this)) {
  m_nOSType = GetOSType();
  CurrentPower().SetScreenSaverActive(false);
}

TZ_AV_Manager::~TZ_AV_Manager() {
  CurrentPower().SetScreenSaverActive(true);
  Release(1);
  // Whatever Release kept (a recording that would not stop) goes now.
  HoldOffWriters();
  // Both graphs go here explicitly, while m_pLink, which the live graph calls back through, still
  // exists.
  m_pFileGraph.reset();
  m_pNetGraph.reset();
}

// A null callback is refused with 0 and leaves the earlier one in place.
int TZ_AV_Manager::CallBackFunc(AV_CallBackFunc cb) {
  if (!cb) return 0;
  std::lock_guard<std::mutex> lock(m_cbLock);
  m_pCallBack = cb;
  return 1;
}

// The pointer is copied under the lock and called outside it, so a handler may register another
// callback without a deadlock. A call already under way can still reach the old handler after a
// change.
void TZ_AV_Manager::HandleMsg(int msg, int wParam, char* data, int len) {
  AV_CallBackFunc cb;
  {
    std::lock_guard<std::mutex> lock(m_cbLock);
    cb = m_pCallBack;
  }
  if (cb) cb(msg, wParam, data, len);
}

AV_SourceType TZ_AV_Manager::GetAVSourceType() { return static_cast<AV_SourceType>(m_nSourceType.load()); }

// No Windows version to read here: the platform counts as "other", which the
// graphs treat as XP (the renderer check starts with VMR7).
AV_OSType TZ_AV_Manager::GetOSType() {
  m_nOSType = AV_OS_OTHER;
  return AV_OS_OTHER;
}

// Makes WriteRing drop new records, then waits until no writer is inside. The wait ends after 9999
// sleeps of 1 ms, about ten seconds at least, even if a writer remains. The requests stay set
// until ReleaseWriters.
void TZ_AV_Manager::HoldOffWriters() {
  m_bAudioDropAck = 0;
  m_bVideoDropAck = 0;
  m_bAudioDrop = 1;
  m_bVideoDrop = 1;
  // A writer that entered before the requests were set finishes its record
  // (its ring wait ends on the request); later writers drop and leave.
  for (int i = 0; i < 9999 && m_nWritersInside.load() != 0; ++i) SleepMs(1);
}

void TZ_AV_Manager::ReleaseWriters() {
  m_bAudioDrop = 0;
  m_bVideoDrop = 0;
  m_bAudioDropAck = 0;
  m_bVideoDropAck = 0;
}

// Leaves the drop requests set, so the caller has to follow with ReleaseWriters, directly or
// through CreateNetSource.
void TZ_AV_Manager::DeleteNetGraph() {
  HoldOffWriters();
  m_pNetGraph.reset();
}

// Ends a recording before anything is deleted, then removes the file graph and also a live graph
// kept behind it. With no source it returns at once and touches nothing.
long TZ_AV_Manager::Release(int) {
  if (m_nSourceType.load() == AV_SOURCE_NONE) return 0;
  if (m_nRunState.load() == AV_STATE_RECORD) {
    if (!m_pNetGraph) return E_FAIL;
    m_pNetGraph->StopRecord();
    m_nRunState = AV_STATE_PLAY;
  }
  const int source = m_nSourceType.load();
  // Cleared before the graphs are deleted, so calls that test the source type turn away early.
  m_nSourceType = AV_SOURCE_NONE;
  if (source == AV_SOURCE_FILE) m_pFileGraph.reset();
  DeleteNetGraph();
  ReleaseWriters();
  return 0;
}

// m_nTimeShift is 0 for plain live view, 1 for time shift and 2 for a network file. The stream
// type wins over the switch: on = 0 with AV_STREAM_NETFILE still gives 2.
long TZ_AV_Manager::SetTimeShiftState(int on, AV_StreamType type) {
  m_nTimeShift = on ? 1 : 0;
  if (type == AV_STREAM_NETFILE) m_nTimeShift = 2;
  TraceLine("TZ_AV_Manager::SetTimeShiftState = %d", m_nTimeShift);
  return 0;
}

long TZ_AV_Manager::GetAVState(AV_RunState& out) {
  if (m_nSourceType.load() == AV_SOURCE_NONE) return E_FAIL;
  out = static_cast<AV_RunState>(m_nRunState.load());
  return 0;
}

// Records the state and nothing else; no graph is started or stopped by it.
void TZ_AV_Manager::SetAVState(AV_RunState& in) { m_nRunState = in; }

// Applies the stored ratio and window to the current graph, as needed after a build. For live view
// the picture is repainted as well, but the result is that of the placement.
long TZ_AV_Manager::PlaceCurrent() {
  if (IsLive()) {
    HRESULT hr = m_pNetGraph->PlaceVideo(m_nRatioMode, m_hVideoWnd);
    if (!m_pNetGraph->GraphBuilder()) return E_FAIL;
    m_pNetGraph->RePaint(m_hVideoWnd);
    return hr;
  }
  if (m_nSourceType.load() == AV_SOURCE_FILE && m_pFileGraph) return m_pFileGraph->PlaceVideo(m_nRatioMode, m_hVideoWnd);
  return E_FAIL;
}

long TZ_AV_Manager::ReSizeWindow(int ratioMode) {
  TraceLine("TZ_AV_Manager::ReSizeWindow = %d", ratioMode);
  if (!m_hVideoWnd || m_nSourceType.load() == AV_SOURCE_NONE) return E_FAIL;
  // Stored as well as applied, so that PlaceCurrent uses the same ratio after a later rebuild.
  m_nRatioMode = ratioMode;
  if (IsLive()) {
    if (!m_pNetGraph->GraphBuilder()) return E_FAIL;
    m_pNetGraph->PlaceVideo(ratioMode, m_hVideoWnd);
    return m_pNetGraph->RePaint(m_hVideoWnd);
  }
  if (m_nSourceType.load() == AV_SOURCE_FILE && m_pFileGraph) return m_pFileGraph->PlaceVideo(ratioMode, m_hVideoWnd);
  return E_FAIL;
}

long TZ_AV_Manager::RePaintVideo(HWND window) {
  if (!m_hVideoWnd) return E_FAIL;
  if (IsLive()) return m_pNetGraph->RePaint(window);
  if (m_nSourceType.load() == AV_SOURCE_FILE && m_pFileGraph) return m_pFileGraph->RePaint(window);
  return E_FAIL;
}

long TZ_AV_Manager::GetVideoRect(RECT& out) {
  if (!m_hVideoWnd || m_nSourceType.load() == AV_SOURCE_NONE) return E_FAIL;
  if (IsLive()) out = m_pNetGraph->VideoRect();
  else if (m_pFileGraph) out = m_pFileGraph->VideoRect();
  else return E_FAIL;
  return 0;
}

// Stores the handles for the next build; a graph that already exists is moved with
// ChangeVideoWindow.
long TZ_AV_Manager::SetPlayWnd(HWND const& video, HWND const& notify) {
  m_hVideoWnd = video;
  m_hNotifyWnd = notify;
  return 0;
}

long TZ_AV_Manager::ChangeVideoWindow(int ratioMode, HWND const& video) {
  TraceLine("------TZ_AV_Manager::ChangeVideoWindow inVideoRation = %ld", static_cast<long>(ratioMode));
  if (m_nRunState.load() == AV_STATE_NONE) return E_FAIL;
  m_hVideoWnd = video;
  if (IsLive()) {
    // The graph is given the new window before the picture is placed, because the placement is
    // made for that window.
    m_pNetGraph->SetVideoWnd(video);
    m_pNetGraph->SetVideoWindow(video);
    if (!m_pNetGraph->GraphBuilder()) return E_FAIL;
    m_pNetGraph->PlaceVideo(ratioMode, video);
    return m_pNetGraph->RePaint(video);
  }
  if (m_nSourceType.load() == AV_SOURCE_FILE && m_pFileGraph) {
    m_pFileGraph->SetVideoWindow(video);
    return m_pFileGraph->PlaceVideo(ratioMode, video);
  }
  return E_FAIL;
}

// Starts live view in one of three ways: resuming time shift, restarting a kept graph, or building
// a new one. Which applies depends on whether a live graph exists, on m_nTimeShift and on the
// source type on entry.
long TZ_AV_Manager::CreateNetSource() {
  RestartPictureWatch();
  long result = 0;
  if (m_nSourceType.load() == AV_SOURCE_FILE) {
    SleepMs(100);
    m_pFileGraph.reset();
  }
  if (m_pNetGraph) {
    const int source = m_nSourceType.load();
    // After a file the source type is still AV_SOURCE_FILE here. With m_nTimeShift 1 the paused
    // graph resumes; with 0 neither test holds, and the kept graph is replaced below.
    if (m_nTimeShift == 1 || source == AV_SOURCE_NONE) {
      if (m_nTimeShift == 1) {
        result = m_pNetGraph->TimeShiftPlay();
      } else {
        TraceLine("TZ_AV_Manager::CreateNetSource restarts the kept live graph");
        // Old records and running times are cleared before the decode threads start, so the
        // restarted picture does not begin with data from before the break.
        HoldOffWriters();
        m_pNetGraph->ClearVideoRings();
        m_pNetGraph->ClearAudioRings();
        if (m_pNetGraph->SourceFilter()) m_pNetGraph->SourceFilter()->ResetRunningTimes();
        m_pNetGraph->StartH264Thread();
        // Without a connected sound path there is no sound thread to start, and that counts as
        // success.
        result = m_pNetGraph->AudioConnected() ? m_pNetGraph->StartAACThread() : S_OK;
      }
      m_nSourceType = AV_SOURCE_NET;
      if (result >= 0) {
        m_nRunState = AV_STATE_PLAY;
        PlaceCurrent();
        ApplyVolume(0);
      }
      ReleaseWriters();
      return result;
    }
    HoldOffWriters();
    // The source type is cleared ahead of the deletion, and the new graph below starts as plain
    // live view because m_nTimeShift returns to 0.
    m_nSourceType = AV_SOURCE_NONE;
    m_pNetGraph.reset();
    m_nTimeShift = 0;
  }
  if (!m_pNetGraph) {
    HoldOffWriters();
    // Held locally until it is built, so a failed build deletes it and m_pNetGraph stays null. The
    // settings go in before BuildGraph, which has to find them in place.
    auto g = std::make_unique<TZ_AV_NetGraph>(m_pLink.get());
    if (g->CreateInputRings() != 0) return AV_E_NOGRAPH;
    g->SetResolution(m_nResolution, m_nStandard);
    g->SetTimeShiftState(m_nTimeShift);
    g->SetNetFileDuration(m_nNetFileDuration);
    g->SetOSType(m_nOSType);
    result = g->BuildGraph(m_hNotifyWnd, m_hVideoWnd, m_nRenderMode);
    if (FAILED(result)) return result;  // the graph goes; the drop requests stay until the next call
    // Published while writers are still held off, since WriteRing reads this pointer without a
    // lock.
    m_pNetGraph = std::move(g);
    m_nSourceType = AV_SOURCE_NET;
    PlaceCurrent();
    ApplyVolume(0);
    m_bFirstBuild = 0;
  }
  ReleaseWriters();
  return result;
}

long TZ_AV_Manager::SetResolution(Resolution_ratio cls, int standard) {
  m_nResolution = cls;
  m_nStandard = standard;
  return 0;
}

// Reconnects the filters when the renderer has stalled, and otherwise rebuilds the whole graph. It
// is refused during a recording, which the rebuild would break into.
long TZ_AV_Manager::ReBuildNetGraph() {
  RestartPictureWatch();
  if (!m_pNetGraph) return E_FAIL;
  TraceLine("**************TZ_AV_Manager::ReBuildNetGraph*************");
  if (m_nRunState.load() == AV_STATE_RECORD) return E_FAIL;
  long hr;
  // The rebuild empties the input rings: hold the writers off meanwhile.
  HoldOffWriters();
  if (m_pNetGraph->RendererStalled()) {
    hr = m_pNetGraph->ReConnectFilters();
  } else {
    m_nRunState = AV_STATE_STOP;
    // A size the decoder found in the stream wins over the stored class;
    // applying the class again would only find the same difference.
    if (!m_pNetGraph->TakeSizeFromStream()) m_pNetGraph->SetResolution(m_nResolution, m_nStandard);
    hr = m_pNetGraph->RebuildGraph(m_nTimeShift);
  }
  ReleaseWriters();
  if (hr < 0) {
    TZ_AV_Log("TZ_AV_Manager::ReBuildNetGraph() Failed\n");
  } else {
    // A rebuilt graph does not know the stored volume and placement, so both are applied again.
    ApplyVolume(0);
    PlaceCurrent();
    TZ_AV_Log("TZ_AV_Manager::ReBuildNetGraph() Succeeded\n");
  }
  return hr;
}

long TZ_AV_Manager::FileCheck(const wchar_t* path, AV_FileCheck& out) { return CheckLocalFile(path, out); }

// Switches to a file in a fixed order: judge it, quiet the live graph, drop the previous file,
// then build and run. Up to the judgement nothing that plays has been touched.
long TZ_AV_Manager::CreateFileSource(wchar_t* path) {
  {
    // A file whose pictures cannot be shown would play black: refused while
    // live view (or the file before) still plays.
    AV_FileCheck check;
    // Only a completed check with a refusal stops here. If the check itself fails, Build still
    // gets its try and reports the failure.
    if (CheckLocalFile(path, check) == S_OK && check.verdict == AV_FILE_REFUSED) {
      TraceLine("File refused before play: stop %d, %dx%d", check.stop, check.width, check.height);
      return AV_E_FILEGRAPH;
    }
  }
  const int before = m_nSourceType.load();
  if (before == AV_SOURCE_NET && m_pNetGraph) {
    if (m_nTimeShift == 1) {
      // Time shift is paused and plain live view stopped, but neither graph is deleted, so
      // CreateNetSource can resume the time shift later.
      m_pNetGraph->TimeShiftPasue();
    } else {
      m_pNetGraph->Stop();
      m_pNetGraph->StopDecodeThreads();
    }
  }
  m_pFileGraph.reset();
  auto g = std::make_unique<TZ_AV_FileGraph>(path);
  g->SetOSType(m_nOSType);
  // Live frames written from now on are dropped: a file is the source.
  m_nSourceType = AV_SOURCE_FILE;
  const HRESULT hr = g->Build(m_hVideoWnd, m_hNotifyWnd, m_bAutoCheck, m_nRenderMode);
  if (FAILED(hr)) {
    m_nRunState = AV_STATE_STOP;
    // Coming from live view the type stays AV_SOURCE_FILE without a file graph: WriteRing goes on
    // dropping records as accepted, and file calls fail on the null pointer.
    m_nSourceType = before == AV_SOURCE_NET ? AV_SOURCE_FILE : AV_SOURCE_NONE;
    return AV_E_FILEGRAPH;
  }
  // Kept only once built, so the other methods never see a half-built graph.
  m_pFileGraph = std::move(g);
  m_strFilePath = path ? path : L"";
  const HRESULT run = m_pFileGraph->Run();
  m_nRunState = AV_STATE_PLAY;
  PlaceCurrent();
  ApplyVolume(0);
  m_bFirstBuild = 0;
  return run;
}

long TZ_AV_Manager::SetOverlaySurfaceColorControls(long const&, long const&, long const&, long const&) { return E_FAIL; }

long TZ_AV_Manager::AVRecord(int on, wchar_t* path, int split, unsigned minutes) {
  if (!IsLive()) return E_FAIL;
  if (on == 1 && m_nRunState.load() != AV_STATE_RECORD) {
    // Set ahead of StartRecord, so the graph already reads the recording state through its owner
    // link during the call; the old state is kept for a failed start.
    const int before = m_nRunState.exchange(AV_STATE_RECORD);
    const long hr = m_pNetGraph->StartRecord(path, split, minutes);
    // A recording that did not start leaves the player as it was: the next
    // start is tried anew instead of being refused as a second recording.
    if (hr < 0) m_nRunState = before;
    return hr;
  }
  if (on == 0 && m_nRunState.load() == AV_STATE_RECORD) {
    // If the stop fails the state remains AV_STATE_RECORD, so stopping can be tried again.
    if (m_pNetGraph->StopRecord() == 0) m_nRunState = AV_STATE_PLAY;
    return 0;
  }
  return E_FAIL;
}

// Maps the stored volume to the renderer's hundredths of a decibel and applies it to the graph of
// the current source.
long TZ_AV_Manager::ApplyVolume(int mute) {
  const int source = m_nSourceType.load();
  TZ_AV_DXGraph* g = source == AV_SOURCE_FILE ? static_cast<TZ_AV_DXGraph*>(m_pFileGraph.get())
                     : source == AV_SOURCE_NET ? static_cast<TZ_AV_DXGraph*>(m_pNetGraph.get())
                                               : nullptr;
  if (!g || m_nVolume < 0 || m_nVolume > 1000) return E_FAIL;
  // 1000 gives 0, 500 gives -1500 (-15 dB) and 2 gives -2994. Volumes 0 and 1 make products of 0
  // and 3, below 5, and are muted outright.
  long hr = m_nVolume * 3 < 5 ? g->Mute() : g->SetVolume(m_nVolume * 3 - 3000);
  // Muting comes after the level, so it has the last word.
  if (mute) return g->Mute();
  return hr;
}

long TZ_AV_Manager::SetSound(long volume, int mute) {
  // Stored before the checks, so a volume set while nothing plays takes effect with the next
  // build.
  m_nVolume = volume;
  if (m_nSourceType.load() == AV_SOURCE_NONE || volume < 0 || volume > 1000) return E_FAIL;
  return ApplyVolume(mute);
}

long TZ_AV_Manager::AVSnap(wchar_t* path) {
  const int source = m_nSourceType.load();
  if (source == AV_SOURCE_NET) return m_pNetGraph ? m_pNetGraph->SnapShot(path) : E_FAIL;
  if (source == AV_SOURCE_FILE) return m_pFileGraph ? m_pFileGraph->SnapShot(path) : E_FAIL;
  return E_FAIL;
}

// Resumes from pause alone; a stopped file is refused here.
long TZ_AV_Manager::FilePlay() {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph || m_nRunState.load() != AV_STATE_PAUSE) return E_FAIL;
  HRESULT hr = m_pFileGraph->Run();
  if (SUCCEEDED(hr)) m_nRunState = AV_STATE_PLAY;
  return hr;
}

long TZ_AV_Manager::FilePause() {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph) return E_FAIL;
  const int s = m_nRunState.load();
  if (s == AV_STATE_STOP || s == AV_STATE_PAUSE) return E_FAIL;
  HRESULT hr = m_pFileGraph->Pause();
  if (SUCCEEDED(hr)) m_nRunState = AV_STATE_PAUSE;
  return hr;
}

long TZ_AV_Manager::FileStop() {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph) return E_FAIL;
  HRESULT hr = m_pFileGraph->Stop();
  if (SUCCEEDED(hr)) m_nRunState = AV_STATE_STOP;
  return hr;
}

long TZ_AV_Manager::FileGetCurrentPosition(double& seconds) {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph) return E_FAIL;
  return m_pFileGraph->GetCurrentPosition(seconds);
}

long TZ_AV_Manager::FileSetCurrentPosition(double seconds) {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph) return E_FAIL;
  return m_pFileGraph->SetCurrentPosition(seconds);
}

long TZ_AV_Manager::FileGetDuration(double& seconds) {
  if (m_nSourceType.load() != AV_SOURCE_FILE || !m_pFileGraph) return E_FAIL;
  return m_pFileGraph->GetDuration(seconds);
}

// Returns 1 when a record was stored or deliberately dropped, and 0 when it was refused. A full
// ring makes the caller wait in steps of 1 ms.
int TZ_AV_Manager::WriteRing(bool video, unsigned char* rec, unsigned len, unsigned* written) {
  if (!rec || len == 0) return 0;
  std::atomic<int>& drop = video ? m_bVideoDrop : m_bAudioDrop;
  std::atomic<int>& ack = video ? m_bVideoDropAck : m_bAudioDropAck;
  // Entering before looking at the request pairs with HoldOffWriters, which
  // sets the request before it waits for the count to fall to 0.
  m_nWritersInside.fetch_add(1);
  // Lowers the count on each way out; one return without it would leave HoldOffWriters waiting its
  // full time.
  struct Leave {
    std::atomic<int>& n;
    ~Leave() { n.fetch_sub(1); }
  } leave{m_nWritersInside};
  if (drop.load()) {
    ack = 1;
    return 1;
  }
  const int source = m_nSourceType.load();
  // While a file plays, live records are dropped but reported as accepted; with no source at all
  // they are refused.
  if (source != AV_SOURCE_NET) return source != AV_SOURCE_NONE ? 1 : 0;
  TZ_AV_NetGraph* g = m_pNetGraph.get();
  if (!g) return 0;
  TZ_AV_RingBuffer* ring = video ? g->VideoInputRing() : g->AudioInputRing();
  if (!ring) return 0;
  for (;;) {
    // Through the graph's writers, which wake the decode thread that waits.
    const int r = video ? g->WriteVideo(rec, len, written) : g->WriteAudio(rec, len);
    if (r == 0) {
      if (video) WatchPictures(*g);
      return 1;
    }
    if (r != RB_ERR_FULL || len >= ring->Size()) return 0;  // a record that can never fit
    // Checked on each round, because a ring whose reader has stopped would otherwise never let
    // this writer leave.
    if (drop.load()) {
      ack = 1;
      return 1;
    }
    SleepMs(1);
  }
}

// Reports when video records keep being stored but the count of played pictures stands still. It
// runs only after a stored video record, so a silent network raises no message.
void TZ_AV_Manager::WatchPictures(TZ_AV_NetGraph& g) {
  const DWORD now = GetTickCount();
  const unsigned pictures = g.FramesPlayed();
  // Paused, pictures stop on purpose; any picture restarts the wait.
  if (m_bWatchRestart.exchange(0) || pictures != m_nWatchPictures || m_nRunState.load() == AV_STATE_PAUSE) {
    m_nWatchPictures = pictures;
    m_dwWatchSince = now;
    return;
  }
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 is 512
  // ms.
  if (now - m_dwWatchSince < m_nNoPictureMs.load()) return;
  m_dwWatchSince = now;  // again after another no-data time
  TraceLine("video records arrive but no picture decodes");
  // The writer is still counted as inside during this callback, so a handler has to leave calls
  // that hold writers off to another thread; made here, they would wait for their own caller.
  HandleMsg(AV_MSG_NO_PICTURE, 0, nullptr, 0);
}

int TZ_AV_Manager::Video_Write_RingBuffer(unsigned char* rec, unsigned len, unsigned* written) {
  return WriteRing(true, rec, len, written);
}

int TZ_AV_Manager::Audio_Write_RingBuffer(unsigned char* rec, unsigned len) {
  return WriteRing(false, rec, len, nullptr);
}

// Gives 0 without a live graph, the same as for a full ring.
unsigned TZ_AV_Manager::RB_GetMaxVideoWritePercent() { return m_pNetGraph ? m_pNetGraph->GetVideoFreePercent() : 0; }
unsigned TZ_AV_Manager::RB_GetMaxAudioWriteSize() { return 0; }
long TZ_AV_Manager::ClearAudioBuffer() { return 0; }
long TZ_AV_Manager::ClearVideoBuffer() { return 0; }

// Handles the event message of the file graph; the message arguments are not used. For live view
// it merely tells whether a graph manager exists.
long TZ_AV_Manager::OnGraphNotify(unsigned, long) {
  const int source = m_nSourceType.load();
  if (source == AV_SOURCE_NET && m_pNetGraph) return m_pNetGraph->GraphBuilder() ? 0 : -1;
  if (source != AV_SOURCE_FILE) return E_FAIL;
  if (!m_pFileGraph || !m_pFileGraph->GraphBuilder()) return E_FAIL;
  ComPtr<IMediaEventEx> ev;
  HRESULT hr = m_pFileGraph->GraphBuilder()->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&ev));
  if (FAILED(hr)) return hr;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // One message can stand for several events, so the queue is drained; the zero timeout ends the
  // loop when it is empty. Each event's parameters are freed before the next is fetched.
  while (ev->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    ev->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE) {
      // Stopped first: a running graph sent back to its start plays it
      // until the stop, and the file's first picture and sound come again.
      m_pFileGraph->Stop();
      m_pFileGraph->SetCurrentPosition(0.0);
      // Sent after the rewind, so the handler finds the file stopped and back at its start.
      HandleMsg(TZ_UI_MSG_FILE_PLAY_OVER, 0, nullptr, 0);
    }
  }
  return hr;
}

float TZ_AV_Manager::GetAACBuffer() { return 0; }
// No filter of this platform reports a frame rate.
int TZ_AV_Manager::GetVideoFrameRate() { return 0; }

// Returns string literals, which the caller must not free. One code has its own text; all others
// share the second.
const wchar_t* TZ_AV_Manager::GetAVErrorInfo(long hr) {
  return hr == static_cast<long>(AV_E_NOINTERFACE) ? L"接口不存在" : L"hr码不正确";
}

long TZ_AV_Manager::GetAudioData(unsigned char*, unsigned*) { return E_FAIL; }
long TZ_AV_Manager::ShowChannelText(wchar_t*, int) { return E_FAIL; }
long TZ_AV_Manager::PicRevert(int) { return E_FAIL; }
long TZ_AV_Manager::ShowChangeSourceText(wchar_t*) { return E_FAIL; }

long TZ_AV_Manager::GetRenderMode(AV_RenderMode& mode, int& firstBuild) {
  const int s = m_nRunState.load(), source = m_nSourceType.load();
  // The range test relies on the order of the run states in their enum. On failure neither output
  // is written.
  if (s < AV_STATE_PLAY || s > AV_STATE_RECORD || source == AV_SOURCE_NONE) return E_FAIL;
  if (source == AV_SOURCE_NET && m_pNetGraph) mode = static_cast<AV_RenderMode>(m_pNetGraph->RenderMode());
  else if (source == AV_SOURCE_FILE && m_pFileGraph) mode = static_cast<AV_RenderMode>(m_pFileGraph->RenderMode());
  else return E_FAIL;
  firstBuild = m_bFirstBuild;
  return 0;
}

// Takes effect at the next build. With automatic selection the given mode is ignored and the
// stored one kept; CreateFileSource passes the switch on to the file graph's Build.
long TZ_AV_Manager::SetRenderMode(int autoSelect, AV_RenderMode& mode) {
  if (autoSelect) {
    m_bAutoCheck = 1;
  } else {
    m_bAutoCheck = 0;
    m_nRenderMode = mode;
  }
  return 0;
}

long TZ_AV_Manager::OSDShow(int& show) {
  m_bOSDShow = show;
  return 0;
}

// Colors are laid out as blue, green, red from the high byte down, so 0xFF0000 is blue and
// 0x00FFFF yellow. A value outside the three keeps the previous color.
long TZ_AV_Manager::OSDTextColor(OSD_Text_Color& c) {
  m_nOSDColor = c;
  if (c == OSD_TEXT_GREEN) m_crOSDText = 0x00FF00;
  else if (c == OSD_TEXT_BLUE) m_crOSDText = 0xFF0000;
  else if (c == OSD_TEXT_YELLOW) m_crOSDText = 0x00FFFF;
  return 0;
}

// The background follows the text color stored at this moment, so call it again after OSDTextColor
// to have them match.
long TZ_AV_Manager::OSDBkgrndTransparent(int& t) {
  m_bOSDTransparent = t;
  if (t) m_crOSDBack = 0;
  else if (m_nOSDColor == 0) m_crOSDBack = 0x265F26;
  else if (m_nOSDColor == 1) m_crOSDBack = 0x964849;
  else if (m_nOSDColor == 2) m_crOSDBack = 0x2D7D7D;
  return 0;
}

// Returns 0 even when no time shift store is in use, leaving `out` as it was; the caller should
// initialize it.
long TZ_AV_Manager::GetTSBufSize(unsigned& out) {
  if (!IsLive()) return E_FAIL;
  TZ_AV_TimeShift* ts = m_pNetGraph->TimeShift();
  if (ts && (m_pNetGraph->TimeShiftState() == 1 || m_pNetGraph->TimeShiftState() == 2)) ts->GetTSBufSize(out);
  return 0;
}

// Changes the time shift mode by deleting the live graph and building another, since the mode is
// handed over before BuildGraph. CreateNetSource finds no graph, takes its build path and, on
// success, lets the writers in again.
long TZ_AV_Manager::OpenTimeShift(int on, AV_StreamType type) {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  m_nSourceType = AV_SOURCE_NONE;
  if (on) {
    m_nTimeShift = 1;
    if (type == AV_STREAM_NETFILE) {
      m_nTimeShift = 2;
      m_nRunState = AV_STATE_STOP;
    }
  } else {
    m_nTimeShift = 0;
  }
  DeleteNetGraph();
  CreateNetSource();
  return E_FAIL;
}

long TZ_AV_Manager::SetTSPlayPos(unsigned& node) {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  return m_pNetGraph->SetTSPlayPos(node);
}

long TZ_AV_Manager::GetTSPlayPos(unsigned& node) {
  if (!IsLive()) return E_FAIL;
  TZ_AV_TimeShift* ts = m_pNetGraph->TimeShift();
  const int state = m_pNetGraph->TimeShiftState();
  // The store counts the pictures played since its last seek, so a seek
  // moves the position it gives.
  if (ts && (state == 1 || state == 2) && ts->VideoPackCount() > 0) ts->GetTSPlayPos(node);
  return 0;
}

long TZ_AV_Manager::TimeShiftPlay() {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  m_nRunState = AV_STATE_PLAY;
  return m_pNetGraph->TimeShiftPlay();
}

long TZ_AV_Manager::TimeShiftPasue() {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  // The paused state also keeps WatchPictures from reporting that no picture decodes.
  m_nRunState = AV_STATE_PAUSE;
  return m_pNetGraph->TimeShiftPasue();
}

long TZ_AV_Manager::ChangeChannel() {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  // A write in progress ends before the rings are emptied; none starts meanwhile.
  HoldOffWriters();
  const long hr = m_pNetGraph->ChangeChannel();
  ReleaseWriters();
  return hr;
}

long TZ_AV_Manager::ChangeSource() {
  RestartPictureWatch();
  if (!IsLive()) return E_FAIL;
  TraceLine("\n----------------TZ_AV_Manager::ChangeSource(void)");
  // The rings are emptied with the writers held off and the decode threads
  // between records: nothing written before plays after this returns.
  HoldOffWriters();
  m_pNetGraph->ClearAudioRings();
  // The result returned is that of the video rings alone.
  long hr = m_pNetGraph->ClearVideoRings();
  ReleaseWriters();
  return hr;
}

// Does nothing without a recorder. The run state stays as it is, so a paused recording still
// counts as one.
void TZ_AV_Manager::SetRecordPause(int pause) {
  if (m_pNetGraph && m_pNetGraph->Recorder()) m_pNetGraph->Recorder()->SetPause(pause);
}

// Handed to the live graph when CreateNetSource builds it; a graph already built is not told.
void TZ_AV_Manager::SetNetFileDuration(int ms) { m_nNetFileDuration = ms; }
int TZ_AV_Manager::GetNetFileDuration() { return m_nNetFileDuration; }

// A 0 can also mean that no network file is playing, as modes 0 and 1 leave here at once.
int TZ_AV_Manager::GetNetFileMuxFinish() {
  if (m_nSourceType.load() != AV_SOURCE_NET || m_nTimeShift != 2 || !m_pNetGraph || !m_pNetGraph->TimeShift()) return 0;
  return m_pNetGraph->TimeShift()->GetNetFileMuxFinish();
}
