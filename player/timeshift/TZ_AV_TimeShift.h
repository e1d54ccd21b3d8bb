// The time-shift store of the live graph: a writer thread appends every frame
// record of the two input rings to TimeShift.dat in one-second nodes; a reader
// thread reads the nodes back in order into two output rings, which the decode
// threads read. Pause stops the reader (the writer goes on), resume plays on
// from where it stopped, a seek moves the reader to another node. State 1 is
// live time-shift; state 2 streams a box recording through the store so that
// a seek can restart it at a new position.
//
// Locks: TSMutex guards the writer's last node (m_sTSFileNoteW) and the node
// index; SeekMutex is held by the reader for each node it reads and by every
// move of the read position (SeekMutex before TSMutex). The writer never
// holds a lock while it waits for frames, and a reader waiting for room in an
// output ring gives way to a pending move, so the UI's calls stay responsive
// when the stream or the decoder stalls.
//
// A file that cannot be written (a full disk, a folder without rights, or
// no file at all) ends the time-shift for this build: the writer tells the
// host once and from then on hands every record straight from the input
// rings to the output rings (video from the next key frame on), after the
// reader has stopped for good, so live view goes on without a pause, a seek
// or a jump back. A rebuild tries the file again.
//
// Rings: each ring is emptied by its reading side only. The input rings are
// drained by the writer thread on request; the output rings by whoever reads
// them through ReadVideo/ReadAudio/PeekVideo/PeekAudio/UsedVideo/UsedAudio,
// which apply a pending drain first. The reader does not refill an output
// ring until its drain was applied.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TSFileNote.h"
#include "TZ_AV_RingBuffer.h"
#include "platform/base/sync.h"
#include "platform/base/wintypes.h"

// What the store needs of the live graph.
class TZ_AV_TimeShiftHost {
 public:
  virtual ~TZ_AV_TimeShiftHost() = default;
  // TZ_AV_DXGraph::Run.
  virtual void TSGraphRun() = 0;
  // TZ_AV_DXGraph::Stop, then the source filter's running stream times := 0.
  virtual void TSGraphStop() = 0;
  // A line for the player's log (TZ_AV_Log).
  virtual void TSLog(const char* line) = 0;
  // TimeShift.dat could not be written: live view goes on without the
  // store. Called once per store, on the writer thread.
  virtual void TSWriteFailed() {}
};

struct TZ_AV_TimeShiftSettings {
  unsigned lapNodes = 3600;             // nodes in the circular file
  unsigned overrunGuardBytes = 0xA00000; // the writer waits this far behind the reader
  unsigned seekMinNodes = 15;           // a seek stays this many nodes behind the writer
  unsigned wrappedScaleEnd = 3480;      // a wrapped file's positions end near here
  unsigned wrappedNewestFrom = 3550;    // positions from here to lapNodes mean "newest"
  unsigned resumeMarginNodes = 60;
  unsigned resumeBackNodes = 3540;      // an overrun resume restarts this far back
  unsigned recordSleepMs = 1;           // after each record
  unsigned nodeSleepMs = 10;            // between nodes and while idle
  unsigned brokenNodeSleepMs = 1000;
  unsigned resumeSettleMs = 100;
  // A node closes on video alone when no audio came for this long.
  unsigned noAudioCloseMs = 1000;
  // The reader waits this long for the decode threads to empty the output
  // rings after a move before it refills them regardless.
  unsigned drainWaitMs = 500;
  unsigned videoOutRingBytes = 0x600000;
  unsigned audioOutRingBytes = 0x200000;
};

class TZ_AV_TimeShift {
 public:
  TZ_AV_TimeShift(TZ_AV_TimeShiftHost* host, TZ_AV_RingBuffer* videoIn, TZ_AV_RingBuffer* audioIn,
                  const TZ_AV_TimeShiftSettings& settings = {});
  ~TZ_AV_TimeShift();
  TZ_AV_TimeShift(const TZ_AV_TimeShift&) = delete;
  TZ_AV_TimeShift& operator=(const TZ_AV_TimeShift&) = delete;

  // The program folder's TimeShift.dat.
  static std::filesystem::path DefaultPath();

  // Set before CreateTimeShift.
  void SetTimeShiftState(int state) { m_state.store(state); }
  int TimeShiftState() const { return m_state.load(); }
  void Set625Lines(int is625) { m_b625 = is625; }
  void SetNetFileDuration(int ms) { m_netFileDuration.store(ms); }

  // Makes the file new (what a store that is gone left there, or a link in
  // its place, removed first; never written through a link), locked while
  // it is open, and opens it for writing and for reading; 0, or E_FAIL when
  // either failed (the store then stays inactive: its writer drops the
  // input, its reader reads nothing). A file another running store holds
  // is left as it is, and fails.
  int OpenFiles(const std::filesystem::path& path);
  // Creates the output rings (once), the two locks (named after the file's
  // folder) and starts both threads; 0.
  int CreateTimeShift();
  int CloseTSMuxThread();
  int CloseTSDeMuxThread();
  // A rebuild empties the node index.
  void ClearNodeIndex();
  // Removes the file (after both threads stopped); 0 or E_FAIL.
  int DeleteTimeShiftFile();

  int SetTSPlayPos(unsigned& position);
  int TimeShiftPlay();
  int TimeShiftPasue();
  int ChangeChannel();

  int GetTSBufSize(unsigned& out) const;
  int GetTSPlayPos(unsigned& out) const;
  int GetNetFileMuxFinish() const { return m_netDone.load(); }
  int VideoPackCount() const { return m_nVideoPackCount.load(); }
  // The H.264 thread counts each delivered picture.
  void AddFramePlayed() { m_framesPlayed.fetch_add(1); }

