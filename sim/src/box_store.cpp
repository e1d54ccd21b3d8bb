/*
 * Simulates the box's recorder: a clock and task list, a disk of recordings, file download and
 * playback. Answer sorts commands by family into three handlers, which work on state guarded by
 * m_. Downloads and playback need a request naming the file first and a start naming the same file
 * after it. The start hands copies to a single background job that sends frames through the AV
 * server. That job is steered by jobStop_ and seekTo_ instead of the mutex, and starting a new one
 * ends the one before.
 */
#include "sim/box_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "net/avlive.h"
#include "net/wire.h"

namespace boxsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kResultOffset = 100;
constexpr std::size_t kTaskOffset = 104;
constexpr std::size_t kZoneOffset = 32;
constexpr std::size_t kZoneTextOffset = 36;
constexpr std::size_t kDLSizeOffset = 38;
constexpr std::size_t kDLUiStateOffset = 42;
// One offset serves both directions: the request carries a flag there, and a refusal puts its
// reason there.
constexpr std::size_t kDLFlagOffset = 50;
constexpr std::size_t kPBSeekOffset = 70;
constexpr std::size_t kPBWidthOffset = 54;
constexpr std::size_t kPBHeightOffset = 58;
constexpr std::size_t kPBDurationOffset = 66;
constexpr std::size_t kPBFlagOffset = 74;
constexpr std::uint32_t kReasonRecording = 1;
constexpr std::uint32_t kReasonNoFile = 2;
constexpr std::uint32_t kListEmptyDisk = 2;

// BoxRecInfo offsets.
constexpr std::uint8_t kRecInfoMarker = 0x0D;
// The storage area holds 8 entries of 21 bytes, which is why the task count follows at 75 + 8 * 21
// = 243.
constexpr std::size_t kRecClock = 1, kRecZone = 41, kRecStorageCount = 74, kRecStorages = 75;
constexpr std::size_t kRecTaskCount = 243, kRecTasks = 244;

// Copies the bytes instead of casting the pointer, because offsets such as 38 or 50 are not
// aligned for a 32-bit read.
std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, h.body + off, 4);
  return v;
}
void PutU32(std::uint8_t* p, std::size_t off, std::uint32_t v) { WireStoreU32(p + off, v); }

// The entry is taken byte for byte, which lets the start commands compare it with the requested
// one by memcmp.
BOX_FILE_ENTRY EntryOf(const DUD_HEADER& h) {
  BOX_FILE_ENTRY e;
  std::memcpy(&e, h.body, sizeof e);
  return e;
}

// Reading is bounded by the field size, so a name that fills the field needs no terminator.
std::string NameOf(const BOX_FILE_ENTRY& e) {
  WireReader r(e.name, sizeof e.name);
  return r.Text(sizeof e.name);
}

SimReply Status(std::uint32_t status) {
  SimReply r;
  r.status = status;
  return r;
}

// An RC reply: the 190-byte payload with the result at offset 100 and,
// for the clock and zone commands, the clock text first.
SimReply RCDone(std::uint32_t result, const std::string& clock = {}) {
  SimReply r;
  r.payload.assign(DUD_RC_BODY_SIZE, 0);
  // At most 31 clock bytes are copied, so a zero remains before offset 32, where the zone field of
  // a request begins.
  std::memcpy(r.payload.data(), clock.data(), std::min<std::size_t>(clock.size(), 31));
  PutU32(r.payload.data(), kResultOffset, result);
  return r;
}

}  // namespace

// Works with the same whole milliseconds per frame as PlayJob, so the announced length fits the
// timestamps sent. At 25 fps a frame lasts 40 ms, and 50 frames played twice give 4000; at 30 fps
// a frame counts as 33 ms. A result too large for 32 bits is capped, and zero or negative fps and
// loops count as 1.
std::uint32_t BoxPlayDurationMs(const AvMedia& media, const BoxPlayOptions& options) {
  const std::uint64_t videoMs = 1000 / static_cast<std::uint64_t>(std::max(1, media.videoFps));
  const std::uint64_t ms = static_cast<std::uint64_t>(std::max(1, options.loops)) * media.video.size() * videoMs;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFFu));
}

