#include "mp4lite.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "platform/base/file_replace.h"

namespace {

constexpr std::size_t kQueueByteLimit = 64u << 20;

// Room kept on the file's drive for its index: an unnamed file beside it
// (gone with the process), let go when a write fails so the index can still
// be written and what was recorded plays. The index takes at most about 40
// bytes a sample.
constexpr off_t kRoomBase = 256 << 10;
constexpr off_t kRoomPerSample = 40;
constexpr off_t kRoomStep = 256 << 10;

// What a recording writes reaches the drive at least this often (in the
// recording's own time): a power cut loses at most these last seconds.
constexpr double kSyncSeconds = 2.0;

struct Track {
  MP4TrackId id = 0;
  bool video = false;
  bool deleted = false;
  std::uint32_t timeScale = 0;
  MP4Duration sampleDuration = 0;
  std::uint16_t width = 0, height = 0;
  std::uint8_t profile = 0, compat = 0, level = 0;
  std::uint8_t audioType = 0;
  std::vector<std::vector<std::uint8_t>> sps, pps;
  std::vector<std::uint8_t> esConfig;
  int stream = -1;      // libavformat stream index once the header is out
  MP4Duration next = 0; // decode time of the next sample, in timeScale ticks

  bool Ready() const {
    return !deleted && (video ? !sps.empty() && !pps.empty() : esConfig.size() >= 2);
  }
};

struct Pending {
  MP4TrackId track;
  std::vector<std::uint8_t> data;
  MP4Duration dts, duration;
  bool sync;
};

}  // namespace

struct MP4LiteFile {
  std::string path;       // the working name the file is written under
  std::string finalPath;  // the name it gets once closed (a free one: see OpenStream)
  AVFormatContext* fmt = nullptr;
  bool headerWritten = false;
  bool writeError = false;
  std::uint32_t timeScale = 1000;
  std::uint32_t verbosity = 0;
  std::vector<Track> tracks;
  std::deque<Pending> queue;
  std::size_t queueBytes = 0;
  MP4Duration queuedVideo = 0;
  MP4Duration videoOnlyWait = 180000;
  std::optional<std::string> tool;
  int roomFd = -1;
  off_t room = 0;
  std::uint64_t samples = 0;
  // The file, written through the muxer's byte stream at pos; end is the
  // furthest the muxer has written.
  int fd = -1;
  std::int64_t pos = 0, end = 0;
  // A sample's bytes put on the drive before the muxer is given it.
  struct {
    std::int64_t at = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  } ahead;
  bool headerOnDisk = false;
  // The size the file may not grow past (the process's file-size limit).
  std::uint64_t sizeLimit = UINT64_MAX;
  // The recording's time (seconds) at which what it wrote is next flushed.
  double nextSync = 0;

  Track* Find(MP4TrackId id) {
    for (auto& t : tracks)
      if (t.id == id && !t.deleted) return &t;
    return nullptr;
  }
};

namespace {

// Grows the room ahead of the index it keeps free; a drive that refuses
// leaves it as it is (the free-space watch tells the user first).
void KeepRoom(MP4LiteFile* f) {
  if (f->roomFd < 0) return;
  const off_t need = kRoomBase + static_cast<off_t>(f->samples) * kRoomPerSample;
  if (need <= f->room) return;
  const off_t target = (need + kRoomStep - 1) / kRoomStep * kRoomStep;
  if (::posix_fallocate(f->roomFd, 0, target) == 0) f->room = target;
}

void OpenRoom(MP4LiteFile* f) {
  std::string dir = f->path;
  const auto slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash == 0 ? 1 : slash);
  f->roomFd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  KeepRoom(f);
}

void ReleaseRoom(MP4LiteFile* f) {
  if (f->roomFd < 0) return;
  ::close(f->roomFd);
  f->roomFd = -1;
  f->room = 0;
}

