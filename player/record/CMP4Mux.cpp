/*
 * Turns H.264 access units with start codes and ADTS sound frames into the samples of one MP4
 * file. The order is Open, then H264Creator and AddAACTrack, whose track ids the write calls use,
 * then Close. Video bytes are cut into NAL units, given length prefixes and gathered in m_sample
 * until a later unit begins a new picture; sound frames lose their header and are written at once.
 * A failed sample write deletes its track, and m_writeFailed is set when the file itself reports a
 * write error.
 */
#include "CMP4Mux.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/wintypes.h"

namespace {

constexpr std::uint32_t kTimeScale = 90000;
constexpr const char* kToolVersion = "1.6.1";

// Position of the next start code (00 00 01) at or after pos; len when none.
std::size_t FindStartCode(const std::uint8_t* p, std::size_t len, std::size_t pos) {
  // Written as i + 2 < len so that a buffer shorter than three bytes is not read and no unsigned
  // subtraction can wrap.
  for (std::size_t i = pos; i + 2 < len; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  return len;
}

// Points into the caller's buffer, so it is valid only as long as that buffer is.
struct Nal {
  const std::uint8_t* data;  // after the start code
  std::size_t size;
};

// The NAL units of an Annex B access unit, each from its start code to the
// next one (a zero byte before the next 00 00 01 belongs to that start code).
std::vector<Nal> SplitNals(const std::uint8_t* p, std::size_t len) {
  std::vector<Nal> out;
  std::size_t sc = FindStartCode(p, len, 0);
  while (sc < len) {
    std::size_t begin = sc + 3;
    std::size_t next = FindStartCode(p, len, begin);
    std::size_t end = next;
    // Drops the extra zero of a four-byte start code. In 00 00 01 09 F0 00 00 00 01 67 the next
    // code is found at 6, the byte at 5 is zero, and the first unit is 09 F0.
    if (next < len && end > begin && p[end - 1] == 0) --end;
    // Start codes with nothing between them give no unit, so callers may read data[0] unchecked.
    if (end > begin) out.push_back({p + begin, end - begin});
    sc = next;
  }
  return out;
}

void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 24));
  v.push_back(static_cast<std::uint8_t>(x >> 16));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

// Indexed by the ADTS sampling index; 13 to 15 have no entry.
const std::uint32_t kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

bool ParseAdtsHeader(const std::uint8_t* f, std::size_t len, AdtsHeader& h, std::size_t* offset) {
  if (!f) return false;
  for (std::size_t i = 0; i + 7 <= len; ++i) {
    // The mask checks the twelve sync bits and the two layer bits but ignores the version and CRC
    // bits, so F0, F1, F8 and F9 all match as second byte.
    if (f[i] != 0xFF || (f[i + 1] & 0xF6) != 0xF0) continue;
    const std::uint8_t* b = f + i;
    h.id = (b[1] >> 3) & 1;
    h.headerLength = (b[1] & 1) ? 7 : 9;
    h.profile = (b[2] >> 6) & 3;
    h.samplingIndex = (b[2] >> 2) & 0x0F;
    h.channels = ((b[2] & 1) << 2) | ((b[3] >> 6) & 3);
    // Thirteen bits spread over three bytes. For FF F1 50 80 17 FC the length is 0x17 * 8 + 7 =
    // 191, with profile 1, sampling index 4 and 2 channels.
    h.frameLength = ((b[3] & 3) << 11) | (b[4] << 3) | ((b[5] >> 5) & 7);
    // The loop vouches for seven bytes only, and a header with CRC needs nine. The fields of h are
    // already overwritten when this fails.
    if (static_cast<std::size_t>(h.headerLength) > len - i) return false;
    if (offset) *offset = i;
    return true;
  }
  return false;
}

CMP4Mux::CMP4Mux() = default;

CMP4Mux::~CMP4Mux() {
  if (m_file) MP4Close(m_file);  // a file never closed still ends properly
}