// Byte 0 stays zero, the number of pieces is at 1 and the entries start at 5. The list is flat, so
// the grouping is carried by pieceCount: recordings with 3 and 1 pieces give four entries with the
// counts 3, 1, 1 and 1.
std::vector<std::uint8_t> BuildFileListPayload(const std::vector<BoxRecording>& recordings) {
  std::uint32_t count = 0;
  for (const auto& rec : recordings) count += static_cast<std::uint32_t>(rec.pieces.size());
  std::vector<std::uint8_t> out(5 + count * sizeof(BOX_FILE_ENTRY), 0);
  std::memcpy(out.data() + 1, &count, 4);
  std::size_t off = 5;
  for (const auto& rec : recordings) {
    for (std::size_t i = 0; i < rec.pieces.size(); ++i) {
      const BoxPiece& p = rec.pieces[i];
      BOX_FILE_ENTRY e;
      // Clearing the entry pads a short name with zeros and keeps stray stack bytes out of the
      // payload.
      std::memset(&e, 0, sizeof e);
      std::memcpy(e.name, p.name.data(), std::min(p.name.size(), sizeof e.name));
      e.fileId = p.fileId;
      e.pieceCount = static_cast<std::uint16_t>(i == 0 ? rec.pieces.size() : 1);
      e.flag = p.flag;
      std::memcpy(out.data() + off, &e, sizeof e);
      off += sizeof e;
    }
  }
  return out;
}

std::vector<BoxStorageDevice> DefaultStorages() { return {{1, "SIMULATED-DISK-1", 20000}}; }

// Builds the fixed-size record for the task query. A storage entry is an id, a 16-byte name and
// the free space at 17, so the second one starts at 75 + 21 = 96. Storages beyond 8 and tasks
// beyond kMaxTasks are left out, and the count bytes give the number actually written.
std::vector<std::uint8_t> BuildRecInfo(const std::string& clock, std::uint8_t zone,
                                       const std::vector<BoxTask>& tasks,
                                       const std::vector<BoxStorageDevice>& storages) {
  std::vector<std::uint8_t> b(BOX_REC_INFO_SIZE, 0);
  b[0] = kRecInfoMarker;
  std::memcpy(b.data() + kRecClock, clock.data(), std::min<std::size_t>(clock.size(), 19));
  b[kRecZone] = zone;
  const std::size_t ns = std::min<std::size_t>(storages.size(), 8);
  b[kRecStorageCount] = static_cast<std::uint8_t>(ns);
  for (std::size_t i = 0; i < ns; ++i) {
    std::uint8_t* s = b.data() + kRecStorages + i * 21;
    s[0] = storages[i].id;
    std::memcpy(s + 1, storages[i].name.data(), std::min<std::size_t>(storages[i].name.size(), 16));
    std::memcpy(s + 17, &storages[i].freeMb, 4);
  }
  const std::size_t n = std::min(tasks.size(), BoxStore::kMaxTasks);
  b[kRecTaskCount] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i)
    std::memcpy(b.data() + kRecTasks + i * BOX_TASK_RECORD_SIZE, tasks[i].data(), BOX_TASK_RECORD_SIZE);
  return b;
}

// Sends the task record at the start of the body of a message that answers no request. Answers
// from the client are collected by AnswerRC and read through WarningAnswers.
bool PushRecordingWarning(CmdServer& cmd, const BoxTask& task) {
  SimReply r;
  r.cmd = DUD_RC_WARNING;
  r.seq = 0;
  std::memcpy(r.body.data(), task.data(), task.size());
  return cmd.Push(r);
}

// The job uses this object, and destroying a std::thread that is still joinable would end the
// program, so it is joined first.
BoxStore::~BoxStore() { StopJob(); }

