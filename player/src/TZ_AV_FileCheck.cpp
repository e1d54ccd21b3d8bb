/*
 * Opens a local file with libavformat, picks one picture stream and one sound stream, and turns
 * their codec parameters into a verdict, a stop reason and texts for display. H.264 pictures are
 * described by the parameter set in the container's header, which goes to TZ_AV_VideoDecode::Judge
 * for the decision on format and size. The stop reason is set on the way, and the verdict follows
 * last from whether the pictures show and the sound plays. A refused file still gives S_OK, so
 * callers have to look at both the result and the verdict.
 */
#include "TZ_AV_FileCheck.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "TZ_AV_VideoDecode.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/codec/h264_headers.h"
#include "platform/com/com.h"
#include "platform/media/interfaces.h"

namespace {

// Copies at most N - 1 characters and always ends the text, so a long name is cut instead of
// overrunning the field: with N = 4, "H.264" is stored as "H.2".
template <std::size_t N>
void Put(wchar_t (&dst)[N], std::wstring_view text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::wmemcpy(dst, text.data(), n);
  dst[n] = 0;
}

// The names people know the codecs by; libavcodec's own short name for the rest.
std::wstring CodecName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264: return L"H.264";
    case AV_CODEC_ID_HEVC: return L"HEVC";
    case AV_CODEC_ID_MPEG4: return L"MPEG-4 Visual";
    case AV_CODEC_ID_MPEG2VIDEO: return L"MPEG-2";
    case AV_CODEC_ID_MPEG1VIDEO: return L"MPEG-1";
    case AV_CODEC_ID_H263: return L"H.263";
    case AV_CODEC_ID_MJPEG: return L"Motion JPEG";
    case AV_CODEC_ID_VP8: return L"VP8";
    case AV_CODEC_ID_VP9: return L"VP9";
    case AV_CODEC_ID_AV1: return L"AV1";
    case AV_CODEC_ID_AAC: return L"AAC";
    case AV_CODEC_ID_MP3: return L"MP3";
    case AV_CODEC_ID_MP2: return L"MP2";
    case AV_CODEC_ID_AC3: return L"AC-3";
    case AV_CODEC_ID_EAC3: return L"E-AC-3";
    case AV_CODEC_ID_DTS: return L"DTS";
    case AV_CODEC_ID_OPUS: return L"Opus";
    case AV_CODEC_ID_VORBIS: return L"Vorbis";
    case AV_CODEC_ID_FLAC: return L"FLAC";
    case AV_CODEC_ID_ALAC: return L"ALAC";
    case AV_CODEC_ID_AMR_NB:
    case AV_CODEC_ID_AMR_WB: return L"AMR";
    default: break;
  }
  // libavcodec numbers the PCM variants in one block that ends where the ADPCM ids begin, so a
  // range test covers them all; ADPCM itself gets its short name.
  if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) return L"PCM";
  return Utf8ToWide(avcodec_get_name(id));
}

// Goes by profile_idc alone and looks at no constraint flags, so a constrained baseline stream
// reads "Baseline". A number outside the table stays visible, as in "profile 144".
std::wstring ProfileName(std::uint32_t profile) {
  switch (profile) {
    case 66: return L"Baseline";
    case 77: return L"Main";
    case 88: return L"Extended";
    case 100: return L"High";
    case 110: return L"High 10";
    case 122: return L"High 4:2:2";
    case 244: return L"High 4:4:4 Predictive";
    case 44: return L"CAVLC 4:4:4 Intra";
    case 118: return L"Multiview High";
    case 128: return L"Stereo High";
    default: return L"profile " + std::to_wstring(profile);
  }
}

// "High 10, 10-bit 4:2:0": the profile, then what the pictures are made of.
std::wstring FormatName(const h264hdr::SpsInfo& sps) {
  // Indexed by chroma_format_idc; the mask in the return line keeps any value inside the four
  // entries.
  static const wchar_t* const kChroma[] = {L"4:0:0", L"4:2:0", L"4:2:2", L"4:4:4"};
  std::wstring bits = std::to_wstring(sps.bit_depth_luma);
  // Monochrome has no chroma planes, so its chroma depth is left out. Luma 8 with chroma 10 gives
  // "8/10-bit".
  if (sps.chroma_format_idc != 0 && sps.bit_depth_chroma != sps.bit_depth_luma)
    bits += L"/" + std::to_wstring(sps.bit_depth_chroma);
  return ProfileName(sps.profile_idc) + L", " + bits + L"-bit " + kChroma[sps.chroma_format_idc & 3];
}