int CMP4Mux::Open(const wchar_t* path, int height, int width) {
  m_height = height;
  m_width = width;
  if (!path || m_file) return E_FAIL;
  std::string host = ResolvePath(std::wstring_view(path)).string();
  m_file = MP4Create(host.c_str(), m_verbosity, 0);
  if (!m_file) return E_FAIL;
  MP4SetTimeScale(m_file, kTimeScale);
  return 0;
}

int CMP4Mux::H264Creator(const std::uint8_t* au, int len) {
  if (!m_file || !au || len <= 0) return E_FAIL;
  const Nal* sps = nullptr;
  auto nals = SplitNals(au, static_cast<std::size_t>(len));
  for (const auto& n : nals)
    if ((n.data[0] & 0x1F) == 7) {
      sps = &n;
      break;
    }
  // Bytes 1 to 3 of the set (profile, compatibility, level) are read below, hence at least four
  // bytes.
  if (!sps || sps->size < 4) {
    TraceLine("initial NAL load failed: no sequence parameter set");
    return E_FAIL;
  }
  h264_stream_state probe;
  if (h264_read_seq_info(sps->data, sps->size, probe) != 0) {
    TraceLine("sequence parameter set could not be read");
    return E_FAIL;
  }
  TraceLine("video track: picture %dx%d, stream %ux%u", m_width, m_height, probe.pic_width,
            probe.pic_height);
  // The track gets the size given to Open; the size read from the stream goes only to the trace.
  // The default sample duration is 90000 / 25 = 3600 ticks, and the final 3 is the size of the
  // length prefix less one, matching PutBe32.
  MP4TrackId id = MP4AddH264VideoTrack(m_file, kTimeScale, kTimeScale / 25,
                                       static_cast<std::uint16_t>(m_width),
                                       static_cast<std::uint16_t>(m_height), sps->data[1],
                                       sps->data[2], sps->data[3], 3);
  if (id == MP4_INVALID_TRACK_ID) {
    TraceLine("H264Creator failed");
    m_videoTrack = MP4_INVALID_TRACK_ID;
    return E_FAIL;
  }
  if (MP4GetNumberOfTracks(m_file, MP4_VIDEO_TRACK_TYPE) == 1) {
    MP4SetVerbosity(m_file, 0);
    MP4SetVideoProfileLevel(m_file, 0x7F);
    MP4SetVerbosity(m_file, 1);
  }
  m_videoTrack = id;
  return 0;
}

