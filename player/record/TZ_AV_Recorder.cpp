#include "TZ_AV_Recorder.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "player/av_record.h"

namespace {

constexpr unsigned kVideoRingBytes = 0x600000;
constexpr unsigned kAudioRingBytes = 0x200000;
constexpr unsigned kVideoBufBytes = 524288;
constexpr unsigned kAudioBufBytes = 4096;
// The box stamps pictures and sound in ms on one clock. A picture more than
// this after the one before, or any before it, is a step of that clock, not
// pictures lost: the file goes on one picture's time later.
constexpr std::int32_t kClockStepMs = 5000;
// Sound more than this off where its stamp puts it is moved there: a gap in
// the sound is left empty, sound already covered is dropped.
constexpr std::int64_t kSoundSlackMs = 10;
constexpr std::int64_t kAacFrameSamples = 1024;

}  // namespace

TZ_AV_Recorder::TZ_AV_Recorder(Cv_GraphDelegate* delegate, void* notifyWnd, int is625, int height,
                               int width, const TZ_AV_RecorderSettings& settings)
    : m_delegate(delegate),
      m_notifyWnd(notifyWnd),
      m_b625(is625),
      m_height(height),
      m_width(width),
      m_settings(settings) {}

TZ_AV_Recorder::~TZ_AV_Recorder() { Stop(); }

std::wstring TZ_AV_Recorder::PieceName(const std::wstring& base, int k) {
  wchar_t num[16];
  std::swprintf(num, 16, L"%.3d", k);
  const auto sep = base.find_last_of(L"\\/");
  const auto dot = base.rfind(L'.');
  const std::size_t nameStart = sep == std::wstring::npos ? 0 : sep + 1;
  if (dot == std::wstring::npos || dot < nameStart || dot - nameStart < 3)
    return base + L"_" + num + L".mp4";  // no "_000.ext" to number
  return base.substr(0, dot - 3) + num + L".mp4";
}

int TZ_AV_Recorder::InitMP4File(const std::wstring& path) {
  if (!m_mux) return E_FAIL;
  return m_mux->Open(path.c_str(), m_height, m_width) == 0 ? 0 : E_FAIL;
}

int TZ_AV_Recorder::Start(const wchar_t* path, int split, unsigned minutes) {
  if (!path || m_thread.joinable()) return E_FAIL;
  (void)split;
  (void)minutes;  // the MP4 recording splits by size only
  m_run = 1;
  m_basePath = path;
  m_mux = std::make_unique<CMP4Mux>();
  m_videoRing = std::make_unique<TZ_AV_RingBuffer>();
  m_audioRing = std::make_unique<TZ_AV_RingBuffer>();
  m_videoBuf.reset(new std::uint8_t[kVideoBufBytes]);
  m_audioBuf.reset(new std::uint8_t[kAudioBufBytes]);
  if (m_videoRing->Create(kVideoRingBytes) != 0 || m_audioRing->Create(kAudioRingBytes) != 0 ||
      InitMP4File(m_basePath) != 0) {
    TraceLine("++++++++++++++++++InitMP4File() failed+++++++++++++++");
    m_run = 0;
    m_videoRing.reset();
    m_audioRing.reset();
    m_mux.reset();
    return E_FAIL;
  }
  TraceLine("starting the MP4 record thread");
  m_exitEvent = std::make_unique<Event>(false, false);
  m_thread = std::thread([this] { MP4RecordThread(); });
  return 0;
}

int TZ_AV_Recorder::Stop() {
  if (!m_thread.joinable()) return 0;
  m_run = 0;
  TraceLine("MP4 recording ends, waiting for the thread");
  m_exitEvent->Wait();
  m_thread.join();
  m_exitEvent.reset();
  if (m_mux) CloseFile();
  m_videoRing.reset();
  m_audioRing.reset();
  m_mux.reset();
  return 0;
}

int TZ_AV_Recorder::NextRecordFile() {
  if (!m_mux) return E_FAIL;
  CloseFile();
  m_mux = std::make_unique<CMP4Mux>();
  const int k = ++m_fileCounter;
  return InitMP4File(PieceName(m_basePath, k));
}