void BoxStore::Reset() {
  // This comes before the lock: the pace callback runs on the job thread and may call a method
  // that needs m_, so joining while holding it could hang.
  StopJob();
  std::lock_guard lk(m_);
  clock_ = "2026:12:14:08:30";
  zone_ = 14;
  zoneText_ = "GMT+00:00";
  tasks_.clear();
  storages_ = DefaultStorages();
  recInfoBytes_.reset();
  recordings_.clear();
  media_ = {};
  playOptions_ = {};
  recordingNow_ = false;
  transferPieceBytes_ = 8192;
  transferPace_ = nullptr;
  requested_.reset();
  playFile_.reset();
  answers_.clear();
  seeks_.clear();
  stops_ = 0;
}

void BoxStore::SetRecordings(std::vector<BoxRecording> recordings) {
  std::lock_guard lk(m_);
  recordings_ = std::move(recordings);
}
std::vector<BoxRecording> BoxStore::Recordings() const {
  std::lock_guard lk(m_);
  return recordings_;
}
// A playback already running has its own copy, so new media takes effect at the next start.
void BoxStore::SetPlayMedia(AvMedia media, BoxPlayOptions options) {
  std::lock_guard lk(m_);
  media_ = std::move(media);
  playOptions_ = options;
}
void BoxStore::SetRecordingNow(bool on) {
  std::lock_guard lk(m_);
  recordingNow_ = on;
}
void BoxStore::SetTransferPieceBytes(std::uint32_t bytes) {
  std::lock_guard lk(m_);
  // TransferJob steps by this amount, and a step of 0 would never reach the end.
  transferPieceBytes_ = std::max<std::uint32_t>(1, bytes);
}
void BoxStore::SetTransferPace(std::function<void(const std::string&, std::size_t)> pace) {
  std::lock_guard lk(m_);
  transferPace_ = std::move(pace);
}
void BoxStore::SetStorages(std::vector<BoxStorageDevice> storages) {
  std::lock_guard lk(m_);
  storages_ = std::move(storages);
}

void BoxStore::SetTasks(std::vector<BoxTask> tasks) {
  std::lock_guard lk(m_);
  tasks_ = std::move(tasks);
}

void BoxStore::SetClock(std::string clock) {
  std::lock_guard lk(m_);
  clock_ = std::move(clock);
}

// A given block replaces the built record in the task query as it stands; an empty optional
// returns to the built one.
void BoxStore::SetRecInfoBytes(std::optional<std::vector<std::uint8_t>> bytes) {
  std::lock_guard lk(m_);
  recInfoBytes_ = std::move(bytes);
}

std::string BoxStore::Clock() const {
  std::lock_guard lk(m_);
  return clock_;
}
std::uint32_t BoxStore::Zone() const {
  std::lock_guard lk(m_);
  return zone_;
}
std::string BoxStore::ZoneText() const {
  std::lock_guard lk(m_);
  return zoneText_;
}
std::vector<BoxTask> BoxStore::Tasks() const {
  std::lock_guard lk(m_);
  return tasks_;
}
std::vector<std::uint32_t> BoxStore::WarningAnswers() const {
  std::lock_guard lk(m_);
  return answers_;
}
std::vector<std::uint32_t> BoxStore::Seeks() const {
  std::lock_guard lk(m_);
  return seeks_;
}
int BoxStore::PlaybackStops() const {
  std::lock_guard lk(m_);
  return stops_;
}