// Writes all of it at `at`; false (errno kept) when the drive took less.
bool WriteAt(int fd, const std::uint8_t* data, std::size_t n, std::int64_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

// The muxer's byte stream. A sample's bytes are already on the drive when
// the muxer passes them on (PutSample), so they are not written twice.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteStream(void* opaque, const std::uint8_t* buf, int size) {
#else
int WriteStream(void* opaque, std::uint8_t* buf, int size) {
#endif
  auto* f = static_cast<MP4LiteFile*>(opaque);
  const auto n = static_cast<std::size_t>(size);
  const auto& a = f->ahead;
  const bool written = a.data && f->pos >= a.at && f->pos + size <= a.at + static_cast<std::int64_t>(a.size) &&
                       std::memcmp(buf, a.data + (f->pos - a.at), n) == 0;
  if (!written && !WriteAt(f->fd, buf, n, f->pos)) return AVERROR(errno);
  f->pos += size;
  f->end = std::max(f->end, f->pos);
  return size;
}

std::int64_t SeekStream(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<MP4LiteFile*>(opaque);
  if (whence & AVSEEK_SIZE) return f->end;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: offset += f->pos; break;
    case SEEK_END: offset += f->end; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  f->pos = offset;
  return offset;
}

// Creates the working file under a name no file has: the asked one, else
// the first free numbered one (another file, or a link, may have taken it
// since it was chosen). Never opened through a link, never truncating what
// is there; locked while it is written.
bool OpenStream(MP4LiteFile* f, const std::string& asked) {
  for (int k = 0; k < 1000 && f->fd < 0; ++k) {
    const std::filesystem::path name = k == 0 ? std::filesystem::path(asked) : NumberedName(asked, k);
    if (NameTaken(name)) continue;
    const std::filesystem::path working = WorkingName(name, kRecordingMark);
    f->fd = CreateWorkingFile(working, O_WRONLY, 0644);
    if (f->fd < 0 && errno == EEXIST) continue;
    if (f->fd < 0) return false;
    f->finalPath = name.string();
    f->path = working.string();
  }
  if (f->fd < 0) return false;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) f->sizeLimit = limit.rlim_cur;
  constexpr int kBufBytes = 64 << 10;
  auto* buf = static_cast<unsigned char*>(av_malloc(kBufBytes));
  AVIOContext* pb = buf ? avio_alloc_context(buf, kBufBytes, 1, f, nullptr, &WriteStream, &SeekStream) : nullptr;
  if (!pb) {
    av_free(buf);
    return false;
  }
  // A sample reaches the byte stream whole, in one piece.
  pb->direct = 1;
  f->fmt->pb = pb;
  return true;
}

void FreeStream(MP4LiteFile* f) {
  if (f->fmt && f->fmt->pb) {
    avio_flush(f->fmt->pb);
    av_freep(&f->fmt->pb->buffer);
    avio_context_free(&f->fmt->pb);
  }
}

void CloseStream(MP4LiteFile* f) {
  FreeStream(f);
  if (f->fd >= 0) ::close(f->fd);
  f->fd = -1;
}

// Flushes what is written to the drive. The first flush also flushes the
// folder, so that the working file itself outlives a power cut.
bool SyncWritten(MP4LiteFile* f, bool first) {
  if (::fdatasync(f->fd) != 0 && errno != EINVAL) return false;
  if (!first) return true;
  const std::string folder = std::filesystem::path(f->path).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return true;
  const bool ok = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
  ::close(dir);
  return ok;
}

// A sample is written to the drive before the muxer indexes it: the muxer
// puts it where its byte stream stands, and finds it there already. A
// sample the drive does not take whole is never given to the muxer, so the
// index names only bytes the drive holds.
bool PutSample(MP4LiteFile* f, AVPacket* pkt) {
  AVIOContext* pb = f->fmt->pb;
  avio_flush(pb);
  if (pb->error < 0) return false;
  const std::int64_t at = avio_tell(pb);
  // A file that may grow only so far keeps room below that for its index,
  // as the room file keeps it on a drive that fills.
  const auto indexRoom = static_cast<std::uint64_t>(kRoomBase + static_cast<off_t>(f->samples) * kRoomPerSample);
  if (f->sizeLimit != UINT64_MAX && static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(pkt->size) + indexRoom > f->sizeLimit)
    return false;
  if (!WriteAt(f->fd, pkt->data, static_cast<std::size_t>(pkt->size), at)) return false;
  f->ahead = {at, pkt->data, static_cast<std::size_t>(pkt->size)};
  bool ok = av_write_frame(f->fmt, pkt) >= 0;
  avio_flush(pb);
  f->ahead = {};
  return ok && pb->error >= 0;
}

