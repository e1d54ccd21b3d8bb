// The live graph: frames handed in by the manager go through two input rings
// (and, with time-shift, through the time-shift store) to an AAC and an H.264
// decode thread, which push PCM and pictures through the graph's own source
// filter into the sound and video renderers. Sample times carry the pacing:
// audio runs at its own rate, its running time the sound renderer's clock,
// and each picture starts where its time stamp puts it on the sound's time
// line (its duration trimmed against the audio clock as before).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Cv_GraphDelegate.h"
#include "TZ_AV_DXGraph.h"
#include "TZ_AV_RingBuffer.h"
#include "TZ_AV_TimeShift.h"

class TZ_AV_SourceFilter;
class TZ_AV_VideoDecode;
class TZ_AV_Recorder;
struct TZ_AV_RecorderSettings;

// What the live graph reads of and reports to its manager.
class TZ_AV_NetGraphOwner {
 public:
  virtual ~TZ_AV_NetGraphOwner() = default;
  virtual int OwnerRunState() const = 0;
  virtual void OwnerSetRunState(int state) = 0;
  virtual int OwnerSourceType() const = 0;
  // The library's callback (msg, wParam, data, len).
  virtual void OwnerCallback(int msg, int wParam, char* data, int len) = 0;
};

// Waits and thresholds of the decode threads; tests shrink the waits.
struct TZ_AV_NetGraphSettings {
  unsigned audioStartBytes = 2048;     // audio queued before the graph runs
  unsigned audioGapMs = 1000;          // wait before stopping for lack of audio
  unsigned audioStartSettleMs = 200;   // after running the graph
  unsigned stallTries = 3000;          // refused output samples before a rebuild notice
  unsigned firstSampleTries = 100000;  // 1 ms apart, for the first picture's buffer
};

// Picture size of a Resolution_ratio class for a video standard (0: 625
// lines, 1: 525 lines); false for an unknown class.
bool PictureSizeOf(int cls, int standard, int* width, int* height);

class TZ_AV_NetGraph : public TZ_AV_DXGraph, public Cv_GraphDelegate, public TZ_AV_TimeShiftHost {
 public:
  explicit TZ_AV_NetGraph(TZ_AV_NetGraphOwner* owner = nullptr, const TZ_AV_NetGraphSettings& settings = {});
  ~TZ_AV_NetGraph() override;

  // Rings the manager writes (0x600000 and 0x300000 bytes by default).
  int CreateInputRings(unsigned videoBytes = 0x600000, unsigned audioBytes = 0x300000);
  HRESULT SetResolution(int cls, int standard);
  void SetTimeShiftState(int state) { m_nTimeShiftState = state; }
  int TimeShiftState() const { return m_nTimeShiftState; }
  void SetNetFileDuration(int ms) { m_nNetFileDuration = ms; }
  void SetOSType(int os) { m_nOSType = os == AV_OS_OTHER ? AV_OS_XP : os; }
  int ChosenRenderMode() const { return m_nChosenMode; }
  void SetVideoWnd(HWND w) { m_hVideoWnd = w; }
  TZ_AV_NetGraphSettings& Settings() { return m_cfg; }

  HRESULT BuildGraph(HWND notifyWnd, HWND videoWnd, int renderMode);
  HRESULT RebuildGraph(int timeShiftState);
  HRESULT ReConnectFilters();
  HRESULT CreateSourceFilters();
  HRESULT CreateOutputFilters();
  HRESULT ConnectVideo();
  HRESULT ConnectAudio();
  HRESULT StartAACThread();
  HRESULT StartH264Thread();
  int StopDecodeThreads();
  // Empty the input ring and the ring the decode thread reads of one kind,
  // while the writer and the decode thread may run. When they return, no
  // record written before is decoded or delivered any more; video then
  // waits for the next key frame.
  HRESULT ClearAudioRings();
  HRESULT ClearVideoRings();
  void SetAudioRate(int rate);

  // The one way records enter the input rings (the manager's ring writers
  // call these): one write attempt that wakes the decode thread. 0 written,
  // else the ring's RB_ERR_* code (RB_ERR_FULL: try again later).
  int WriteVideo(const unsigned char* rec, unsigned len, unsigned* used);
  int WriteAudio(const unsigned char* rec, unsigned len);
  unsigned GetVideoFreePercent() const;