// Polls every 5 ms until the job is over or the time is up. It also returns true at once if no job
// was ever started.
bool BoxStore::WaitJobDone(int timeoutMs) const {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (jobActive_) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void BoxStore::StartJob(std::function<void()> fn) {
  std::lock_guard lk(jobMutex_);
  // A thread that has finished by itself is still joinable and must be joined before job_ can be
  // assigned again.
  if (job_.joinable()) {
    jobStop_ = true;
    job_.join();
  }
  // The flag is cleared only after the join, or the old job could miss its stop. jobActive_ is set
  // before the thread exists, so a WaitJobDone right after the start does not take the job for
  // finished.
  jobStop_ = false;
  jobActive_ = true;
  job_ = std::thread([this, fn = std::move(fn)] {
    fn();
    jobActive_ = false;
  });
}

// Returns once the job has ended; calling it again is harmless because a joined thread is no
// longer joinable. It must not be called from the job itself, for instance through the pace
// callback, since that would wait for its own end.
void BoxStore::StopJob() {
  std::lock_guard lk(jobMutex_);
  if (!job_.joinable()) return;
  jobStop_ = true;
  job_.join();
  jobActive_ = false;
}

// Needs m_ held by the caller, and the pointer is good only until recordings_ changes. Both the id
// and the name must match; otherwise the result is null.
const BoxPiece* BoxStore::FindPiece(const BOX_FILE_ENTRY& e) const {
  const std::string name = NameOf(e);
  for (const auto& rec : recordings_)
    for (const auto& p : rec.pieces)
      if (p.fileId == e.fileId && p.name == name) return &p;
  return nullptr;
}

std::optional<std::vector<SimReply>> BoxStore::Answer(const SimFrame& f, AvServer* av) {
  switch (DudFamily(f.header.cmd)) {
    case DUD_FAMILY_RC: return AnswerRC(f);
    case DUD_FAMILY_DL: return AnswerDL(f, av);
    case DUD_FAMILY_PB: return AnswerPB(f, av);
    default: return std::nullopt;
  }
}

std::vector<SimReply> BoxStore::AnswerRC(const SimFrame& f) {
  const DUD_CMD cmd = f.header.cmd;
  std::lock_guard lk(m_);
  // Handled ahead of the size check because it carries its value in the header body. The empty
  // list means that no reply goes out.
  if (cmd == DUD_RC_WARN_ANSWER) {
    answers_.push_back(BodyU32(f.header, 0));
    return {};
  }
  // Every other request carries the whole 190-byte payload.
  if (f.payload.size() != DUD_RC_BODY_SIZE) return {Status(DUD_STATUS_DONE_SPECIAL)};
  const std::uint8_t* p = f.payload.data();
  WireReader r(p, f.payload.size());
  switch (cmd) {
    case DUD_RC_SET_CLOCK:
      clock_ = r.Text(BOX_CLOCK_TEXT_BYTES);
      return {RCDone(0, clock_)};
    case DUD_RC_CMD02:
      r.Seek(kZoneOffset);
      zone_ = r.U32();
      zoneText_ = r.Text(BOX_ZONE_TEXT_BYTES);
      return {RCDone(0, clock_)};
    case DUD_RC_GET_TASKS: {
      SimReply reply;
      // Bytes set through SetRecInfoBytes win over the record built from the current state.
      reply.payload = recInfoBytes_ ? *recInfoBytes_
                                    : BuildRecInfo(clock_, static_cast<std::uint8_t>(zone_), tasks_, storages_);
      return {reply};
    }
    case DUD_RC_ADD_TASK: {
      if (tasks_.size() >= kMaxTasks) return {Status(DUD_STATUS_DONE_SPECIAL)};
      BoxTask t;
      std::memcpy(t.data(), p + kTaskOffset, t.size());
      // The id sent by the client is replaced by the lowest free one: with 1, 2 and 4 taken, the
      // new task gets 3. The reply returns it as the result.
      std::uint8_t id = 1;
      while (std::any_of(tasks_.begin(), tasks_.end(), [&](const BoxTask& x) { return x[0] == id; })) ++id;
      t[0] = id;
      tasks_.push_back(t);
      return {RCDone(id)};
    }
    case DUD_RC_DEL_TASK: {
      std::uint32_t id = 0;
      // In a delete request the id sits where replies carry their result. It is read as 32 bits,
      // so a value above 255 that is not the delete-all id matches no task.
      std::memcpy(&id, p + kResultOffset, 4);
      if (id == BOX_TASK_ID_ALL) {
        tasks_.clear();
        return {RCDone(id)};
      }
      const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const BoxTask& x) { return x[0] == id; });
      if (it == tasks_.end()) return {Status(DUD_STATUS_DONE_SPECIAL)};
      tasks_.erase(it);
      return {RCDone(id)};
    }
    case DUD_RC_MOD_TASK: {
      BoxTask t;
      std::memcpy(t.data(), p + kTaskOffset, t.size());
      const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const BoxTask& x) { return x[0] == t[0]; });
      if (it == tasks_.end()) return {Status(DUD_STATUS_DONE_SPECIAL)};
      *it = t;
      return {RCDone(t[0])};
    }
    default:
      return {Status(DUD_STATUS_DONE_SPECIAL)};
  }
}