void AddOnce(std::vector<std::vector<std::uint8_t>>& sets, const std::uint8_t* nal, std::uint16_t len) {
  if (!nal || len == 0) return;
  std::vector<std::uint8_t> v(nal, nal + len);
  if (std::find(sets.begin(), sets.end(), v) == sets.end()) sets.push_back(std::move(v));
}

// AVCDecoderConfigurationRecord (ISO/IEC 14496-15) from the collected sets.
std::vector<std::uint8_t> BuildAvcC(const Track& t) {
  std::vector<std::uint8_t> out;
  const auto& first = t.sps.front();
  out.push_back(1);
  out.push_back(first.size() > 1 ? first[1] : t.profile);
  out.push_back(first.size() > 2 ? first[2] : t.compat);
  out.push_back(first.size() > 3 ? first[3] : t.level);
  out.push_back(0xFF);  // 4-byte sample lengths
  std::size_t nsps = std::min<std::size_t>(t.sps.size(), 31);
  out.push_back(static_cast<std::uint8_t>(0xE0 | nsps));
  for (std::size_t i = 0; i < nsps; ++i) {
    out.push_back(static_cast<std::uint8_t>(t.sps[i].size() >> 8));
    out.push_back(static_cast<std::uint8_t>(t.sps[i].size()));
    out.insert(out.end(), t.sps[i].begin(), t.sps[i].end());
  }
  std::size_t npps = std::min<std::size_t>(t.pps.size(), 255);
  out.push_back(static_cast<std::uint8_t>(npps));
  for (std::size_t i = 0; i < npps; ++i) {
    out.push_back(static_cast<std::uint8_t>(t.pps[i].size() >> 8));
    out.push_back(static_cast<std::uint8_t>(t.pps[i].size()));
    out.insert(out.end(), t.pps[i].begin(), t.pps[i].end());
  }
  return out;
}

bool SetExtradata(AVCodecParameters* par, const std::vector<std::uint8_t>& bytes) {
  par->extradata = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, bytes.data(), bytes.size());
  par->extradata_size = static_cast<int>(bytes.size());
  return true;
}

bool WriteHeader(MP4LiteFile* f) {
  for (auto& t : f->tracks) {
    if (!t.Ready()) continue;
    AVStream* st = avformat_new_stream(f->fmt, nullptr);
    if (!st) return false;
    st->time_base = AVRational{1, static_cast<int>(t.timeScale)};
    AVCodecParameters* par = st->codecpar;
    if (t.video) {
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_H264;
      par->width = t.width;
      par->height = t.height;
      if (!SetExtradata(par, BuildAvcC(t))) return false;
    } else {
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_AAC;
      par->sample_rate = static_cast<int>(t.timeScale);
      int channels = (t.esConfig[1] >> 3) & 0x0F;
      av_channel_layout_default(&par->ch_layout, channels > 0 ? channels : 2);
      par->frame_size = static_cast<int>(t.sampleDuration);
      if (!SetExtradata(par, t.esConfig)) return false;
    }
    t.stream = st->index;
  }
  if (f->fmt->nb_streams == 0) return false;
  f->headerWritten = true;
  // Bit-exact mode keeps the muxer from naming itself in the tool text.
  f->fmt->flags |= AVFMT_FLAG_BITEXACT;
  // The file's own time scale (MP4SetTimeScale) times the edit list that
  // starts a track after the file does: 1/90000 s, not the muxer's 1 ms.
  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "movie_timescale", f->timeScale, 0);
  const int written = avformat_write_header(f->fmt, &opts);
  av_dict_free(&opts);
  if (written < 0) return false;
  avio_flush(f->fmt->pb);
  f->headerOnDisk = f->fmt->pb->error >= 0 && SyncWritten(f, true);
  f->nextSync = kSyncSeconds;
  return f->headerOnDisk;
}

