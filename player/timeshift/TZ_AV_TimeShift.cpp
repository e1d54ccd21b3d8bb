/*
 * Stores a live or net-file stream in a file that is written in laps, and plays it back from a
 * position that can be moved. The writer thread packs records from the input rings into nodes and
 * publishes them; the reader thread reads published nodes and puts their records into the output
 * rings, which decode threads empty through ReadVideo and ReadAudio. Control calls move the reader
 * under m_seekMutex and look nodes up under m_tsMutex, taken in that order. Rings are emptied by
 * request, on the side that reads them. OpenFiles comes before CreateTimeShift, and both threads
 * must be closed before DeleteTimeShiftFile. When the file cannot be written, the writer thread
 * feeds the output rings directly.
 */
#include "TZ_AV_TimeShift.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/file_replace.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "player/av_record.h"

namespace {

// These two size the writer's record buffers. An input record larger than its buffer is dropped by
// the ring, so they also limit what can be stored.
constexpr unsigned kVideoRecordBytes = 262144;
constexpr unsigned kAudioRecordBytes = 2048;
// A header that claims more entries than this is taken as broken, which keeps the reader from
// following garbage counts.
constexpr unsigned kMaxEntriesPerNode = 5000;
// An entry longer than this is not a frame record: the node is damaged.
constexpr std::uint32_t kMaxEntryBytes = 4u << 20;

// A record whose header cannot be read gets stamp 0, which is the same as a real stamp of 0.
unsigned TimeStamp(const std::uint8_t* rec, unsigned len) {
  AV_RECORD_HEADER h;
  return AvReadRecordHeader(rec, len, h) ? h.stamp : 0;
}

// Empties a ring from its reading side, while its writer may go on.
void Drain(TZ_AV_RingBuffer* ring, std::vector<std::uint8_t>& scratch) {
  if (!ring || ring->Size() == 0) return;
  if (scratch.size() < kVideoRecordBytes) scratch.resize(kVideoRecordBytes);
  unsigned len = 0;
  // The smallest record takes 8 bytes, so size / 4 + 1 reads are more than a full ring holds; 1024
  // bytes give 257 tries. The limit ends the loop even when the writer keeps adding records. A
  // record too large for the buffer is dropped by Read, and the loop goes on.
  for (unsigned n = ring->Size() / 4 + 1; n > 0; --n) {
    const int r = ring->Read(scratch.data(), static_cast<unsigned>(scratch.size()), &len);
    if (r == RB_ERR_EMPTY) break;
  }
}

// The lap of node n.
int LapOf(std::uint32_t n, unsigned lapNodes) {
  // Rounds up, as nodes count from 1: with 100 nodes a lap, node 100 gives lap 1 and node 101
  // gives lap 2. Node 0 means that nothing was read or written yet and counts as lap 1.
  return n == 0 ? 1 : static_cast<int>((n + lapNodes - 1) / lapNodes);
}

// Holds a named mutex for a scope. A null mutex is accepted, since the observers can be called
// before CreateTimeShift has made the mutexes.
class Hold {
 public:
  explicit Hold(NamedMutex* m) : m_(m) {
    if (m_) m_->Lock();
  }
  ~Hold() {
    if (m_) m_->Unlock();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  NamedMutex* m_;
};

}  // namespace

TZ_AV_TimeShift::TZ_AV_TimeShift(TZ_AV_TimeShiftHost* host, TZ_AV_RingBuffer* videoIn,
                                 TZ_AV_RingBuffer* audioIn, const TZ_AV_TimeShiftSettings& settings)
    : m_host(host), m_videoIn(videoIn), m_audioIn(audioIn), m_cfg(settings) {
  // The lap length is a divisor in LapOf and in both threads, so it must not be 0.
  if (m_cfg.lapNodes == 0) m_cfg.lapNodes = 1;
}

// The threads use this object's members and have to be joined before those go.
TZ_AV_TimeShift::~TZ_AV_TimeShift() {
  CloseTSMuxThread();
  CloseTSDeMuxThread();
}

std::filesystem::path TZ_AV_TimeShift::DefaultPath() { return ProgramFolder() / "TimeShift.dat"; }

void TZ_AV_TimeShift::Log(const char* line) {
  if (m_host) m_host->TSLog(line);
}

// Opens one stream for writing and a separate one for reading, so that each thread has its own
// file position. The old streams are closed without a lock; neither thread may be running here.
int TZ_AV_TimeShift::OpenFiles(const std::filesystem::path& path) {
  m_path = path;
  if (m_writeFile) std::fclose(m_writeFile);
  if (m_readFile) std::fclose(m_readFile);
  m_writeFile = m_readFile = nullptr;
  // A new file, never one through a link: the store of a run that is gone
  // (or a link in its place) goes first; one a running writer holds stays.
  // Locked while this store has it, so no start of another client takes it.
  int fd = -1;
  // Another process can create the file between the clearing and the creating. That shows as
  // EEXIST and is tried again, three times at most; another error ends the loop.
  for (int tries = 0; fd < 0 && tries < 3; ++tries) {
    if (const int why = ClearLeftover(path, true)) {
      errno = why;
      break;
    }
    fd = CreateWorkingFile(path, O_WRONLY, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) m_writeFile = ::fdopen(fd, "wb");
  if (!m_writeFile) {
    TraceLine("&&&&&&&&&TimeShift.dat %s cannot be made: %s", path.c_str(), std::strerror(errno));
    // fdopen takes over the descriptor only when it succeeds, so after a failure it is closed by
    // hand.
    if (fd >= 0) ::close(fd);
    return E_FAIL;
  }
  // The reader's own stream on the same file, not on whatever has its name.
  const int rfd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat w {}, r {};
  // Equal device and inode numbers prove that both descriptors mean the same file, even if the
  // name was given to another one in between.
  if (rfd >= 0 && ::fstat(fd, &w) == 0 && ::fstat(rfd, &r) == 0 && w.st_dev == r.st_dev && w.st_ino == r.st_ino)
    m_readFile = ::fdopen(rfd, "rb");
  if (!m_readFile) {
    if (rfd >= 0) ::close(rfd);
    TraceLine("Can't open read file.");
  }
  // The file grows under the reader: a read buffer would keep stale bytes
  // that a seek inside it does not refresh.
  else std::setvbuf(m_readFile, nullptr, _IONBF, 0);
  return m_writeFile && m_readFile ? 0 : E_FAIL;
}

// Makes what is not there yet and starts the threads that are not running, so a second call leaves
// running threads and existing rings alone. The files are not opened here.
int TZ_AV_TimeShift::CreateTimeShift() {
  if (!m_videoOut) {
    m_videoOut = std::make_unique<TZ_AV_RingBuffer>();
    m_videoOut->Create(m_cfg.videoOutRingBytes);
  }
  if (!m_audioOut) {
    m_audioOut = std::make_unique<TZ_AV_RingBuffer>();
    m_audioOut->Create(m_cfg.audioOutRingBytes);
  }
  // Named after the program folder, so clients in two folders never share them.
  const std::string folder = m_path.parent_path().string();
  if (!m_seekMutex) m_seekMutex = std::make_unique<NamedMutex>("SeekMutex:" + folder);
  if (!m_tsMutex) m_tsMutex = std::make_unique<NamedMutex>("TSMutex:" + folder);
  // A build starts a fresh file: nothing pending from the last one applies.
  if (!m_writer.joinable() && !m_reader.joinable()) {
    m_seek = 0;
    m_netRestart = 0;
    m_drainVideoIn = m_drainAudioIn = false;
    m_drainVideoOut = m_drainAudioOut = false;
  }
  if (!m_writer.joinable()) {
    // The run flag is set before the thread starts; otherwise its loop could see 0 and end at
    // once.
    m_writerRun = 1;
    m_writer = std::thread([this] { StartTSMuxThread(); });
  }
  if (!m_reader.joinable()) {
    m_readerRun = 1;
    m_reader = std::thread([this] { StartTSDeMuxThread(); });
  }
  Log("CreateTimeShift is OK\n");
  return 0;
}

// Ends the writer and then closes its file, in that order because the thread writes without a
// lock. Clearing m_netHold releases a writer that waits at the end of a net file. Without a
// running thread it just closes the file, so it can be called repeatedly.
int TZ_AV_TimeShift::CloseTSMuxThread() {
  if (m_writer.joinable()) {
    Log("CloseTSMuxThread before\n");
    m_writerRun = 0;
    m_netHold = 0;
    m_writer.join();
    Log("CloseTSMuxThread after\n");
  }
  if (m_writeFile) {
    std::fclose(m_writeFile);
    m_writeFile = nullptr;
  }
  return 0;
}

// The reader polls m_readerRun in its main loop, between entries and while it waits on a full
// output ring, so the join lasts no longer than a pending sleep or file call.
int TZ_AV_TimeShift::CloseTSDeMuxThread() {
  if (m_reader.joinable()) {
    Log("CloseTSDeMuxThread before\n");
    m_readerRun = 0;
    m_reader.join();
    Log("CloseTSDeMuxThread after\n");
  }
  if (m_readFile) {
    std::fclose(m_readFile);
    m_readFile = nullptr;
  }
  return 0;
}

void TZ_AV_TimeShift::ClearNodeIndex() {
  Hold ts(m_tsMutex.get());
  m_nodeIndex.clear();
}

// Refuses while a thread has not been joined, and when OpenFiles never set a path. A file that is
// already gone also gives E_FAIL.
int TZ_AV_TimeShift::DeleteTimeShiftFile() {
  if (m_writer.joinable() || m_reader.joinable() || m_path.empty()) return E_FAIL;
  std::error_code ec;
  if (std::filesystem::remove(m_path, ec)) {
    TraceLine("File successfully deleted");
    return 0;
  }
  TraceLine("Error deleting file");
  return E_FAIL;
}

// ---- rings -----------------------------------------------------------------

void TZ_AV_TimeShift::RequestInputDrain(bool video, bool audio) {
  // Sets flags and returns; the writer thread does the emptying at its next ApplyInputDrains, so
  // that the input rings keep a single reader.
  if (video) m_drainVideoIn = true;
  if (audio) m_drainAudioIn = true;
}

void TZ_AV_TimeShift::ApplyInputDrains() {
  // The flag is cleared before the ring is emptied, so a request that comes during the emptying
  // leads to another one.
  if (m_drainVideoIn.exchange(false)) Drain(m_videoIn, m_scratch);
  if (m_drainAudioIn.exchange(false)) Drain(m_audioIn, m_scratch);
}

void TZ_AV_TimeShift::RequestOutputDrain() {
  m_drainVideoOut = true;
  m_drainAudioOut = true;
}

// Runs on the decode side, which reads the output rings. The flag stays set until the ring is
// empty because the reader thread holds back new records while it is set; clearing it earlier
// would let fresh records in to be thrown away with the old.
void TZ_AV_TimeShift::ApplyOutputDrain(bool video) {
  std::atomic<bool>& flag = video ? m_drainVideoOut : m_drainAudioOut;
  if (!flag.load()) return;
  // A local buffer, since m_scratch is used by the writer thread.
  std::vector<std::uint8_t> scratch;
  Drain(video ? m_videoOut.get() : m_audioOut.get(), scratch);
  flag = false;
}

// A pending drain comes first, so that after a seek the decoder is not handed records from the old
// position. The other calls on the output rings do the same.
int TZ_AV_TimeShift::ReadVideo(void* dst, unsigned capacity, unsigned* len) {
  if (!m_videoOut) return RB_ERR_EMPTY;
  ApplyOutputDrain(true);
  return m_videoOut->Read(dst, capacity, len);
}

int TZ_AV_TimeShift::ReadAudio(void* dst, unsigned capacity, unsigned* len) {
  if (!m_audioOut) return RB_ERR_EMPTY;
  ApplyOutputDrain(false);
  return m_audioOut->Read(dst, capacity, len);
}

int TZ_AV_TimeShift::PeekVideo(void* dst, unsigned n, unsigned* len) {
  if (!m_videoOut) return RB_ERR_EMPTY;
  ApplyOutputDrain(true);
  return m_videoOut->Peek(dst, n, len);
}

int TZ_AV_TimeShift::PeekAudio(void* dst, unsigned n, unsigned* len) {
  if (!m_audioOut) return RB_ERR_EMPTY;
  ApplyOutputDrain(false);
  return m_audioOut->Peek(dst, n, len);
}

// Though it looks like a query it may empty the ring, so it belongs on the decode side like
// ReadVideo.
unsigned TZ_AV_TimeShift::UsedVideo() {
  if (!m_videoOut) return 0;
  ApplyOutputDrain(true);
  return m_videoOut->UsedBytes();
}

unsigned TZ_AV_TimeShift::UsedAudio() {
  if (!m_audioOut) return 0;
  ApplyOutputDrain(false);
  return m_audioOut->UsedBytes();
}

// Swaps both rings under m_recLock, so the writer thread is not using an old ring once this
// returns. Null stops the copying for that stream, and a new video ring begins at the next
// sequence parameter set.
void TZ_AV_TimeShift::SetRecordRings(TZ_AV_RingBuffer* video, TZ_AV_RingBuffer* audio) {
  std::lock_guard<std::mutex> l(m_recLock);
  m_recVideo = video;
  m_recAudio = audio;
  m_recVideoStarted = false;
}

// The video copy starts with a record whose first NAL type is 7, so the recording opens with the
// decoder's parameters; audio is not held back for that. A full recorder ring loses the record,
// since waiting would stall the store as well.
void TZ_AV_TimeShift::CopyToRecorder(bool video, const std::uint8_t* rec, unsigned len) {
  std::lock_guard<std::mutex> l(m_recLock);
  if (video) {
    if (!m_recVideo) return;
    if (!m_recVideoStarted && len > 8 && (rec[8] & 0x1F) == 7) m_recVideoStarted = true;
    if (m_recVideoStarted) m_recVideo->Write(rec, len);  // one attempt
  } else if (m_recAudio) {
    m_recAudio->Write(rec, len);
  }
}

// ---- observers -------------------------------------------------------------

TSFileNote TZ_AV_TimeShift::WriterNote() const {
  Hold ts(m_tsMutex.get());
  return m_sTSFileNoteW;
}

// Built from atomics, without a lock. The frame counts and the key flag stay 0 in the result.
TSFileNote TZ_AV_TimeShift::ReaderNote() const {
  TSFileNote n;
  n.noteid = m_readerId.load();
  n.fileOffSet = m_readerOffset.load();
  return n;
}

std::vector<TSFileNote> TZ_AV_TimeShift::NodeIndex() const {
  Hold ts(m_tsMutex.get());
  return m_nodeIndex;
}

// Gives the stored length in seconds, as a node holds one second of video. In state 2 the start
// position is added: a start at 60000 ms with 5 nodes written gives 65. In other states out is
// left as the caller set it.
int TZ_AV_TimeShift::GetTSBufSize(unsigned& out) const {
  const int state = m_state.load();
  if (m_bypass) {
    out = 0;  // nothing stored
    return 0;
  }
  if (state == 1) out = m_writerId.load();
  else if (state == 2) out = static_cast<unsigned>(m_netStartPos.load() / 1000) + m_writerId.load();
  return 0;
}

// Turns frames into seconds: 750 frames played at 25 a node give 30. Without state 1 or 2 out is
// left unchanged.
int TZ_AV_TimeShift::GetTSPlayPos(unsigned& out) const {
  const int state = m_state.load();
  if (state == 1 || state == 2) out = m_framesPlayed.load() / static_cast<unsigned>(m_nVideoPackCount.load());
  return 0;
}

// ---- writer ----------------------------------------------------------------

bool TZ_AV_TimeShift::TakeInput(bool video, std::vector<std::uint8_t>& buf, unsigned& len) {
  // Returns true with a usable record in buf. An empty ring, a record too large for buf and one
  // shorter than its header all give false; the last two are gone from the ring by then.
  ApplyInputDrains();
  TZ_AV_RingBuffer* ring = video ? m_videoIn : m_audioIn;
  if (!ring) return false;
  // A record larger than the buffer is dropped by the ring.
  return ring->Read(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0 && len >= AV_RECORD_HEADER_BYTES;
}

// Writes the length word and then the record. Flushing after each entry brings a full disk to
// light here and lets the reader's separate stream see the bytes.
bool TZ_AV_TimeShift::PutEntry(const std::uint8_t* rec, unsigned len) {
  std::uint8_t n[AV_RECORD_LEN_BYTES];
  AvStoreLe32(n, len);
  return std::fwrite(n, 1, sizeof n, m_writeFile) == sizeof n && std::fwrite(rec, 1, len, m_writeFile) == len &&
         std::fflush(m_writeFile) == 0;
}

// Builds one node per pass: a placeholder header, a second of video, the audio up to the last
// picture, then the true header over the placeholder. m_writerId is raised last, and the reader
// goes no further than that, so a half-written node is not played.
void TZ_AV_TimeShift::StartTSMuxThread() {
  // Besides the node size this is the frame rate that GetTSPlayPos divides by and the moves
  // multiply by.
  m_nVideoPackCount = m_b625 ? 25 : 30;
  TraceLine("--------------m_nVideoPackCount = %d ", m_nVideoPackCount.load());
  const unsigned pack = static_cast<unsigned>(m_nVideoPackCount.load());
  {
    // The file was truncated: an index of an earlier file would point into
    // nothing.
    Hold ts(m_tsMutex.get());
    m_sTSFileNoteW = TSFileNote{};
    m_nodeIndex.clear();
    m_writerId = 0;
    m_writerOffset = 0;
  }
  m_nReWriteCount = 1;
  std::uint32_t nodesWritten = 0;
  m_storeReady = 0;
  m_netDone = 0;
  m_netHold = 0;
  std::uint64_t acc = 0;  // where the next node header goes
  std::vector<std::uint8_t> vbuf(kVideoRecordBytes), abuf(kAudioRecordBytes);
  unsigned len = 0;

  m_bypass = 0;
  m_bypassNeedKey = 1;
  while (m_writerRun) {
    // Without a file live view goes on without the store.
    if (!m_writeFile) {
      // Returns once the writer is told to stop, so the loop ends after it.
      PassThrough(vbuf, abuf);
      break;
    }
    // State and generation are taken once for the whole node. When m_restartGen differs later, a
    // net-file seek has come in and the node under construction is given up.
    const int state = m_state.load();
    // 1. A net-file seek restarts the file.
    const unsigned gen = m_restartGen.load();
    // m_netRestart stays set until the first node of the restarted file is published, so a node
    // abandoned before that begins at offset 0 again.
    if (state == 2 && m_netRestart) {
      TraceLine("-------------------------Mux restarts the file");
      acc = 0;
      nodesWritten = 0;
      m_nReWriteCount = 1;
      Hold ts(m_tsMutex.get());
      m_sTSFileNoteW = TSFileNote{};
      m_writerId = 0;
      m_writerOffset = 0;
    }
    // 2. Do not overwrite what the reader has not read.
    if (!m_pause && m_nReWriteCount > m_nReReadCount) {
      // Applies when the writer is a lap ahead and about to write near the node being read. With a
      // guard of 1000 bytes and the next node at 5000, it waits while the reader's node starts
      // between 4001 and 5999. During a pause there is no waiting; TimeShiftPlay then moves a
      // reader that was passed.
      const std::int64_t dist = static_cast<std::int64_t>(m_readerOffset.load()) - static_cast<std::int64_t>(acc);
      if (std::llabs(dist) < static_cast<std::int64_t>(m_cfg.overrunGuardBytes)) {
        ApplyInputDrains();
        Sleep(10);
        continue;
      }
    }
    // 3. Placeholder header.
    const std::uint64_t nodeStart = acc;
    std::uint8_t head[kTSFileNoteSize];
    // The placeholder is the header of the last published node. A reader waiting at this place for
    // node 101 finds 100 at most and tries again later.
    PackTSFileNote(WriterNote(), head);
    bool ok = fseeko(m_writeFile, static_cast<off_t>(nodeStart), SEEK_SET) == 0 &&
              std::fwrite(head, 1, sizeof head, m_writeFile) == sizeof head;
    acc += kTSFileNoteSize;
    std::uint32_t vcount = 0, acount = 0, key = 0;
    unsigned lastVideoTs = 0;
    bool abandon = false, endedEarly = false;

    // 4. One second of video.
    while (ok && m_writerRun && vcount < pack) {
      if (m_restartGen.load() != gen) {
        abandon = true;
        break;
      }
      if (!TakeInput(true, vbuf, len)) {
        Sleep(1);
        continue;
      }
      unsigned t = TimeStamp(vbuf.data(), len);
      if (state == 2 && m_seek) {
        // A net-file seek waits for the new position in the incoming stream.
        const long long want = m_netStartPos.load();
        // Pictures within 4 seconds of the target are accepted: for 60000 ms those stamped 56001
        // to 63999. Others are leftovers from the old position and are dropped.
        if (std::llabs(static_cast<long long>(t) - want) >= 4000) {
          TraceLine("----------------lost video pts= %u setpos pts = %lld", t, want);
          continue;
        }
        TraceLine("----found the net file position---pts = %u SetNetFilePos=%lld", t, want);
        // Audio from about the same time on (a record past the window ends
        // the wait too, so a gap in the audio cannot hold the writer).
        unsigned alen = 0;
        // For a picture at 60000 this drops audio up to 59950. The record that ends the wait is
        // used up too, so the node's audio begins with the one after it.
        while (m_writerRun && m_restartGen.load() == gen) {
          if (!TakeInput(false, abuf, alen)) {
            Sleep(10);
            continue;
          }
          const unsigned a = TimeStamp(abuf.data(), alen);
          TraceLine("-------lost audio pack pts = %u", a);
          if (static_cast<long long>(a) > static_cast<long long>(t) - 50) break;
        }
        if (m_restartGen.load() != gen) {
          abandon = true;
          break;
        }
        // Ends the seek for the reader thread, which still waits for m_netRestart to clear.
        m_seek = 0;
        RequestOutputDrain();
      }
      // The recorder gets its copy before the store is written, so a disk error does not cost it
      // this record.
      CopyToRecorder(true, vbuf.data(), len);
      if (!PutEntry(vbuf.data(), len)) {
        ok = false;
        break;
      }
      // One key picture marks the whole node; seeks look for this flag and do not search inside
      // the node.
      if (IsKeyRecord(vbuf.data(), len)) key = 1;
      ++vcount;
      acc += len + 4;
      lastVideoTs = t;
      if (state == 2) {
        const unsigned dur = static_cast<unsigned>(m_netFileDuration.load());
        // The last half second counts as the end of the net file: with 600000 ms that is a stamp
        // from 599501 to 599999. The node is then closed with fewer pictures than usual, and the
        // writer stops after publishing it.
        if (t > 0 && t < dur && t + 500 > dur) {
          TraceLine("********* Muxer Thread have finished the net file muxer");
          m_netDone = 1;
          m_netHold = 1;
          endedEarly = true;
          break;
        }
      }
      if (m_cfg.recordSleepMs) Sleep(m_cfg.recordSleepMs);
    }

    // 5. Audio up to the node's last picture.
    DWORD waitStart = GetTickCount();
    // Adds audio until a record is as late as the last picture. With that picture at 10960, a
    // record at 10940 is stored and the loop goes on, and one at 10972 is stored and closes the
    // node.
    while (ok && !abandon && m_writerRun && vcount > 0) {
      if (m_restartGen.load() != gen) {
        abandon = true;
        break;
      }
      if (!TakeInput(false, abuf, len)) {
        // Without audio a node would never close: close it on video alone
        // once no audio came for a while, or at the end of a net file.
        if (endedEarly || GetTickCount() - waitStart >= m_cfg.noAudioCloseMs) break;
        Sleep(1);
        continue;
      }
      // Restarting the clock makes noAudioCloseMs a limit on the gap between two records, not on
      // the whole node.
      waitStart = GetTickCount();
      CopyToRecorder(false, abuf.data(), len);
      if (!PutEntry(abuf.data(), len)) {
        ok = false;
        break;
      }
      ++acount;
      acc += len + 4;
      if (TimeStamp(abuf.data(), len) >= lastVideoTs) break;
      if (m_cfg.recordSleepMs) Sleep(m_cfg.recordSleepMs);
    }

    if (!ok) {
      // The disk is full (or the file went): trying node after node would
      // hold the picture still for as long as it lasts.
      PassThrough(vbuf, abuf);
      break;
    }
    if (abandon || !m_writerRun || vcount == 0) {
      // The node is not published; the next one takes its place.
      acc = nodeStart;
      std::clearerr(m_writeFile);
      continue;
    }

    // 6. Final header, then publish the node.
    TSFileNote note{nodesWritten + 1, static_cast<std::uint32_t>(nodeStart), vcount, acount, key};
    PackTSFileNote(note, head);
    // The entries are already flushed when the true header goes in, so a reader that sees it finds
    // everything behind it.
    const bool headOk = fseeko(m_writeFile, static_cast<off_t>(nodeStart), SEEK_SET) == 0 &&
                        std::fwrite(head, 1, sizeof head, m_writeFile) == sizeof head &&
                        std::fflush(m_writeFile) == 0;
    if (!headOk) {
      PassThrough(vbuf, abuf);
      break;
    }
    {
      Hold ts(m_tsMutex.get());
      nodesWritten = note.noteid;
      m_sTSFileNoteW = note;
      m_nodeIndex.push_back(note);
      m_writerOffset = note.fileOffSet;
      // Raised after the note, the index and the offset, because the reader thread checks this
      // number without taking m_tsMutex.
      m_writerId = note.noteid;
      // 7. The lap ends: start again at the beginning of the file.
      if (note.noteid % m_cfg.lapNodes == 0) {
        TraceLine("---lap %d of the file done, writing from the start----", m_nReWriteCount.load());
        // Only the offset starts over; node numbers go on. With 100 nodes a lap, node 101 is
        // written at offset 0 and belongs to lap 2.
        m_nReWriteCount.fetch_add(1);
        acc = 0;
      }
      // 8. The restarted net file has its first node.
      if (state == 2 && m_netRestart && note.noteid == 1 && m_restartGen.load() == gen) m_netRestart = 0;
    }
    m_storeReady = 1;
    // At the end of a net file the writer rests here until a seek, TimeShiftPlay or the closing of
    // the thread clears m_netHold.
    if (m_netDone) {
      while (m_writerRun && m_netHold) Sleep(10);
      m_netDone = 0;
    }
    // 9.
    Sleep(m_cfg.nodeSleepMs);
  }
  TraceLine("-------TSMux Thread exit");
  m_writerExit.Set();
}

// Moves one record straight from an input ring to its output ring. True means that a record left
// the input, even if it was dropped; false means that nothing could move and the caller may sleep.
bool TZ_AV_TimeShift::PassOne(bool video, std::vector<std::uint8_t>& buf) {
  TZ_AV_RingBuffer* in = video ? m_videoIn : m_audioIn;
  TZ_AV_RingBuffer* out = video ? m_videoOut.get() : m_audioOut.get();
  if (!in || !out) return false;
  std::uint8_t head[4];
  unsigned len = 0;
  // Peek gives the length without taking the record, so it can stay where it is while the output
  // is full. A length of 1001 takes 1008 bytes, and the check asks for more than 1012. A record
  // larger than buf skips the check and goes to TakeInput to be dropped, or it would block its
  // ring.
  if (in->Peek(head, sizeof head, &len) != 0) return false;
  // A record waits in its input ring while the output has no room for it,
  // so a full video ring never holds the audio up.
  if (len <= buf.size() && out->FreeBytes() <= ((len + 3) & ~3u) + 8) return false;
  if (!TakeInput(video, buf, len)) return true;  // dropped by the ring: too large
  // Until the first key picture both streams are dropped, so that decoding does not start in the
  // middle of a picture group.
  if (m_bypassNeedKey.load()) {
    if (!video || !IsKeyRecord(buf.data(), len)) return true;
    m_bypassNeedKey = 0;
  }
  CopyToRecorder(video, buf.data(), len);
  out->Write(buf.data(), len);
  return true;
}

// Runs until the writer is told to stop; there is no way back to the file within this thread.
// Setting m_bypass makes the reader thread give up a waiting write and park, after which this
// thread may write to the output rings.
void TZ_AV_TimeShift::PassThrough(std::vector<std::uint8_t>& vbuf, std::vector<std::uint8_t>& abuf) {
  TraceLine("TimeShift.dat cannot be written: live view goes on without time-shift");
  m_bypass = 1;
  if (!m_writeFailReported) {
    m_writeFailReported = true;
    if (m_host) m_host->TSWriteFailed();
  }
  // The reader lets go of the output rings first: one writer each.
  while (m_writerRun && m_reader.joinable() && m_readerRun && !m_readerParked) Sleep(1);
  // What it left there is older than what comes now.
  RequestOutputDrain();
  // The decode threads empty the rings on their next call. The wait is limited because one that is
  // not running would never clear its flag.
  const DWORD since = GetTickCount();
  while (m_writerRun && (m_drainVideoOut || m_drainAudioOut) && GetTickCount() - since < m_cfg.drainWaitMs) Sleep(1);
  m_bypassNeedKey = 1;
  while (m_writerRun) {
    ApplyInputDrains();
    const bool movedVideo = PassOne(true, vbuf);
    const bool movedAudio = PassOne(false, abuf);
    if (!movedVideo && !movedAudio) Sleep(1);
  }
}

// ---- reader ----------------------------------------------------------------

bool TZ_AV_TimeShift::ReadExact(void* dst, std::size_t n) {
  // A short read counts as failure, whether it comes from the end of the file or from an error.
  return std::fread(dst, 1, n, m_readFile) == n;
}

// Returns true once the record is in the ring. With retry false a full ring loses the record after
// one attempt; with retry true, false means that a stop, a move or the bypass broke the wait.
bool TZ_AV_TimeShift::PutOutput(bool video, const std::uint8_t* rec, unsigned len, bool retry) {
  TZ_AV_RingBuffer* ring = video ? m_videoOut.get() : m_audioOut.get();
  while (ring->Write(rec, len) != 0) {
    // A full ring waits for the decoder, but never holds up a move, nor the
    // writer taking over the rings.
    if (!retry || !m_readerRun || m_moveRequests.load() > 0 || m_bypass.load()) return false;
    Sleep(1);
  }
  return true;
}

// Plays published nodes in order. A pass takes m_seekMutex, checks the header at m_hTSRpos against
// the expected node, sends the entries to the output rings and then advances. A pass that fails
// leaves the position alone and the same node is tried again. As the mutex is held for the whole
// node, a move cannot change the position halfway through.
void TZ_AV_TimeShift::StartTSDeMuxThread() {
  m_seek = 0;
  m_nReReadCount = 1;
  m_sTSFileNoteR = TSFileNote{};
  m_readerId = 0;
  m_readerOffset = 0;
  {
    Hold seek(m_seekMutex.get());
    m_hTSRpos = 0;
    m_nextNode = 1;
  }
  // Kept outside the loop, so that a wait for a key picture can run on into the next node.
  bool keyFound = false;
  unsigned keyTime = 0;
  Log("TZ_AV_NetGraph::StartTSDeMuxThread\n");
  std::vector<std::uint8_t> buf(kVideoRecordBytes);

  // Since when an output drain waits for its decode thread.
  bool drainWaiting = false;
  DWORD drainSince = 0;
  // True while the reader has to hold back because old records are still in an output ring. After
  // drainWaitMs it gives false even though a flag is still set.
  auto drainPending = [&]() {
    if (!m_drainVideoOut && !m_drainAudioOut) {
      drainWaiting = false;
      return false;
    }
    // A decode thread that never comes (no audio renderer) does not hold
    // the store for ever.
    if (!drainWaiting) {
      drainWaiting = true;
      drainSince = GetTickCount();
    }
    return GetTickCount() - drainSince < m_cfg.drainWaitMs;
  };
  m_readerParked = 0;
  while (m_readerRun) {
    // Records bypass the file: the writer feeds the output rings now.
    if (m_bypass) {
      // Tells PassThrough that this thread no longer writes to the output rings.
      m_readerParked = 1;
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    // 1. Idle.
    if (m_pause) drainWaiting = false;
    // Stepping aside for a counted move before locking gives the waiting control call its turn at
    // m_seekMutex.
    if (!m_readFile || !m_storeReady || m_pause || m_seek || m_netRestart || m_moveRequests.load() > 0 ||
        drainPending()) {
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    // 2.
    Hold seek(m_seekMutex.get());
    // Checked again under the mutex: a move may have finished between the first check and the
    // lock.
    if (m_netRestart || drainPending()) {
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    // 3. Only complete nodes are read.
    const std::uint32_t w = m_writerId.load();
    if (m_nextNode > w) {
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    // 4. The node header.
    std::clearerr(m_readFile);
    std::uint8_t head[kTSFileNoteSize];
    if (fseeko(m_readFile, static_cast<off_t>(m_hTSRpos), SEEK_SET) != 0 || !ReadExact(head, sizeof head)) {
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    const TSFileNote note = UnpackTSFileNote(head);
    // 5. A broken node is tried again later.
    if (note.nVideoFrames > kMaxEntriesPerNode || note.nAudioFrames > kMaxEntriesPerNode) {
      TraceLine("broken node nVideoFrames = %u nAudioFrames = %u, m_hTSRpos = %llu", note.nVideoFrames,
                note.nAudioFrames, static_cast<unsigned long long>(m_hTSRpos));
      Sleep(m_cfg.brokenNodeSleepMs);
      continue;
    }
    // 6. Not the node that belongs here yet (a placeholder or an older lap).
    if (note.noteid > w || note.noteid < m_nextNode || note.fileOffSet != m_hTSRpos) {
      Sleep(m_cfg.nodeSleepMs);
      continue;
    }
    m_sTSFileNoteR = note;
    m_readerId = note.noteid;
    // The writer measures its distance to the reader from this offset, so it is set before the
    // entries are read.
    m_readerOffset = note.fileOffSet;

    // 7. The entries.
    const bool waitKey = m_waitKey.load() != 0;
    bool damaged = false, interrupted = false;
    // The video entries all stand before the audio, so the index alone tells the kind.
    const std::uint32_t total = note.nVideoFrames + note.nAudioFrames;
    for (std::uint32_t i = 0; i < total && m_readerRun; ++i) {
      const bool video = i < note.nVideoFrames;
      std::uint8_t lenBytes[AV_RECORD_LEN_BYTES];
      if (!ReadExact(lenBytes, sizeof lenBytes)) {
        damaged = true;
        break;
      }
      const std::uint32_t len = AvLoadLe32(lenBytes);
      // Checked before the buffer is resized, so a damaged length cannot ask for a huge
      // allocation.
      if (len < AV_RECORD_HEADER_BYTES || len > kMaxEntryBytes) {
        damaged = true;
        break;
      }
      if (buf.size() < len) buf.resize(len);
      if (!ReadExact(buf.data(), len)) {
        damaged = true;
        break;
      }
      const unsigned t = TimeStamp(buf.data(), len);
      bool written = true;
      if (video) {
        if (!waitKey) {
          written = PutOutput(true, buf.data(), len, true);
        } else if (IsKeyRecord(buf.data(), len) && !keyFound) {
          // After a channel change, video before the first key picture is skipped. What follows is
          // offered once without waiting, so a full ring loses records here instead of delaying
          // the new channel.
          PutOutput(true, buf.data(), len, false);
          keyTime = t;
          keyFound = true;
          TraceLine("---------first key frame after the channel change video pts = %u len = %u", t, len);
        } else if (keyFound) {
          PutOutput(true, buf.data(), len, false);
        }
      } else {
        if (!waitKey) written = PutOutput(false, buf.data(), len, true);
        else if (t > keyTime) PutOutput(false, buf.data(), len, false);
      }
      if (!written) {
        interrupted = true;
        break;
      }
      if (m_cfg.recordSleepMs) Sleep(m_cfg.recordSleepMs);
    }
    if (damaged) {
      // Overwritten under the reader or cut short: read it again later.
      Sleep(m_cfg.brokenNodeSleepMs);
      continue;
    }
    if (interrupted || !m_readerRun) continue;  // a move decides where to go on
    if (keyFound) {
      // Cleared after a complete node that held the key picture; from the next node on, full rings
      // are waited for again.
      m_waitKey = 0;
      keyFound = false;
    }
    m_nextNode = note.noteid + 1;
    // With 100 nodes a lap, node 100 sends the reader back to offset 0 to look for node 101 in lap
    // 2. Otherwise the file position behind the last entry is where the next header begins.
    if (note.noteid % m_cfg.lapNodes == 0) {
      TraceLine("++++++++++++lap %d of the file read, reading from the start+++++", m_nReReadCount.load());
      m_nReReadCount = LapOf(note.noteid, m_cfg.lapNodes) + 1;
      m_hTSRpos = 0;
    } else {
      m_nReReadCount = LapOf(note.noteid, m_cfg.lapNodes);
      m_hTSRpos = static_cast<std::uint64_t>(ftello(m_readFile));
    }
    // 8.
    Sleep(m_cfg.nodeSleepMs);
  }
  m_waitKey = 0;
  m_storeReady = 0;
  TraceLine("----DeMux Thread exit");
  m_readerExit.Set();
}

// ---- moves -----------------------------------------------------------------

const TSFileNote* TZ_AV_TimeShift::FindNode(std::uint32_t id) const {
  // The caller must hold m_tsMutex for as long as it uses the pointer, since a node added by the
  // writer can move the vector's contents.
  for (const auto& n : m_nodeIndex)
    if (n.noteid == id) return &n;
  return nullptr;
}

// Needs m_seekMutex held. The offset and the number change together because the reader accepts a
// header only if both match; the lap keeps the writer's overrun check right.
void TZ_AV_TimeShift::MoveReaderTo(const TSFileNote& node) {
  m_hTSRpos = node.fileOffSet;
  m_nextNode = node.noteid;
  m_nReReadCount = LapOf(node.noteid, m_cfg.lapNodes);
}

namespace {
// Counts a pending move for the reader while it lives.
struct MoveRequest {
  // Made before the mutex is asked for: a reader stuck on a full output ring sees the count, lets
  // go of its node and frees m_seekMutex. It is a counter so that moves from several threads can
  // overlap.
  explicit MoveRequest(std::atomic<int>& c) : c_(c) { c_.fetch_add(1); }
  ~MoveRequest() { c_.fetch_sub(1); }
  std::atomic<int>& c_;
};
}  // namespace

// In state 1 it looks the node up in the index and moves the reader there. In state 2 the stored
// data is of no use at the new position, so the store is restarted and the writer waits for that
// position in the input. Other states return 0 and do nothing.
int TZ_AV_TimeShift::SetTSPlayPos(unsigned& position) {
  const int state = m_state.load();
  const unsigned p = position;
  if (m_bypass) return E_FAIL;  // nothing is stored to seek in
  if (state == 1) {
    const std::int64_t w0 = m_writerId.load();
    if (w0 <= static_cast<std::int64_t>(m_cfg.seekMinNodes)) {
      TraceLine("fewer than %u nodes written, no seek", m_cfg.seekMinNodes + 1);
      return E_FAIL;
    }
    MoveRequest move(m_moveRequests);
    Hold seek(m_seekMutex.get());
    Hold ts(m_tsMutex.get());
    // Read again under the lock, as the writer may have published nodes since the first check.
    const std::int64_t W = m_sTSFileNoteW.noteid;
    const std::int64_t back = m_cfg.seekMinNodes;
    std::int64_t t = p == 0 ? 1 : p;
    if (m_nReWriteCount > 1) {
      // Once the file has wrapped, positions are relative to the newest node. With W at 5000,
      // wrappedScaleEnd at 3600 and position 1000, the target is node 2400. Positions from
      // wrappedNewestFrom up to lapNodes go to the newest node allowed, W - back.
      if (p >= m_cfg.wrappedNewestFrom && p <= m_cfg.lapNodes) {
        t = W - back;
      } else {
        t = t + W - static_cast<std::int64_t>(m_cfg.wrappedScaleEnd);
        if (t >= W - back) t = W - back;
      }
    } else if (t + back >= W) {
      // Keeps the reader behind the writer: with W at 20 and 3 nodes back, position 18 becomes
      // node 17.
      t = W - back;
    }
    TraceLine("---------TimeShift Seek Pos = %lld---------------", static_cast<long long>(t));
    if (t <= 0 || !FindNode(static_cast<std::uint32_t>(t))) {
      TraceLine("AV found no node for the seek, returning");
      return E_FAIL;
    }
    const TSFileNote* keyNode = nullptr;
    // Looks at the target and up to 14 nodes after it for a key picture. Running past the newest
    // node ends the search with E_FAIL, and the reader stays where it was.
    for (std::int64_t k = t; k < t + 15; ++k) {
      const TSFileNote* n = FindNode(static_cast<std::uint32_t>(k));
      if (!n) return E_FAIL;
      if (n->nKeyFrame == 1) {
        keyNode = n;
        break;
      }
    }
    if (!keyNode) {
      TraceLine("nCount >= 15 no key frame, returning");
      return E_FAIL;
    }
    m_seek = 1;
    MoveReaderTo(*keyNode);
    RequestOutputDrain();
    TraceLine("m_nReReadCount = %d", m_nReReadCount.load());
    // Uses the position asked for, not the node found, so the display shows what the user chose.
    m_framesPlayed = static_cast<unsigned>(m_nVideoPackCount.load()) * p;
    m_seek = 0;
    m_netHold = 0;
    return 0;
  }
  if (state == 2) {
    MoveRequest move(m_moveRequests);
    Log("TZ_AV_NetGraph::SetTSPlayPos WaitForSingleObject before\n");
    Hold seek(m_seekMutex.get());
    Log("TZ_AV_NetGraph::SetTSPlayPos WaitForSingleObject after\n");
    // Stays set after this call; the writer clears it when a picture near m_netStartPos arrives.
    m_seek = 1;
    m_netHold = 0;
    m_netStartPos = static_cast<int>(p * 1000);
    m_hTSRpos = 0;
    m_nextNode = 1;
    ClearNodeIndex();
    m_sTSFileNoteR.noteid = 0;
    m_readerId = 0;
    m_nReReadCount = 1;
    m_netRestart = 1;
    // Raised after m_netRestart is set, so a writer that gives up its node because of the new
    // number finds the restart flag on its next pass.
    m_restartGen.fetch_add(1);
    m_waitKey = 1;
    m_framesPlayed = static_cast<unsigned>(m_nVideoPackCount.load()) * p;
    if (m_host) m_host->TSGraphStop();
    RequestOutputDrain();
    RequestInputDrain(true, true);
    Log("TZ_AV_NetGraph::SetTSPlayPos() after\n");
    return 0;
  }
  return 0;
}

// Resumes after a pause. In state 1 it first checks whether the writer has overwritten the place
// where the reader stopped and, if so, moves the reader to a newer node.
int TZ_AV_TimeShift::TimeShiftPlay() {
  const int state = m_state.load();
  if (state == 1 && !m_bypass) {
    Log("TZ_AV_NetGraph::TimeShiftPlay(void)\n");
    const std::int64_t R = m_readerId.load();
    const std::int64_t W = m_writerId.load();
    const std::int64_t margin = m_cfg.resumeMarginNodes;
    std::int64_t c = R;
    // The margin makes the reader count as a little further behind. With 100 nodes a lap, a margin
    // of 5 and the reader at 50, the position used is 45; a writer at 145 is still in time, and
    // one at 146 causes the move.
    if (R - margin > 0 && R - margin <= static_cast<std::int64_t>(m_cfg.lapNodes)) c = R - margin;
    const std::int64_t lag = W - c;
    TraceLine("writer node %lld reader node %lld lag %lld", static_cast<long long>(W),
              static_cast<long long>(R), static_cast<long long>(lag));
    if (lag > static_cast<std::int64_t>(m_cfg.lapNodes)) {
      // The writer overwrote what the reader would read next.
      MoveRequest move(m_moveRequests);
      Hold seek(m_seekMutex.get());
      Hold ts(m_tsMutex.get());
      const std::int64_t newest = m_sTSFileNoteW.noteid;
      const std::int64_t target = newest - static_cast<std::int64_t>(m_cfg.resumeBackNodes);
      TraceLine("the writer passed the reader, moving to node %lld", static_cast<long long>(target));
      if (target <= 0 || !FindNode(static_cast<std::uint32_t>(target))) {
        TraceLine("&&&&&&&no offset found for the node");
      } else {
        // Searches forward from the target to the newest node. If none holds a key picture, the
        // position is left unchanged.
        for (std::int64_t k = target; k <= newest; ++k) {
          const TSFileNote* n = FindNode(static_cast<std::uint32_t>(k));
          if (n && n->nKeyFrame == 1) {
            MoveReaderTo(*n);
            RequestOutputDrain();
            break;
          }
        }
      }
    }
  } else if (state == 2) {
    Log("-----netFileStream TZ_AV_NetGraph::TimeShiftPlay(void)\n");
  } else if (state != 1) {
    return 0;
  }
  m_pause = 0;
  // The reader thread is released first and gets this time to put records into the output rings
  // before the graph runs.
  Sleep(m_cfg.resumeSettleMs);
  m_netHold = 0;
  if (m_host) m_host->TSGraphRun();
  return 0;
}

// Stops the reader and the graph while the writer goes on storing, which is what makes a later
// catch-up possible.
int TZ_AV_TimeShift::TimeShiftPasue() {
  const int state = m_state.load();
  if (state == 1 || state == 2) {
    Log("-----TZ_AV_NetGraph::TimeShiftPasue(void) before\n");
    m_pause = 1;
    if (m_host) m_host->TSGraphStop();
    Log("TZ_AV_NetGraph::TimeShiftPasue(void) after\n");
  }
  return 0;
}

// Skips to the newest node and throws away what is queued from the old channel. Outside state 1
// emptying the input rings is enough, as no stored position has to move.
int TZ_AV_TimeShift::ChangeChannel() {
  const int state = m_state.load();
  if (state != 1) {
    RequestInputDrain(true, true);
    return 0;
  }
  if (m_bypass) {
    // Live without the store: the old channel's records go, the new one
    // starts at its first key frame.
    m_bypassNeedKey = 1;
    RequestInputDrain(true, true);
    RequestOutputDrain();
    return 0;
  }
  if (!m_storeReady) return E_FAIL;
  TraceLine("-------------AV channel change-------------begin");
  {
    MoveRequest move(m_moveRequests);
    Hold seek(m_seekMutex.get());
    Hold ts(m_tsMutex.get());
    const std::uint32_t W = m_sTSFileNoteW.noteid;
    const TSFileNote* newest = FindNode(W);
    // With so few nodes, or without an index entry for the newest one, nothing is moved or drained
    // and the call still returns 0.
    if (W <= 3 || !newest) {
      TraceLine("one of the first 4 nodes");
    } else {
      MoveReaderTo(*newest);
      // The newest node can begin between key pictures, so output starts again at the first key
      // found from there on.
      m_waitKey = 1;
      RequestInputDrain(true, true);
      RequestOutputDrain();
      m_framesPlayed = static_cast<unsigned>(m_nVideoPackCount.load()) * W;
    }
  }
  TraceLine("-------------AV channel change-------------end");
  return 0;
}