int TZ_AV_Recorder::GetFreeSpace(std::uint64_t& freeBytes) const {
  auto dir = ResolvePath(std::wstring_view(m_basePath)).parent_path();
  if (dir.empty()) dir = ".";
  struct statvfs sv {};
  if (statvfs(dir.c_str(), &sv) != 0) return E_FAIL;
  // What the program may still write: blocks a drive keeps back for its
  // administrator fill up for everyone else, with no warning if counted.
  freeBytes = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
  return 0;
}

void TZ_AV_Recorder::Report() {
  if (m_lowDiskReported) return;
  m_lowDiskReported = 1;
  if (m_delegate) m_delegate->HandleMsg(TZ_UI_MSG_DISK_SPACE_LOW, 0, nullptr, 0);
}

void TZ_AV_Recorder::CloseFile() {
  // A close that fails is told as a failed write is; a file left without
  // the name it was to have is told with the name it has.
  if (m_mux->Close() != 0 && m_mux->WriteFailed()) Fail();
  const std::filesystem::path given = m_mux->GivenName();
  const int k = m_fileCounter.load();
  const std::filesystem::path planned = ResolvePath(std::wstring_view(k == 0 ? m_basePath : PieceName(m_basePath, k)));
  if (given.empty() || (m_mux->NameError() == 0 && given == planned)) return;
  std::string names = planned.string();
  names.push_back('\0');
  names += given.string();
  names.push_back('\0');
  TraceLine("MP4 recording file %s ends as %s", planned.c_str(), given.c_str());
  if (m_delegate)
    m_delegate->HandleMsg(TZ_UI_MSG_RECORD_FILE_NAMED, m_mux->NameError(), names.data(), static_cast<int>(names.size()));
}

void TZ_AV_Recorder::Fail() {
  if (m_failed.exchange(true)) return;
  TraceLine("MP4 recording write failed; the recording stops writing");
  if (m_delegate) m_delegate->HandleMsg(TZ_UI_MSG_DISK_SPACE_LOW, AV_DISK_RECORD_FAILED, nullptr, 0);
}

bool TZ_AV_Recorder::TakeVideo(unsigned& ts, unsigned& len) {
  AV_RECORD_HEADER h;
  if (m_videoRing->Read(m_videoBuf.get(), kVideoBufBytes, &len) != 0 ||
      !AvReadRecordHeader(m_videoBuf.get(), len, h))
    return false;
  ts = h.stamp;
  return true;
}

bool TZ_AV_Recorder::TakeAudio(unsigned& ts, unsigned& len) {
  AV_RECORD_HEADER h;
  if (m_audioRing->Read(m_audioBuf.get(), kAudioBufBytes, &len) != 0 ||
      !AvReadRecordHeader(m_audioBuf.get(), len, h))
    return false;
  ts = h.stamp;
  return true;
}

bool TZ_AV_Recorder::PeekAudio(unsigned& ts) const {
  std::uint8_t b[AV_RECORD_HEADER_BYTES];
  unsigned len = 0;
  AV_RECORD_HEADER h;
  if (m_audioRing->Peek(b, sizeof b, &len) != 0 || !AvReadRecordHeader(b, len, h)) return false;
  ts = h.stamp;
  return true;
}