std::vector<SimReply> BoxStore::AnswerDL(const SimFrame& f, AvServer* av) {
  const DUD_CMD cmd = f.header.cmd;
  // Ending a transfer joins the job thread, so it is dealt with before m_ is taken.
  if (cmd == DUD_DL_END) {
    StopJob();
    return {SimReply{}};
  }
  std::unique_lock lk(m_);
  switch (cmd) {
    case DUD_DL_LIST: {
      if (recordings_.empty()) {
        // An empty disk: reason 2 (a disk without recordings).
        SimReply empty = Status(DUD_STATUS_DONE_SPECIAL);
        PutU32(empty.body.data(), 0, kListEmptyDisk);
        return {empty};
      }
      SimReply r;
      r.payload = BuildFileListPayload(recordings_);
      return {r};
    }
    case DUD_DL_REQUEST: {
      const BOX_FILE_ENTRY e = EntryOf(f.header);
      const BoxPiece* piece = FindPiece(e);
      SimReply r;
      // Flag 2 lets the request through even while the box is recording, and a granted request
      // then ends that recording. This test comes before the missing-file test, so a recording box
      // gives reason 1 for an unknown file too.
      if (recordingNow_ && BodyU32(f.header, kDLFlagOffset) != 2) {
        r.status = DUD_STATUS_DONE_SPECIAL;
        PutU32(r.body.data(), kDLFlagOffset, kReasonRecording);
        return {r};
      }
      if (!piece) {
        r.status = DUD_STATUS_DONE_SPECIAL;
        PutU32(r.body.data(), kDLFlagOffset, kReasonNoFile);
        return {r};
      }
      recordingNow_ = false;
      requested_ = e;
      PutU32(r.body.data(), kDLSizeOffset, static_cast<std::uint32_t>(piece->bytes.size()));
      return {r};
    }
    case DUD_DL_START: {
      const BOX_FILE_ENTRY e = EntryOf(f.header);
      const BoxPiece* piece = requested_ ? FindPiece(e) : nullptr;
      // The start must repeat the granted entry byte for byte, and the piece must still be on the
      // disk. A refused start leaves the grant in place, while a successful one uses it up.
      if (!piece || std::memcmp(&*requested_, &e, sizeof e) != 0) return {Status(DUD_STATUS_DONE_SPECIAL)};
      // Everything the job needs is copied while the lock is held, since a later delete would
      // leave the piece pointer dangling.
      BoxPiece copy = *piece;
      const std::uint32_t pieceBytes = transferPieceBytes_;
      auto pace = transferPace_;
      requested_.reset();
      // StartJob may wait for the previous job, whose pace callback may need m_, so the lock is
      // given up first.
      lk.unlock();
      StartJob([this, av, copy = std::move(copy), pieceBytes, pace = std::move(pace)] {
        TransferJob(av, copy, pieceBytes, pace);
      });
      return {SimReply{}};
    }
    case DUD_DL_DELETE: {
      const BOX_FILE_ENTRY e = EntryOf(f.header);
      const std::string name = NameOf(e);
      for (auto rec = recordings_.begin(); rec != recordings_.end(); ++rec) {
        const auto it = std::find_if(rec->pieces.begin(), rec->pieces.end(), [&](const BoxPiece& p) {
          return p.fileId == e.fileId && p.name == name;
        });
        if (it == rec->pieces.end()) continue;
        rec->pieces.erase(it);
        // A recording goes when its last piece does. The erase ends the use of the iterator, so
        // the function returns without continuing the loop.
        if (rec->pieces.empty()) recordings_.erase(rec);
        return {SimReply{}};
      }
      return {Status(DUD_STATUS_DONE_SPECIAL)};
    }
    default:
      return {Status(DUD_STATUS_DONE_SPECIAL)};
  }
}