bool WritePacket(MP4LiteFile* f, const Track& t, const std::uint8_t* data, std::uint32_t n,
                 MP4Duration dts, MP4Duration duration, bool sync) {
  if (t.stream < 0) return false;
  AVStream* st = f->fmt->streams[t.stream];
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  bool ok = false;
  if (av_new_packet(pkt, static_cast<int>(n)) == 0) {
    if (n) std::memcpy(pkt->data, data, n);
    AVRational tb{1, static_cast<int>(t.timeScale)};
    pkt->stream_index = t.stream;
    pkt->dts = pkt->pts = av_rescale_q(static_cast<std::int64_t>(dts), tb, st->time_base);
    pkt->duration = av_rescale_q(static_cast<std::int64_t>(duration), tb, st->time_base);
    if (sync) pkt->flags |= AV_PKT_FLAG_KEY;
    ok = PutSample(f, pkt);
  }
  av_packet_free(&pkt);
  // A sample at the time of the next flush: all before it goes to the drive.
  const double at = static_cast<double>(dts) / t.timeScale;
  if (ok && at >= f->nextSync) {
    ok = SyncWritten(f, false);
    f->nextSync = at + kSyncSeconds;
  }
  if (!ok) f->writeError = true;
  if (ok && ++f->samples % 256 == 0) KeepRoom(f);
  return ok;
}

// Starts the file when the tracks allow it (or when forced) and writes the
// queue out. False when the header or a queued sample could not be written.
bool Start(MP4LiteFile* f, bool force) {
  if (f->headerWritten) return !f->writeError;
  bool anyVideo = false, anyAudio = false, allReady = true;
  for (const auto& t : f->tracks) {
    if (t.deleted) continue;
    if (!t.Ready()) allReady = false;
    else if (t.video) anyVideo = true;
    else anyAudio = true;
  }
  bool go = force || (anyVideo && anyAudio && allReady) ||
            (anyVideo && f->queuedVideo >= f->videoOnlyWait) || f->queueBytes > kQueueByteLimit;
  if (!go) return true;
  if (!WriteHeader(f)) {
    f->writeError = true;
    return false;
  }
  bool ok = true;
  while (!f->queue.empty()) {
    Pending p = std::move(f->queue.front());
    f->queue.pop_front();
    const Track* t = f->Find(p.track);
    if (t && t->stream >= 0)
      ok = WritePacket(f, *t, p.data.data(), static_cast<std::uint32_t>(p.data.size()), p.dts,
                       p.duration, p.sync) && ok;
  }
  f->queueBytes = 0;
  f->queuedVideo = 0;
  return ok;
}

}  // namespace

MP4FileHandle MP4Create(const char* path, std::uint32_t verbosity, std::uint32_t) {
  if (!path) return MP4_INVALID_FILE_HANDLE;
  auto* f = new MP4LiteFile;
  f->verbosity = verbosity;
  // Written under a working name: no list shows a recording before it is
  // closed, and one cut short by a crash is known for what it is.
  if (avformat_alloc_output_context2(&f->fmt, nullptr, "mp4", path) < 0 || !f->fmt || !OpenStream(f, path)) {
    const int why = errno;
    if (f->fd >= 0) std::remove(f->path.c_str());
    CloseStream(f);
    errno = why;
    if (f->fmt) avformat_free_context(f->fmt);
    delete f;
    return MP4_INVALID_FILE_HANDLE;
  }
  OpenRoom(f);
  return f;
}