int CMP4Mux::WriteH264(MP4FileHandle file, const std::uint8_t* au, int len, MP4Duration duration,
                       MP4Duration* outDuration) {
  if (!file || !au || len <= 0) return 0;
  // Taken after the checks above, so a call turned away there leaves the request standing for the
  // next one.
  bool newUnit = std::exchange(m_newUnit, false);
  for (const auto& n : SplitNals(au, static_cast<std::size_t>(len))) {
    // The detector is called first so that m_state follows every unit, even when the new unit is
    // forced; with the operands swapped it would be skipped.
    const bool start = h264_detect_au_start(n.data, n.size, m_state) || newUnit;
    newUnit = false;
    // Until the first slice arrives m_firstUnit holds this back, so parameter sets ahead of the
    // first picture stay in its sample.
    if (start && !m_firstUnit && !m_sample.empty()) {
      ++m_samplesWritten;
      bool ok = m_videoTrack != MP4_INVALID_TRACK_ID &&
                MP4WriteSample(file, m_videoTrack, m_sample.data(),
                               static_cast<std::uint32_t>(m_sample.size()), duration, 0, m_syncSample != 0);
      // Set only when a sample was completed; otherwise the caller's value is left alone.
      if (outDuration) *outDuration = duration;
      m_sample.clear();
      m_syncSample = 0;
      if (!ok) {
        if (MP4HasWriteError(file)) m_writeFailed = true;
        if (m_videoTrack) MP4DeleteTrack(file, m_videoTrack);
        return 0;
      }
    }
    const std::uint8_t* data = n.data;
    std::size_t size = n.size;
    const int type = data[0] & 0x1F;
    if (type >= 1 && type <= 5) {
      m_firstUnit = 0;
      const auto st = m_state.slice_type;
      // A sync sample needs an IDR slice (type 5) whose slice type is I (2, 7) or SI (4, 9). Each
      // slice sets the flag anew, so the last one of a picture decides.
      m_syncSample = (type == 5 && (st == 2 || st == 4 || st == 7 || st == 9)) ? 1 : 0;
    } else if (type == 6) {
      // The filter works on a copy, which leaves the caller's bytes as they are; when it returns
      // zero the whole SEI unit is left out of the sample.
      m_sei.assign(data, data + size);
      if (!remove_unused_sei_messages(m_sei.data(), size)) continue;
      data = m_sei.data();
    } else if (type == 7) {
      // The library takes a 16-bit length, so a larger set is not added to the track. Either way
      // the set also goes into the sample below.
      if (m_videoTrack && size <= 0xFFFF)
        MP4AddH264SequenceParameterSet(file, m_videoTrack, data, static_cast<std::uint16_t>(size));
    } else if (type == 8) {
      if (m_videoTrack && size <= 0xFFFF)
        MP4AddH264PictureParameterSet(file, m_videoTrack, data, static_cast<std::uint16_t>(size));
    } else if (type == 12) {
      // Filler data carries no picture content and is dropped.
      continue;
    }
    // The length replaces the start code: a unit of 5 bytes becomes 00 00 00 05 and its bytes.
    PutBe32(m_sample, static_cast<std::uint32_t>(size));
    m_sample.insert(m_sample.end(), data, data + size);
  }
  return 1;
}

MP4TrackId CMP4Mux::AddAACTrack(MP4FileHandle file, const std::uint8_t* frame, int len) {
  if (!file) return MP4_INVALID_TRACK_ID;
  // The first header found is kept, and later calls build the track from it without looking at
  // their frame.
  if (!m_haveAdts) {
    AdtsHeader probe;
    std::size_t at = 0;
    if (!frame || len <= 0 || !ParseAdtsHeader(frame, static_cast<std::size_t>(len), probe, &at))
      return MP4_INVALID_TRACK_ID;
    std::memcpy(m_adts, frame + at, static_cast<std::size_t>(probe.headerLength));
    m_haveAdts = true;
  }
  AdtsHeader h;
  ParseAdtsHeader(m_adts, sizeof m_adts, h);
  const std::uint32_t rate = h.samplingIndex < 13 ? kSampleRates[h.samplingIndex] : 0;
  std::uint8_t type;
  // MPEG-4 sound has the one object type 0x40; MPEG-2 has one per profile, 0x66 to 0x68, and none
  // for profile 3.
  if (h.id == 0) {
    type = 0x40;
  } else if (h.profile < 3) {
    type = static_cast<std::uint8_t>(0x66 + h.profile);
  } else {
    return MP4_INVALID_TRACK_ID;
  }
  MP4TrackId track = MP4AddAudioTrack(file, rate, 1024, type);
  if (track == MP4_INVALID_TRACK_ID) return MP4_INVALID_TRACK_ID;
  if (MP4GetNumberOfTracks(file, MP4_AUDIO_TRACK_TYPE) == 1) MP4SetAudioProfileLevel(file, 0x0F);
  int index = 15;
  for (int i = 0; i < 13; ++i)
    if (kSampleRates[i] == rate) {
      index = i;
      break;
    }
  const int aot = h.profile + 1;
  // Five bits of object type, four of sampling index, four of channels. Profile 1 at 44100 Hz
  // (index 4) in stereo gives 12 10.
  std::uint8_t config[2] = {
      static_cast<std::uint8_t>((aot << 3) | (index >> 1)),
      static_cast<std::uint8_t>(((index & 1) << 7) | (h.channels << 3)),
  };
  if (!MP4SetTrackESConfiguration(file, track, config, 2)) {
    MP4DeleteTrack(file, track);
    return MP4_INVALID_TRACK_ID;
  }
  // Set only once the configuration is stored, so WriteAAC and AudioRate do not see a track that
  // was given up.
  m_audioTrack = track;
  m_audioRate = rate;
  return track;
}