std::vector<SimReply> BoxStore::AnswerPB(const SimFrame& f, AvServer* av) {
  const DUD_CMD cmd = f.header.cmd;
  if (cmd == DUD_PB_STOP || cmd == DUD_PB_CMD05) {
    // The job is over before live is released, so live pictures do not mix with frames of the
    // recording.
    StopJob();
    // Stopped, the box goes back to live; moving to the next piece it stays
    // on its recordings.
    if (cmd == DUD_PB_STOP && av) av->HoldLive(false);
    std::lock_guard lk(m_);
    ++stops_;
    playFile_.reset();
    return {SimReply{}};
  }
  std::unique_lock lk(m_);
  switch (cmd) {
    case DUD_PB_REQUEST_FILE: {
      const BOX_FILE_ENTRY e = EntryOf(f.header);
      SimReply r;
      // The entry is echoed in refusals as well as in the granted reply.
      std::memcpy(r.body.data(), &e, sizeof e);
      if (recordingNow_ && BodyU32(f.header, kPBFlagOffset) != 2) {
        r.status = DUD_STATUS_DONE_SPECIAL;
        PutU32(r.body.data(), kPBFlagOffset, kReasonRecording);
        return {r};
      }
      if (!FindPiece(e)) {
        r.status = DUD_STATUS_DONE_SPECIAL;
        return {r};
      }
      recordingNow_ = false;
      playFile_ = e;
      PutU32(r.body.data(), kPBWidthOffset, playOptions_.width);
      PutU32(r.body.data(), kPBHeightOffset, playOptions_.height);
      PutU32(r.body.data(), kPBDurationOffset, BoxPlayDurationMs(media_, playOptions_));
      return {r};
    }
    case DUD_PB_LIVE_BEGIN: {
      const BOX_FILE_ENTRY e = EntryOf(f.header);
      // Unlike a download, the granted file stays set after the start, so playback can begin again
      // until a stop or a reset clears it.
      if (!playFile_ || std::memcmp(&*playFile_, &e, sizeof e) != 0) return {Status(DUD_STATUS_DONE_SPECIAL)};
      AvMedia media = media_;
      const BoxPlayOptions options = playOptions_;
      // Drops a seek left from before, which would otherwise move the new playback.
      seekTo_ = -1;
      lk.unlock();
      // While it plays a recording the box sends no live pictures.
      if (av) av->HoldLive(true);
      StartJob([this, av, media = std::move(media), options] { PlayJob(av, media, options); });
      return {SimReply{}};
    }
    case DUD_PB_CMD04: {
      const std::uint32_t ms = BodyU32(f.header, kPBSeekOffset);
      // The seek is logged whether or not a playback is running; the job picks the position up
      // from seekTo_.
      seeks_.push_back(ms);
      seekTo_ = ms;
      return {SimReply{}};
    }
    default:
      return {Status(DUD_STATUS_DONE_SPECIAL)};
  }
}

// Sends a begin frame with the name, the data in pieces and an end frame. A file of 20000 bytes at
// 8192 goes out as 8192, 8192 and 3616, and pace hears 8192, 16384 and 20000. An empty file gives
// begin and end alone. After a stop or a failed send no end frame follows.
void BoxStore::TransferJob(AvServer* av, BoxPiece piece, std::uint32_t pieceBytes,
                           const std::function<void(const std::string&, std::size_t)>& pace) {
  if (!av) return;
  std::uint8_t begin[1 + AV_FILE_INFO_BYTES] = {};
  std::memcpy(begin + 1, piece.name.data(), std::min<std::size_t>(piece.name.size(), AV_FILE_INFO_BYTES));
  AvFrameSpec frame;
  frame.type = AV_FRAME_FILE_BEGIN;
  if (!av->SendFrame(frame, begin, sizeof begin)) return;
  frame.type = AV_FRAME_FILE_DATA;
  for (std::size_t off = 0; off < piece.bytes.size(); off += pieceBytes) {
    if (jobStop_) return;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(pieceBytes, piece.bytes.size() - off));
    if (!av->SendFrame(frame, piece.bytes.data() + off, n)) return;
    if (pace) pace(piece.name, off + n);
  }
  frame.type = AV_FRAME_FILE_END;
  av->SendFrame(frame, nullptr, 0);
}