  // While recording, the writer copies records into these rings (video from
  // the next SPS on); null rings stop the copies. Returns after any copy in
  // progress ended, so the caller may then delete the recorder.
  void SetRecordRings(TZ_AV_RingBuffer* video, TZ_AV_RingBuffer* audio);

  // Decode side of the output rings.
  int ReadVideo(void* dst, unsigned capacity, unsigned* len);
  int ReadAudio(void* dst, unsigned capacity, unsigned* len);
  int PeekVideo(void* dst, unsigned n, unsigned* len);
  int PeekAudio(void* dst, unsigned n, unsigned* len);
  unsigned UsedVideo();
  unsigned UsedAudio();
  TZ_AV_RingBuffer* VideoOutRing() { return m_videoOut.get(); }
  TZ_AV_RingBuffer* AudioOutRing() { return m_audioOut.get(); }
  // Asks the writer to empty the input rings before its next record.
  void RequestInputDrain(bool video, bool audio);
  bool InputDrainPending() const { return m_drainVideoIn.load() || m_drainAudioIn.load(); }

  // Observers for the manager and for tests.
  TSFileNote WriterNote() const;
  TSFileNote ReaderNote() const;
  std::vector<TSFileNote> NodeIndex() const;
  int StoreReady() const { return m_storeReady.load(); }
  int Paused() const { return m_pause.load(); }
  int WriteLap() const { return m_nReWriteCount.load(); }
  int ReadLap() const { return m_nReReadCount.load(); }
  // 1 while records bypass the file (it could not be written).
  int Bypassed() const { return m_bypass.load(); }

 private:
  void StartTSMuxThread();
  void StartTSDeMuxThread();
  void Log(const char* line);

  // Writer helpers.
  void ApplyInputDrains();
  bool TakeInput(bool video, std::vector<std::uint8_t>& buf, unsigned& len);
  void CopyToRecorder(bool video, const std::uint8_t* rec, unsigned len);
  bool PutEntry(const std::uint8_t* rec, unsigned len);
  // Live view without the file, until the writer stops.
  void PassThrough(std::vector<std::uint8_t>& vbuf, std::vector<std::uint8_t>& abuf);
  // One record from an input ring to its output ring, when the output has
  // room for it; false when nothing moved.
  bool PassOne(bool video, std::vector<std::uint8_t>& buf);
  // Reader helpers.
  bool PutOutput(bool video, const std::uint8_t* rec, unsigned len, bool retry);
  bool ReadExact(void* dst, std::size_t n);

  // Moves the read position to a node (holding both locks).
  void MoveReaderTo(const TSFileNote& node);
  const TSFileNote* FindNode(std::uint32_t id) const;
  void RequestOutputDrain();
  void ApplyOutputDrain(bool video);

  TZ_AV_TimeShiftHost* m_host;
  TZ_AV_RingBuffer* m_videoIn;
  TZ_AV_RingBuffer* m_audioIn;
  TZ_AV_TimeShiftSettings m_cfg;

  std::atomic<int> m_state{1};
  int m_b625 = 0;
  std::atomic<int> m_nVideoPackCount{30};
  std::atomic<int> m_netFileDuration{0};

  std::filesystem::path m_path;
  std::FILE* m_writeFile = nullptr;
  std::FILE* m_readFile = nullptr;

  // Guarded by TSMutex.
  TSFileNote m_sTSFileNoteW;
  std::vector<TSFileNote> m_nodeIndex;
  std::atomic<std::uint32_t> m_writerId{0};
  std::atomic<std::uint32_t> m_writerOffset{0};

  // Written by the reader, or by a move while it holds SeekMutex.
  TSFileNote m_sTSFileNoteR;
  std::atomic<std::uint32_t> m_readerId{0};
  std::atomic<std::uint32_t> m_readerOffset{0};
  std::uint64_t m_hTSRpos = 0;      // where the next node header is read
  std::uint32_t m_nextNode = 1;     // the node expected there

  std::atomic<int> m_nReWriteCount{1};
  std::atomic<int> m_nReReadCount{1};
  std::atomic<int> m_storeReady{0};
  std::atomic<int> m_pause{0};
  std::atomic<int> m_seek{0};
  std::atomic<int> m_waitKey{0};
  std::atomic<int> m_netStartPos{0};
  std::atomic<int> m_netRestart{0};
  std::atomic<unsigned> m_restartGen{0};
  std::atomic<int> m_netDone{0};
  std::atomic<int> m_netHold{0};
  std::atomic<unsigned> m_framesPlayed{0};
  std::atomic<int> m_moveRequests{0};
  std::atomic<int> m_bypass{0};
  std::atomic<int> m_readerParked{0};   // the reader left the output rings for good
  std::atomic<int> m_bypassNeedKey{1};  // drop until a key frame (a channel change sets it)
  bool m_writeFailReported = false;

  std::atomic<bool> m_drainVideoIn{false}, m_drainAudioIn{false};
  std::atomic<bool> m_drainVideoOut{false}, m_drainAudioOut{false};

  std::unique_ptr<TZ_AV_RingBuffer> m_videoOut;
  std::unique_ptr<TZ_AV_RingBuffer> m_audioOut;

  std::mutex m_recLock;
  TZ_AV_RingBuffer* m_recVideo = nullptr;
  TZ_AV_RingBuffer* m_recAudio = nullptr;
  bool m_recVideoStarted = false;

  std::unique_ptr<NamedMutex> m_tsMutex;
  std::unique_ptr<NamedMutex> m_seekMutex;

  std::atomic<int> m_writerRun{0}, m_readerRun{0};
  std::thread m_writer, m_reader;
  Event m_writerExit, m_readerExit;
  std::vector<std::uint8_t> m_scratch;  // drains on the writer thread
};