  HRESULT StartRecord(const wchar_t* path, int split, unsigned minutes);
  int StopRecord();
  TZ_AV_Recorder* Recorder() const { return m_pRecorder.get(); }
  // What the next recording starts with (its defaults unless a test shrinks
  // them); inline, so a program over the shared library reaches it too.
  void SetRecorderSettings(std::shared_ptr<const TZ_AV_RecorderSettings> s) { m_pRecorderSettings = std::move(s); }

  // Time-shift (the store does the work).
  TZ_AV_TimeShift* TimeShift() const { return m_pTimeShift.get(); }
  int SetTSPlayPos(unsigned& node);
  int TimeShiftPlay();
  int TimeShiftPasue();
  int ChangeChannel();

  // Cv_GraphDelegate: to the manager's callback.
  void HandleMsg(int msg, int wParam, char* data, int len) override;

  // State for the manager and for tests.
  int RendererStalled() const { return m_bRendererStalled.load(); }
  // 1 once after the decoder found the stream's picture size differing from
  // the graph's: the rebuild then keeps the stream's size.
  int TakeSizeFromStream() { return m_bSizeFromStream.exchange(0); }
  int AudioConnected() const { return m_bAudioConnected; }
  int VideoMediaType() const { return m_nVideoMediaType; }
  int PictureWidth() const { return m_nWidth.load(); }
  int PictureHeight() const { return m_nHeight.load(); }
  unsigned FramesPlayed() const { return m_nFramesPlayed.load(); }
  int AudioFlowing() const { return m_bAudioFlowing.load(); }
  int GraphStarted() const { return m_bGraphStarted.load(); }
  bool H264Running() const { return m_bH264Running.load() != 0; }
  TZ_AV_SourceFilter* SourceFilter() const { return m_pSourceFilter; }
  TZ_AV_RingBuffer* VideoInputRing() const { return m_pVideoIn.get(); }
  TZ_AV_RingBuffer* AudioInputRing() const { return m_pAudioIn.get(); }

 private:
  // TZ_AV_TimeShiftHost
  void TSGraphRun() override;
  void TSGraphStop() override;
  void TSLog(const char* line) override;
  void TSWriteFailed() override;

  void AACDecodeThread();
  void H264DecodeThread();
  // Sleeps up to ms; returns early (false) once `flag` is cleared.
  bool Nap(const std::atomic<int>& flag, unsigned ms);
  // Sleeps until the audio flows and a video record is there (or written
  // after `seen` writes) or the H.264 thread is stopped: WriteVideo and the
  // audio's start wake it. False when it returned at once (reading through
  // the time-shift store).
  bool WaitForVideoWork(unsigned seen);
  // Sleeps until the audio input ring holds more than `threshold` bytes or
  // the AAC thread is stopped (WriteAudio wakes it); while its graph runs
  // (not `idle`) at most 10 ms, so that a ring run dry is noticed. Through
  // the time-shift store, which does not wake the thread, it sleeps 10 ms.
  void WaitForAudioWork(unsigned threshold, bool idle);
  // Sleeps until audio is in the decode ring again (true), the AAC thread is
  // stopped or ms passed (false).
  bool WaitForAudioBack(unsigned ms);
  // Marks the audio as flowing and wakes the H.264 thread.
  void SetAudioFlowing();
  void DestroySourceFilter();
  void StopTimeShift();
  // Runs the graph from a decode or time-shift thread, unless the tear-down
  // has stopped it for good.
  void RunFromThread();
  int OwnerRunState() const { return m_pOwner ? m_pOwner->OwnerRunState() : 0; }
  // The decode threads read the time-shift store, not the input rings.
  bool ThroughStore() const { return m_pTimeShift && (m_nTimeShiftState == 1 || m_nTimeShiftState == 2); }
  bool OwnerHasSource() const { return m_pOwner && m_pOwner->OwnerSourceType() != 0; }