bool MP4SetTimeScale(MP4FileHandle h, std::uint32_t timeScale) {
  if (!h || timeScale == 0) return false;
  h->timeScale = timeScale;
  return true;
}
std::uint32_t MP4GetTimeScale(MP4FileHandle h) { return h ? h->timeScale : 0; }
void MP4SetVerbosity(MP4FileHandle h, std::uint32_t v) {
  if (h) h->verbosity = v;
}
std::uint32_t MP4GetVerbosity(MP4FileHandle h) { return h ? h->verbosity : 0; }

static MP4TrackId NextId(MP4FileHandle h) {
  MP4TrackId id = 1;
  for (const auto& t : h->tracks) id = std::max(id, t.id + 1);
  return id;
}

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle h, std::uint32_t timeScale, MP4Duration sampleDuration,
                                std::uint16_t width, std::uint16_t height, std::uint8_t profile,
                                std::uint8_t compat, std::uint8_t level, std::uint8_t lenSizeMinusOne) {
  if (!h || h->headerWritten || timeScale == 0 || lenSizeMinusOne != 3) return MP4_INVALID_TRACK_ID;
  Track t;
  t.id = NextId(h);
  t.video = true;
  t.timeScale = timeScale;
  t.sampleDuration = sampleDuration;
  t.width = width;
  t.height = height;
  t.profile = profile;
  t.compat = compat;
  t.level = level;
  h->tracks.push_back(t);
  return t.id;
}

void MP4SetVideoProfileLevel(MP4FileHandle, std::uint8_t) {}
void MP4SetAudioProfileLevel(MP4FileHandle, std::uint8_t) {}

void MP4AddH264SequenceParameterSet(MP4FileHandle h, MP4TrackId track, const std::uint8_t* nal,
                                    std::uint16_t len) {
  Track* t = h ? h->Find(track) : nullptr;
  if (t && t->video) AddOnce(t->sps, nal, len);
}

void MP4AddH264PictureParameterSet(MP4FileHandle h, MP4TrackId track, const std::uint8_t* nal,
                                   std::uint16_t len) {
  Track* t = h ? h->Find(track) : nullptr;
  if (t && t->video) AddOnce(t->pps, nal, len);
}

MP4TrackId MP4AddAudioTrack(MP4FileHandle h, std::uint32_t timeScale, MP4Duration sampleDuration,
                            std::uint8_t audioType) {
  if (!h || h->headerWritten || timeScale == 0 || sampleDuration == 0 ||
      sampleDuration == MP4_INVALID_DURATION)
    return MP4_INVALID_TRACK_ID;
  Track t;
  t.id = NextId(h);
  t.timeScale = timeScale;
  t.sampleDuration = sampleDuration;
  t.audioType = audioType;
  h->tracks.push_back(t);
  return t.id;
}

bool MP4SetTrackESConfiguration(MP4FileHandle h, MP4TrackId track, const std::uint8_t* config,
                                std::uint32_t len) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t || t->video || h->headerWritten || !config || len < 2 || len > 64) return false;
  t->esConfig.assign(config, config + len);
  return true;
}

std::uint32_t MP4GetNumberOfTracks(MP4FileHandle h, const char* type, std::uint8_t) {
  if (!h) return 0;
  std::uint32_t n = 0;
  for (const auto& t : h->tracks) {
    if (t.deleted) continue;
    if (!type || std::strcmp(type, t.video ? MP4_VIDEO_TRACK_TYPE : MP4_AUDIO_TRACK_TYPE) == 0) ++n;
  }
  return n;
}

const char* MP4GetTrackType(MP4FileHandle h, MP4TrackId track) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t) return nullptr;
  return t->video ? MP4_VIDEO_TRACK_TYPE : MP4_AUDIO_TRACK_TYPE;
}

bool MP4GetTrackIntegerProperty(MP4FileHandle h, MP4TrackId track, const char* name,
                                std::uint64_t* value) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t || !name || !value || t->video) return false;
  if (std::strcmp(name, "mdia.minf.stbl.stsd.*.esds.decConfigDescr.objectTypeId") != 0) return false;
  *value = t->audioType;
  return true;
}