bool TZ_AV_Recorder::PlaceSound(unsigned stamp, unsigned v, std::int64_t V, std::int64_t& A, bool& anew) {
  const std::int64_t rate = m_mux->AudioRate();
  if (rate <= 0) return false;
  // Where the frame begins, in the track's samples: its stamp's distance
  // from the last picture's.
  const std::int64_t at90 = V + std::int64_t{static_cast<std::int32_t>(stamp - v)} * 90;
  const std::int64_t at = at90 < 0 ? -((-at90 * rate + 45000) / 90000) : (at90 * rate + 45000) / 90000;
  // The sound of a new file, or after a pause or a step of the clock: from
  // the first frame that does not begin before what is written (before the
  // first picture, at the start).
  if (anew) {
    if (at < A || !m_mux->PlaceNextAAC(static_cast<MP4Timestamp>(at))) return false;
    anew = false;
    A = at + kAacFrameSamples;
    return true;
  }
  const std::int64_t off = at - A, slack = rate * kSoundSlackMs / 1000, step = rate * kClockStepMs / 1000;
  if (off > slack && off < step && m_mux->PlaceNextAAC(static_cast<MP4Timestamp>(at))) {
    A = at;  // sound lost before it: the gap stays silent
  } else if (off < -slack && off > -step) {
    return false;  // the sound written already covers its time
  }
  // A step of the box's clock seen in the sound first: it goes on, and the
  // next picture takes the clock's new reading.
  A += kAacFrameSamples;
  return true;
}