// Merges video and audio by timestamp into one stream between a begin and an end mark. With 40 ms
// video and 20 ms audio the order is video 0, audio 0, audio 20, video 40, audio 40: on a tie
// video goes first. The media and options are private copies, so no lock is needed for them.
void BoxStore::PlayJob(AvServer* av, AvMedia media, BoxPlayOptions options) {
  if (!av) return;
  AvFrameSpec mark;
  mark.type = AV_FRAME_FILE_LIVE_BEGIN;
  if (!av->SendFrame(mark, nullptr, 0)) return;
  // A piece size of 0 would keep the sending loop below from advancing.
  const std::uint32_t piece = std::max<std::uint32_t>(1, options.videoPieceBytes);
  const std::uint64_t videoMs = 1000 / static_cast<std::uint64_t>(std::max(1, media.videoFps));
  const std::uint64_t audioMs = static_cast<std::uint64_t>(std::max(1, media.audioFrameMs));
  const std::size_t loops = static_cast<std::size_t>(std::max(1, options.loops));
  // The indexes run over all loops together, so timestamps keep rising when the media repeats. An
  // empty list gives a total of 0 and is never reached by the modulo below.
  const std::size_t nv = media.video.size() * loops, na = media.audio.size() * loops;
  std::size_t vi = 0, ai = 0;
  auto start = Clock::now();
  std::uint64_t base = 0;  // media time at `start`
  while (!jobStop_ && (vi < nv || ai < na)) {
    // Taking and clearing the seek in one atomic step means that one arriving in between is not
    // lost.
    const std::int64_t seek = seekTo_.exchange(-1);
    if (seek >= 0) {
      // A seek to 1010 ms with 40 ms video goes to frame 25, whose timestamp is 1000. A position
      // past the end is held at the total, and if both streams are there the loop ends and the end
      // mark is sent.
      vi = std::min<std::size_t>(nv, static_cast<std::size_t>(static_cast<std::uint64_t>(seek) / videoMs));
      ai = std::min<std::size_t>(na, static_cast<std::size_t>(static_cast<std::uint64_t>(seek) / audioMs));
      base = static_cast<std::uint64_t>(seek);
      start = Clock::now();
      continue;
    }
    const std::uint64_t vts = vi * videoMs, ats = ai * audioMs;
    const bool sendVideo = vi < nv && (ai >= na || vts <= ats);
    const std::uint64_t ts = sendVideo ? vts : ats;
    // Timestamps at or before base go out at once, which also keeps the unsigned difference from
    // wrapping below zero. After a seek this covers the frame that began just before the target.
    if (options.realTime && ts > base) {
      const auto due = start + std::chrono::milliseconds(ts - base);
      while (!jobStop_ && seekTo_ < 0 && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(10)));
      // Nothing has been taken from either stream yet, so going round again loses no frame.
      if (jobStop_ || seekTo_ >= 0) continue;
    }
    bool ok = true;
    if (sendVideo) {
      const auto& au = media.video[vi++ % media.video.size()];
      const auto total = static_cast<std::uint32_t>(au.size());
      for (std::uint32_t off = 0; ok && off < total; off += piece) {
        AvFrameSpec frame;
        frame.type = AV_FRAME_FILE_LIVE_VIDEO;
        frame.timestamp = static_cast<std::uint32_t>(ts);
        const std::uint32_t n = std::min(piece, total - off);
        // All pieces of a picture share one timestamp, and this flag marks where the picture ends.
        frame.lastPiece = off + n >= total;
        ok = av->SendFrame(frame, au.data() + off, n);
      }
    } else {
      const auto& fr = media.audio[ai++ % media.audio.size()];
      AvFrameSpec frame;
      frame.type = AV_FRAME_FILE_LIVE_AUDIO;
      frame.timestamp = static_cast<std::uint32_t>(ts);
      ok = av->SendFrame(frame, fr.data(), static_cast<std::uint32_t>(fr.size()));
    }
    if (!ok) return;
  }
  // A stopped playback sends no end mark; that is kept for one that ran to its end.
  if (jobStop_) return;
  mark.type = AV_FRAME_FILE_LIVE_END;
  av->SendFrame(mark, nullptr, 0);
}

}  // namespace boxsim