  // The rings the decode threads read: the input rings, or the store's.
  bool PeekStamp(bool video, std::uint32_t* stamp);
  int TakeRecord(bool video, void* dst, unsigned capacity, unsigned* len);
  unsigned DecodeRingUsed(bool video);
  // Reader-side emptying of a decode ring (safe against its writer).
  void DrainDecodeRing(bool video);
  // Drops stale records of the input ring up to the newest (audio) or the
  // newest key frame (video); false when nothing was dropped.
  bool SkipToNewest(bool video);
  // The sound starts a new time line (the graph stopped, the store moved
  // its reader): the pictures wait for the sound of their new place, and
  // records taken before are dropped.
  void NewSoundTimeLine();
  // Places the next picture on the sound's time line by its time stamp
  // (*placedEpoch keeps which start of the sound it was placed on); returns
  // the running time it starts at.
  REFERENCE_TIME PlaceOnSound(std::uint32_t stamp, long* placedEpoch);
  long AudioEpoch();

  TZ_AV_NetGraphOwner* m_pOwner;
  TZ_AV_NetGraphSettings m_cfg;

  int m_bRenderCheck = 1;
  int m_nOSType = AV_OS_VISTA;
  int m_nChosenMode = AV_RENDER_VMR7;
  int m_nResolution = 4;
  int m_b625 = 0;
  HWND m_hVideoWnd = nullptr;
  HWND m_hNotifyWnd = nullptr;
  ComPtr<IGraphBuilder> m_pGB;

  std::mutex m_sourceLock;                        // the pointer against the store's threads
  TZ_AV_SourceFilter* m_pSourceFilter = nullptr;  // one reference
  std::unique_ptr<TZ_AV_RingBuffer> m_pVideoIn, m_pAudioIn;
  int m_bAudioConnected = 0;

  std::mutex m_recLock;  // the recorder pointer against the decode threads' copies
  std::unique_ptr<TZ_AV_Recorder> m_pRecorder;
  std::shared_ptr<const TZ_AV_RecorderSettings> m_pRecorderSettings;
  std::atomic<int> m_bRecording{0};
  std::atomic<int> m_bVideoCopyStarted{0};
  std::atomic<int> m_bAudioCopyAllowed{0};

  std::atomic<int> m_nHeight{480}, m_nWidth{720};
  int m_nVideoMediaType = 0;
  int m_nTimeShiftState = 1;
  int m_nNetFileDuration = 0;

  // The tear-down's stop is final: it is made under this lock, and a thread
  // that would run the graph again afterwards finds m_bStopFinal set.
  std::mutex m_runLock;
  bool m_bStopFinal = false;

  std::atomic<int> m_bH264Running{0}, m_bAACRunning{0};
  std::thread m_h264Thread, m_aacThread;
  std::mutex m_napLock;
  std::condition_variable m_napCv;
  std::condition_variable m_videoCv;  // a video record was written, or the audio began to flow
  std::condition_variable m_audioCv;  // an audio record was written
  std::atomic<unsigned> m_nVideoWrites{0};

  // A decode thread holds its kind's lock from the check of the clear count
  // through decoding and delivering a record; the clears hold it while they
  // empty the rings and count. A record taken before a clear is dropped.
  std::mutex m_videoDecodeLock, m_audioDecodeLock;
  std::atomic<unsigned> m_nVideoClears{0}, m_nAudioClears{0};
  std::atomic<int> m_bVideoWaitKey{0};  // drop video up to the next key frame

  // The sound last delivered: its time stamp and running time, and which
  // start of the sound (m_nAudioEpoch) it belongs to. The pictures are
  // placed on it when they start, so that each meets its sound.
  struct Anchor {
    std::uint32_t stamp = 0;
    REFERENCE_TIME runningTime = 0;
    unsigned epoch = 0;
    bool set = false;
    std::chrono::steady_clock::time_point at{};  // when it was delivered
  };
  std::mutex m_anchorLock;
  Anchor m_audioAnchor;
  std::atomic<unsigned> m_nAudioEpoch{0};

  std::atomic<std::uint32_t> m_nAudioClock{0};
  std::atomic<std::uint32_t> m_nVideoStamp{0};
  std::atomic<int> m_bAudioFlowing{0};
  std::atomic<int> m_bGraphStarted{0};
  std::atomic<int> m_bRendererStalled{0};
  std::atomic<int> m_bSizeFromStream{0};
  std::atomic<unsigned> m_nFramesPlayed{0};

  std::unique_ptr<TZ_AV_TimeShift> m_pTimeShift;
};