void TZ_AV_Recorder::MP4RecordThread() {
  // Each picture and each sound frame goes where its stamp puts it on the
  // file's time line: v is the stamp of the last picture written, V where it
  // begins (90-kHz ticks) and W where the writer put it (later than V only
  // for a stamp that did not move on, as samples never share a time); A is
  // where the sound written ends, in the audio track's samples.
  const MP4Duration nominal = m_b625 ? 3600 : 3001;
  MP4Duration d = nominal;
  std::int64_t V = 0, W = 0, A = 0;
  bool soundAnew = true;  // the next sound frame is placed by its stamp alone
  bool resumed = false;  // the next picture follows a pause
  std::uint64_t bytes = 0;
  bool started = false, aligned = false;
  unsigned v = 0, a = 0, ts = 0, len = 0;
  bool audioLost = false;  // no audio came within the wait: video goes alone
  // An SPS picture taken while a split was due: it opens the next piece.
  bool heldSps = false;
  unsigned heldTs = 0, heldLen = 0;
  m_lowDiskReported = 0;

  auto firstNal = [&]() { return len > 8 ? (m_videoBuf[8] & 0x1F) : 0; };
  auto writeVideo = [&](MP4Duration dur) {
    MP4Duration out = 0;
    if (m_mux->WriteH264(m_mux->File(), AvRecordData(m_videoBuf.get()), static_cast<int>(AvRecordDataLen(len)), dur, &out) == 0 &&
        m_mux->WriteFailed())
      Fail();
  };
  auto nextPiece = [&]() {
    if (NextRecordFile() != 0) {
      Fail();  // a piece that cannot be created ends the writing, reported
      return false;
    }
    TraceLine("------------recording reached its size limit, continuing in the next file----------");
    V = W = A = 0;
    soundAnew = true;
    started = aligned = false;
    bytes = 0;
    return true;
  };
  auto createVideo = [&]() {
    if (m_mux->m_bVideoTrackCreated) return true;
    if (m_mux->H264Creator(AvRecordData(m_videoBuf.get()), static_cast<int>(AvRecordDataLen(len))) != 0) return false;
    if (m_mux->File()) MP4SetVideoOnlyWait(m_mux->File(), m_settings.videoOnlyWaitTicks);
    m_mux->m_bVideoTrackCreated = 1;
    return true;
  };

  while (m_run) {
    if (m_failed) {  // drain and drop until stopped
      while (TakeVideo(ts, len)) {}
      while (TakeAudio(ts, len)) {}
      Sleep(1);
      continue;
    }
    // 1. Paused: drop records in step. The file goes on where it stopped.
    if (m_pause) {
      heldSps = false;
      resumed = true;
      if (TakeAudio(ts, len)) a = ts;
      while (m_run && m_pause) {
        if (!TakeVideo(ts, len)) {
          Sleep(1);
          continue;
        }
        v = ts;
        if (ts >= a) break;
        Sleep(1);
      }
      continue;
    }
    // 2. A file begins with an SPS.
    if (!started) {
      if (heldSps) {
        heldSps = false;
        ts = heldTs;
        len = heldLen;
      } else if (!TakeVideo(ts, len) || firstNal() != 7) {
        Sleep(1);
        continue;
      }
      v = ts;
      if (createVideo()) {
        writeVideo(d);
        V = W = 0;  // the file's time line begins with this picture
        started = true;
        resumed = false;
      }
    }
    // 3-4. Drop the audio from before the first picture: the file's sound
    // begins at the picture's moment or after it.
    if (!aligned) {
      aligned = true;
      while (m_run && PeekAudio(a) && static_cast<std::int32_t>(a - v) < 0) TakeAudio(ts, len);
    }
    // 5. The next picture.
    bool gotVideo = false;
    while (m_run && !(gotVideo = TakeVideo(ts, len))) Sleep(1);
    if (!gotVideo) break;
    // A due split waits for a picture that begins with an SPS and lets it open
    // the next piece, so no pictures are lost between the pieces.
    if (bytes > m_settings.splitBytes && firstNal() == 7 && !m_failed) {
      if (nextPiece()) {
        heldSps = true;
        heldTs = ts;
        heldLen = len;
      }
      continue;
    }
    const std::int32_t interval = static_cast<std::int32_t>(ts - v);
    if (!createVideo()) continue;
    // The picture before lasts until this one: the time between their stamps,
    // after lost pictures too. After a pause or a step of the box's clock the
    // file goes on one picture's time later.
    const bool step = resumed || interval < 0 || interval >= kClockStepMs;
    const std::int64_t at = step ? W + static_cast<std::int64_t>(nominal) : V + std::int64_t{interval} * 90;
    d = static_cast<MP4Duration>(std::max(at, W + 1) - W);
    v = ts;
    V = at;
    W += static_cast<std::int64_t>(d);
    if (step) soundAnew = true;  // the sound, too, goes on where its stamps put it
    resumed = false;
    // A record of another moment is another picture, even one that looks
    // like the last picture written (the same frame_num after a pause).
    if (step || interval != 0) m_mux->NewAccessUnit();
    writeVideo(d);
    bytes += AvRecordDataLen(len);
    if (m_failed) continue;

    // 6. Audio up to the picture's time (the sound of lost pictures too: it
    // has its place by its stamps).
    DWORD waitStart = GetTickCount();
    while (m_run && !m_failed) {
      if (!TakeAudio(ts, len)) {
        // Without audio the part would never end: after the wait, video goes
        // alone until audio returns.
        if (audioLost || GetTickCount() - waitStart >= m_settings.audioWaitMs) {
          audioLost = true;
          break;
        }
        Sleep(1);
        continue;
      }
      audioLost = false;
      // The first record makes the track, and is its first sample too unless
      // it is from before the first picture: the sound starts with its
      // pictures.
      if (!m_mux->m_bAudioTrackCreated &&
          m_mux->AddAACTrack(m_mux->File(), AvRecordData(m_audioBuf.get()), static_cast<int>(AvRecordDataLen(len))))
        m_mux->m_bAudioTrackCreated = 1;
      if (m_mux->m_bAudioTrackCreated && PlaceSound(ts, v, V, A, soundAnew)) {
        if (m_mux->WriteAAC(m_mux->File(), AvRecordData(m_audioBuf.get()), static_cast<int>(AvRecordDataLen(len))) == 0 &&
            m_mux->WriteFailed())
          Fail();
        bytes += AvRecordDataLen(len);
      }
      if (static_cast<std::int32_t>(ts - v) >= 0) break;
    }
    // 7. Size split of a stream that brought no SPS well past the split size:
    // the next piece waits for one.
    if (bytes > m_settings.splitBytes && bytes - m_settings.splitBytes > m_settings.splitSlackBytes && !m_failed)
      nextPiece();
    // 8. Disk watch.
    std::uint64_t freeBytes = 0;
    if (GetFreeSpace(freeBytes) != 0) freeBytes = 0;
    if (freeBytes < m_settings.lowDiskBytes) Report();
    Sleep(1);
  }
  m_lowDiskReported = 0;
  m_exitEvent->Set();
  TraceLine("MP4 record thread ended");
}