bool MP4WriteSample(MP4FileHandle h, MP4TrackId track, const std::uint8_t* bytes, std::uint32_t n,
                    MP4Duration duration, MP4Duration, bool sync) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t || (!bytes && n) || h->writeError) return false;
  if (duration == MP4_INVALID_DURATION) duration = t->sampleDuration;
  MP4Duration dts = t->next;
  t->next += duration;
  if (!h->headerWritten) {
    Pending p{track, std::vector<std::uint8_t>(bytes, bytes + n), dts, duration, sync};
    h->queueBytes += n;
    if (t->video) h->queuedVideo += duration;
    h->queue.push_back(std::move(p));
    return Start(h, false);
  }
  return WritePacket(h, *t, bytes, n, dts, duration, sync);
}

bool MP4DeleteTrack(MP4FileHandle h, MP4TrackId track) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t) return false;
  t->deleted = true;
  return true;
}

bool MP4GetMetadataTool(MP4FileHandle h, char** value) {
  if (!h || !value) return false;
  *value = nullptr;
  if (!h->tool) return false;
  *value = strdup(h->tool->c_str());
  return *value != nullptr;
}

bool MP4SetMetadataTool(MP4FileHandle h, const char* value) {
  if (!h || !value) return false;
  h->tool = value;
  return true;
}

bool MP4Close(MP4FileHandle h) { return MP4CloseNamed(h, nullptr, nullptr); }

bool MP4CloseNamed(MP4FileHandle h, std::string* given, int* nameError) {
  if (given) given->clear();
  if (nameError) *nameError = 0;
  if (!h) return false;
  bool ok = !h->writeError;
  bool anyReady = std::any_of(h->tracks.begin(), h->tracks.end(), [](const Track& t) { return t.Ready(); });
  if (!h->headerWritten && anyReady) ok = Start(h, true) && ok;
  if (h->headerOnDisk) {
    // The room set aside goes first and the index takes its place, so the
    // samples on the drive play even when it filled up. The index names
    // only samples the drive took whole (PutSample); the bytes of one it
    // took in part lie past the index and are cut off.
    ReleaseRoom(h);
    AVIOContext* pb = h->fmt->pb;
    pb->error = 0;
    // The muxer writes this key as the file's tool text.
    av_dict_set(&h->fmt->metadata, "encoding_tool", h->tool ? h->tool->c_str() : nullptr, 0);
    if (av_write_trailer(h->fmt) < 0) ok = false;
    avio_flush(pb);
    if (pb->error < 0 || ::ftruncate(h->fd, static_cast<off_t>(h->end)) != 0) ok = false;
  }
  ReleaseRoom(h);
  FreeStream(h);
  // Nothing the drive holds would play: leave no unplayable file behind.
  // Else the recording gets its own name, also one whose index the drive
  // refused: it is the user's, and opening it says it was cut short. A
  // name another file took meanwhile gives it the next free one. The file
  // is named while its lock is held.
  if (!h->headerOnDisk) {
    std::remove(h->path.c_str());
  } else {
    std::filesystem::path named;
    const int why = FinishUnderFreeName(h->fd, h->path, h->finalPath, &named);
    if (why != 0) ok = false;
    if (given) *given = named.string();
    if (nameError && named == std::filesystem::path(h->path)) *nameError = why != 0 ? why : EIO;
  }
  CloseStream(h);
  avformat_free_context(h->fmt);
  delete h;
  return ok;
}

void MP4SetVideoOnlyWait(MP4FileHandle h, MP4Duration ticks) {
  if (h) h->videoOnlyWait = ticks;
}

bool MP4HasWriteError(MP4FileHandle h) { return h && h->writeError; }

const char* MP4FinalName(MP4FileHandle h) { return h ? h->finalPath.c_str() : nullptr; }

bool MP4SetNextSampleTime(MP4FileHandle h, MP4TrackId track, MP4Timestamp when) {
  Track* t = h ? h->Find(track) : nullptr;
  if (!t || when < t->next) return false;
  t->next = when;
  return true;
}