// The first sequence parameter set of an avcC record.
bool FirstSps(const std::uint8_t* d, std::size_t len, h264hdr::SpsInfo* out) {
  // Seven bytes at least, so that len - pos starts at 1 or more; pos never passes len afterwards,
  // which keeps the unsigned subtractions below from wrapping.
  if (!d || len < 7 || d[0] != 1) return false;
  // The count sits in the low five bits: 0xE1 means one set.
  const unsigned count = d[5] & 0x1F;
  std::size_t pos = 6;
  for (unsigned i = 0; i < count; ++i) {
    if (len - pos < 2) return false;
    // Each set follows a big-endian 16-bit length: 0x00 0x19 is 25 bytes.
    const std::size_t n = (std::size_t(d[pos]) << 8) | d[pos + 1];
    pos += 2;
    if (n == 0 || len - pos < n) return false;
    // A set that does not parse is stepped over and the next one tried.
    if (h264hdr::ReadSps(d + pos, n, out)) return true;
    pos += n;
  }
  return false;
}

std::wstring FourCC(std::uint32_t tag) {
  std::wstring s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(tag >> (8 * i));
    s.push_back(c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : L'?');
  }
  return s;
}

// The stream the file graph takes of a kind: the first of the codec it
// plays, else the first of the kind.
const AVStream* StreamOf(const AVFormatContext* fmt, AVMediaType type, AVCodecID played) {
  const AVStream* first = nullptr;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    // Cover art is listed as a video stream too; without this test a song with a cover would be
    // judged by its picture.
    if (st->codecpar->codec_type != type || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    if (st->codecpar->codec_id == played) return st;
    if (!first) first = st;
  }
  return first;
}

}  // namespace

HRESULT CheckLocalFile(const wchar_t* path, AV_FileCheck& out) {
  // Reset and limits come before the path check, so the limits are filled in on failures as well.
  out = AV_FileCheck{};
  // A macroblock is 16 pixels wide and high: 120 of them would make 1920.
  out.maxWidth = static_cast<int>(TZ_AV_VideoDecode::kMaxWidthMbs * 16);
  out.maxHeight = static_cast<int>(TZ_AV_VideoDecode::kMaxHeightMbs * 16);
  if (!path) return E_POINTER;
  const std::string file = PathFromWide(path).native();
  AVFormatContext* raw = nullptr;
  // The index is enough: no sample is read.
  const int r = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
  // libavformat frees the context itself when opening fails, so ownership is taken only after this
  // line.
  if (r < 0) return r == AVERROR(ENOENT) ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : VFW_E_INVALID_FILE_FORMAT;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmt(raw, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  // What the file graph's splitter opens.
  if (!fmt->iformat || !std::strstr(fmt->iformat->name, "mp4")) return VFW_E_INVALID_FILE_FORMAT;

  const AVStream* video = StreamOf(fmt.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264);
  const AVStream* audio = StreamOf(fmt.get(), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC);
  if (!video && !audio) return VFW_E_UNSUPPORTED_STREAM;
  bool picturesShow = false;
  if (video) {
    const AVCodecParameters* cp = video->codecpar;
    out.hasPictures = 1;
    Put(out.pictureCodec, CodecName(cp->codec_id));
    // The container's size stands in until a parameter set has been read, which then overrides it.
    out.width = cp->width;
    out.height = cp->height;
    h264hdr::SpsInfo sps;
    if (cp->codec_id != AV_CODEC_ID_H264) {
      out.stop = AV_FILE_STOP_CODEC;
    } else if (!FirstSps(cp->extradata, cp->extradata_size > 0 ? static_cast<std::size_t>(cp->extradata_size) : 0,
                         &sps)) {
      // Parameter sets only in the stream (avc3): the splitter offers none.
      out.stop = AV_FILE_STOP_PICTURE_FORMAT;
      Put(out.pictureFormat, FourCC(cp->codec_tag));
    } else {
      out.width = static_cast<int>(sps.width);
      out.height = static_cast<int>(sps.height);
      Put(out.pictureFormat, FormatName(sps));
      // Judge's None is the one case that sets picturesShow; each other path ends in a refusal
      // below.
      switch (TZ_AV_VideoDecode::Judge(sps)) {
        case TZ_AV_DecodeStop::PictureFormat: out.stop = AV_FILE_STOP_PICTURE_FORMAT; break;
        case TZ_AV_DecodeStop::Size: out.stop = AV_FILE_STOP_SIZE; break;
        case TZ_AV_DecodeStop::None: picturesShow = true; break;
      }
    }
  }
  bool soundPlays = false;
  if (audio) {
    out.hasSound = 1;
    Put(out.soundCodec, CodecName(audio->codecpar->codec_id));
    soundPlays = audio->codecpar->codec_id == AV_CODEC_ID_AAC;
  }
  // H.264 with MP3 plays silent, HEVC with AAC is refused, and H.264 without a sound stream plays.
  if (video) {
    // A picture that cannot be shown refuses the file, sound or not: a black
    // picture with the clock running looks like success.
    out.verdict = !picturesShow ? AV_FILE_REFUSED : audio && !soundPlays ? AV_FILE_PLAYS_SILENT : AV_FILE_PLAYS;
  } else if (!soundPlays) {
    // Reached for sound alone in a codec other than AAC; with AAC the verdict keeps the value of
    // the reset above.
    out.verdict = AV_FILE_REFUSED;
    out.stop = AV_FILE_STOP_CODEC;
  }
  return S_OK;
}
