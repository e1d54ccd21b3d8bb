#include "file_sync.h"

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace avsync {
namespace {

constexpr double kLoud = 1000.0 / 32768;  // as the watch at the sink hears a beep begin
constexpr int kBright = 128;

struct Input {
  AVFormatContext* fmt = nullptr;
  ~Input() { avformat_close_input(&fmt); }
};
struct Decoder {
  AVCodecContext* ctx = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  ~Decoder() { avcodec_free_context(&ctx); }
};
struct Frame {
  AVFrame* f = av_frame_alloc();
  ~Frame() { av_frame_free(&f); }
};
struct Packet {
  AVPacket* p = av_packet_alloc();
  ~Packet() { av_packet_free(&p); }
};

std::string Why(const char* what, int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

std::string OpenDecoder(AVFormatContext* fmt, AVMediaType type, Decoder& d) {
  const AVCodec* codec = nullptr;
  d.stream = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
  if (d.stream < 0 || !codec) return std::string("no ") + av_get_media_type_string(type) + " stream";
  d.ctx = avcodec_alloc_context3(codec);
  if (!d.ctx) return "no decoder context";
  const AVStream* st = fmt->streams[d.stream];
  d.timeBase = st->time_base;
  if (avcodec_parameters_to_context(d.ctx, st->codecpar) < 0) return "bad stream parameters";
  d.ctx->pkt_timebase = st->time_base;
  // One thread: pictures come out as they are sent, in presentation order.
  d.ctx->thread_count = 1;
  const int r = avcodec_open2(d.ctx, codec, nullptr);
  return r < 0 ? Why("decoder", r) : std::string();
}

// A decoder for the file's stream of that type; "" or why not (no decoder
// then).
std::string Open(AVFormatContext* fmt, AVMediaType type, Decoder& d) {
  std::string why = OpenDecoder(fmt, type, d);
  if (!why.empty()) avcodec_free_context(&d.ctx);
  return why;
}

std::int64_t Ns(std::int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000000000}); }

// Mean luma (0..255) of a grid over an 8-bit YUV or grey picture, -1 for
// another layout.
int MeanLuma(const AVFrame* f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
      d->comp[0].depth != 8 || d->comp[0].plane != 0 || !f->data[0])
    return -1;
  const int step = d->comp[0].step, offset = d->comp[0].offset;
  long sum = 0, n = 0;
  for (int gy = 1; gy < 16; ++gy)
    for (int gx = 1; gx < 16; ++gx) {
      const std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(f->height * gy / 16) * f->linesize[0];
      sum += row[(f->width * gx / 16) * step + offset];
      ++n;
    }
  return static_cast<int>(sum / n);
}

// Sample i of channel c as -1..1, for the decoders' sample layouts.
double SampleAt(const AVFrame* f, int i, int c, int channels) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int at = planar ? i : i * channels + c;
  const std::uint8_t* base = f->extended_data[planar ? c : 0];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(base)[at];
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(base)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const std::int32_t*>(base)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_U8: return (base[at] - 128) / 128.0;
    default: return 0;
  }
}

struct Finder {
  FileEvents out;
  bool bright = false;
  // Samples of quiet before the next one. The start of the sound is not
  // quiet: a sound cut in during a beep, or an encoder's priming, would
  // read as a beep there.
  long quiet = 0;

  void OnPicture(const AVFrame* f, AVRational tb) {
    const std::int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return;
    const int y = MeanLuma(f);
    if (y < 0) {
      out.error = "pictures of a layout the analyser does not read";
      return;
    }
    ++out.pictures;
    const bool b = y > kBright;
    if (b && !bright) out.flashes.push_back(Ns(ts, tb));
    bright = b;
  }

  void OnSound(const AVFrame* f, AVRational tb) {
    const std::int64_t ts = f->best_effort_timestamp;
    const int rate = f->sample_rate, channels = f->ch_layout.nb_channels;
    if (ts == AV_NOPTS_VALUE || rate <= 0 || channels <= 0) return;
    const std::int64_t at = Ns(ts, tb);
    const long quietBefore = rate * 3L / 10;
    for (int i = 0; i < f->nb_samples; ++i) {
      double sum = 0;
      for (int c = 0; c < channels; ++c) sum += SampleAt(f, i, c, channels);
      if (std::fabs(sum / channels) > kLoud) {
        if (quiet >= quietBefore) out.beeps.push_back(at + static_cast<std::int64_t>(i) * 1000000000 / rate);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    out.soundNs += static_cast<std::int64_t>(f->nb_samples) * 1000000000 / rate;
  }
};

// Sends the packet (null: the end) and takes what the decoder gives.
void Decode(Decoder& d, const AVPacket* pkt, Frame& frame, Finder& find, bool video) {
  if (!d.ctx) return;
  if (avcodec_send_packet(d.ctx, pkt) < 0 && pkt) return;  // a damaged packet is skipped, as players skip it
  while (avcodec_receive_frame(d.ctx, frame.f) == 0) {
    if (video) find.OnPicture(frame.f, d.timeBase);
    else find.OnSound(frame.f, d.timeBase);
    av_frame_unref(frame.f);
  }
}

}  // namespace

FileEvents FlashesAndBeepsInFile(const std::string& path) {
  Finder find;
  const int oldLevel = av_log_get_level();
  av_log_set_level(AV_LOG_FATAL);
  struct Restore {
    int level;
    ~Restore() { av_log_set_level(level); }
  } restore{oldLevel};

  Input in;
  int r = avformat_open_input(&in.fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) return find.out.error = Why("open", r), find.out;
  if ((r = avformat_find_stream_info(in.fmt, nullptr)) < 0) return find.out.error = Why("stream info", r), find.out;
  // A file with one of the two gives the events of that one.
  Decoder video, sound;
  const std::string noVideo = Open(in.fmt, AVMEDIA_TYPE_VIDEO, video);
  const std::string noSound = Open(in.fmt, AVMEDIA_TYPE_AUDIO, sound);
  if (!noVideo.empty() && !noSound.empty()) return find.out.error = noVideo + ", " + noSound, find.out;
  find.out.video = noVideo.empty();
  find.out.sound = noSound.empty();

  Packet pkt;
  Frame frame;
  while ((r = av_read_frame(in.fmt, pkt.p)) >= 0) {
    if (pkt.p->stream_index == video.stream) Decode(video, pkt.p, frame, find, true);
    else if (pkt.p->stream_index == sound.stream) Decode(sound, pkt.p, frame, find, false);
    av_packet_unref(pkt.p);
  }
  if (r != AVERROR_EOF) find.out.error = Why("read", r);
  Decode(video, nullptr, frame, find, true);
  Decode(sound, nullptr, frame, find, false);
  return find.out;
}

}  // namespace avsync