bool CMP4Mux::PlaceNextAAC(MP4Timestamp when) {
  return m_file && m_audioTrack && MP4SetNextSampleTime(m_file, m_audioTrack, when);
}

int CMP4Mux::WriteAAC(MP4FileHandle file, const std::uint8_t* frame, int len) {
  if (!file || !frame || len <= 0 || !m_audioTrack) return 0;
  AdtsHeader h;
  std::size_t at = 0;
  // A frame without a header is skipped, never searched past its end.
  if (!ParseAdtsHeader(frame, static_cast<std::size_t>(len), h, &at)) return 0;
  std::size_t avail = static_cast<std::size_t>(len) - at;
  // The first test must come before the cast, since a length below the header's would make the
  // payload size negative. Only one frame is written per call; bytes after it are ignored.
  if (h.frameLength < h.headerLength || static_cast<std::size_t>(h.frameLength) > avail ||
      h.frameLength - h.headerLength > 8192)
    return 0;
  const std::uint8_t* payload = frame + at + h.headerLength;
  const auto n = static_cast<std::uint32_t>(h.frameLength - h.headerLength);
  if (!MP4WriteSample(file, m_audioTrack, payload, n, MP4_INVALID_DURATION, 0, true)) {
    TraceLine("-----MP4 AAC write failed------");
    if (MP4HasWriteError(file)) m_writeFailed = true;
    MP4DeleteTrack(file, m_audioTrack);
    return 0;
  }
  return 2;
}

void CMP4Mux::FinishTrack(MP4TrackId track) {
  if (!MP4GetTrackType(m_file, track)) return;
  const std::uint32_t verbosity = MP4GetVerbosity(m_file);
  MP4SetVerbosity(m_file, verbosity & ~MP4_DETAILS_ERROR);
  std::uint64_t objectType = 0;
  MP4GetTrackIntegerProperty(m_file, track, "mdia.minf.stbl.stsd.*.esds.decConfigDescr.objectTypeId",
                             &objectType);
  MP4SetVerbosity(m_file, verbosity);
  char* tool = nullptr;
  MP4GetMetadataTool(m_file, &tool);
  char text[512];
  if (tool) {
    // Close calls this once per track, so the second call finds the text of the first and leaves
    // it alone.
    if (strncasecmp(tool, "mp4creator", 10) != 0) {
      std::snprintf(text, sizeof text, "%s mp4creator %s", tool, kToolVersion);
      MP4SetMetadataTool(m_file, text);
    }
    std::free(tool);
  } else {
    std::snprintf(text, sizeof text, "mp4creator %s", kToolVersion);
    MP4SetMetadataTool(m_file, text);
  }
}

int CMP4Mux::Close() {
  if (!m_file) return 0;
  // Both tracks are finished while the handle is still open, because the tool text is set through
  // it.
  if (m_audioTrack) FinishTrack(m_audioTrack);
  if (m_videoTrack) FinishTrack(m_videoTrack);
  std::string given;
  const bool ok = MP4CloseNamed(m_file, &given, &m_nameError);
  // Cleared so that the destructor does not close the file again and FinalName switches to the
  // name the file was given.
  m_file = MP4_INVALID_FILE_HANDLE;
  m_givenName = given;
  // A file left without its name is told as such, not as a failed write.
  if (!ok && m_nameError == 0) m_writeFailed = true;
  // E_FAIL also covers a file that could not get its name; NameError is then nonzero.
  return ok ? 0 : E_FAIL;
}
