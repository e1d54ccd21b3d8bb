// Writes the test media into the folder given as the only argument:
// H.264 Annex B elementary streams, an ADTS AAC stream and an MP4 of both.
// Everything is synthetic and encoded with fixed settings on one thread, so
// the same libraries give the same bytes on every run.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kVideoFrames = 75;  // 3 s, 3 GOPs
constexpr int kGop = 25;
constexpr int kSampleRate = 32000;
constexpr int kAudioSamples = 3 * kSampleRate;

// err is a libav error code, spelled out after the message; 0 leaves it out. The program ends at
// once, so callers need no error path, and a .tmp file being written stays behind.
[[noreturn]] void Die(const std::string& what, int err = 0) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  if (err) av_strerror(err, buf, sizeof buf);
  std::fprintf(stderr, "mediagen: %s%s%s\n", what.c_str(), err ? ": " : "", buf);
  std::exit(1);
}

// libav's free functions take the address of the pointer and null it; the by-value parameter
// supplies that address. The two deleters below work alike.
struct CodecCtxFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// pts and duration count in the timeBase of the Stream that holds the packet.
struct Encoded {
  std::vector<uint8_t> data;
  int64_t pts = 0;
  int64_t duration = 0;
  bool key = false;
};

struct Stream {
  std::vector<Encoded> packets;
  // Filled for audio; video leaves it empty, because its parameter sets travel in the packets and
  // Mux takes them from the first one.
  std::vector<uint8_t> extradata;
  AVRational timeBase{1, 1};
};

// Takes out whatever the encoder has ready. EAGAIN means it wants more input, EOF that a flush is
// complete. It runs after each send, since an encoder left full would refuse the next frame, which
// callers treat as fatal. The bytes are copied because the packet is reused.
void Drain(AVCodecContext* c, Stream* out) {
  Packet pkt(av_packet_alloc());
  for (;;) {
    int r = avcodec_receive_packet(c, pkt.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) Die("encoding failed", r);
    Encoded e;
    e.data.assign(pkt->data, pkt->data + pkt->size);
    e.pts = pkt->pts;
    e.duration = pkt->duration;
    e.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    out->packets.push_back(std::move(e));
    av_packet_unref(pkt.get());
  }
}

// A grey box moving across the picture and the frame number in binary along
// the bottom edge, so every picture differs and can be told apart.
void DrawBoxAndNumber(AVFrame* f, int n) {
  const int w = f->width, h = f->height;
  const int box = h / 6;
  // The modulus keeps the box inside the picture: at 720x576 the box is 96 wide and x wraps at
  // 624, while y stays below 384, so its lower edge ends above the number blocks, which start at
  // 560.
  const int bx = (n * 8) % (w - box);
  const int by = (h / 3 + n * 3) % (h - 2 * box);
  for (int y = by; y < by + box; ++y)
    for (int x = bx; x < bx + box; ++x) f->data[0][y * f->linesize[0] + x] = 128;
  const int blk = 16;
  for (int bit = 0; bit < 8; ++bit) {
    // Lowest bit at the left, 235 (white) for one and 16 (black) for zero: picture 5 lights blocks
    // 0 and 2. Eight bits hold 0..255, enough for the 75 pictures.
    uint8_t v = (n >> bit) & 1 ? 235 : 16;
    for (int y = h - blk; y < h; ++y)
      for (int x = bit * blk; x < (bit + 1) * blk; ++x) f->data[0][y * f->linesize[0] + x] = v;
  }
}

// Colour bars, a box that moves every frame and the frame number in binary
// as black/white blocks along the bottom, so every picture is different.
void DrawPicture(AVFrame* f, int n) {
  const int w = f->width, h = f->height;
  static const uint8_t bars[8][3] = {  // Y, U, V of white..black bars
      {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
      {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->data[0][y * f->linesize[0] + x] = bars[x * 8 / w][0];
  // 4:2:0 has one chroma sample per 2x2 luma pixels. Doubling x finds the bar of the matching luma
  // column: at width 720, chroma x 45 is luma x 90, where bar 1 begins.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const uint8_t* b = bars[(2 * x) * 8 / w];
      f->data[1][y * f->linesize[1] + x] = b[1];
      f->data[2][y * f->linesize[2] + x] = b[2];
    }
  DrawBoxAndNumber(f, n);
}

// A busy picture like a camera's: a noise texture panning diagonally under a
// slowly shifting colour wash, with the moving box and the frame number on
// top. Fine detail everywhere keeps the encoder near its bit-rate cap.
void DrawBusyPicture(AVFrame* f, int n) {
  const int w = f->width, h = f->height;
  static std::vector<uint8_t> texture;  // 1024 x 1024, one fixed seed
  constexpr int kTex = 1024;
  if (texture.empty()) {
    texture.resize(kTex * kTex);
    uint32_t seed = 0x2545F491u;
    for (auto& t : texture) {
      seed = seed * 1664525u + 1013904223u;
      t = static_cast<uint8_t>(40 + (seed >> 24) % 176);
    }
  }
  const int dx = n * 3, dy = n * 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f->data[0][y * f->linesize[0] + x] = texture[((y + dy) % kTex) * kTex + (x + dx) % kTex];
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // The chroma planes are half as large, so they pan at half the speed to move with the luma;
      // 512 takes them from another part of the texture.
      const uint8_t t = texture[((y + dy / 2) % kTex) * kTex + (x + dx / 2 + 512) % kTex];
      // t / 16 is 2..13, so U stays in 66..204 and V in 51..189, and the casts lose nothing.
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(64 + (x * 2 + n) % 128 + t / 16);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(64 + (y * 2 + 2 * n) % 128 - t / 16);
    }
  DrawBoxAndNumber(f, n);
}

// kbps 0: constant quality (crf 30); else an average bit rate with a VBV cap
// of 1.2x that rate and a buffer of 0.6 s, which also bounds each picture's size.
Stream EncodeVideo(int w, int h, void (*draw)(AVFrame*, int) = DrawPicture, int kbps = 0) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) Die("this libavcodec has no libx264 encoder (install Debian's libavcodec)");
  CodecCtx c(avcodec_alloc_context3(codec));
  c->width = w;
  c->height = h;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, kFps};
  c->framerate = AVRational{kFps, 1};
  c->gop_size = kGop;
  // Without B-frames pictures leave in the order they are shown, which lets Mux use pts as dts.
  c->max_b_frames = 0;
  c->thread_count = 1;
  av_opt_set(c->priv_data, "profile", "baseline", 0);
  av_opt_set(c->priv_data, "preset", "veryfast", 0);
  if (kbps > 0) {
    // For 2500 kbps: 2.5 Mbit/s on average, a cap of 3 Mbit/s and a buffer of 1.5 Mbit.
    c->bit_rate = kbps * 1000LL;
    c->rc_max_rate = kbps * 1200LL;
    c->rc_buffer_size = kbps * 600;
  } else {
    av_opt_set(c->priv_data, "crf", "30", 0);
  }
  // Headers in band before every IDR, fixed GOP, no scene-cut IDRs.
  av_opt_set(c->priv_data, "x264-params",
             "keyint=25:min-keyint=25:scenecut=0:bframes=0:cabac=0:threads=1:"
             "sliced-threads=0:repeat-headers=1:aud=0:annexb=1",
             0);
  int r = avcodec_open2(c.get(), codec, nullptr);
  if (r < 0) Die("cannot open libx264", r);

  Stream out;
  out.timeBase = c->time_base;
  Frame f(av_frame_alloc());
  f->format = c->pix_fmt;
  f->width = w;
  f->height = h;
  if ((r = av_frame_get_buffer(f.get(), 0)) < 0) Die("frame buffer", r);
  for (int n = 0; n < kVideoFrames; ++n) {
    // The encoder may still hold the last frame's buffer; this makes a separate one in that case,
    // so that drawing does not alter a picture already sent.
    if ((r = av_frame_make_writable(f.get())) < 0) Die("frame buffer", r);
    draw(f.get(), n);
    f->pts = n;
    f->pict_type = (n % kGop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if ((r = avcodec_send_frame(c.get(), f.get())) < 0) Die("encoding failed", r);
    Drain(c.get(), &out);
  }
  // A null frame starts the flush. Without it, pictures held back by the encoder would be missing
  // and main's count of 75 would fail.
  avcodec_send_frame(c.get(), nullptr);
  Drain(c.get(), &out);
  for (auto& p : out.packets) p.duration = 1;
  return out;
}

Stream EncodeAudio() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) Die("this libavcodec has no AAC encoder");
  CodecCtx c(avcodec_alloc_context3(codec));
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = kSampleRate;
  c->bit_rate = 96000;
  // The global header puts the AAC configuration in extradata, which Mux needs for both of its
  // outputs, as raw AAC packets do not carry it.
  c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
  c->thread_count = 1;
  c->time_base = AVRational{1, kSampleRate};
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  int r = avcodec_open2(c.get(), codec, nullptr);
  if (r < 0) Die("cannot open the AAC encoder", r);

  Stream out;
  out.timeBase = c->time_base;
  Frame f(av_frame_alloc());
  f->format = c->sample_fmt;
  // frame_size is known once the encoder is open, which is why the frame is set up after
  // avcodec_open2.
  f->nb_samples = c->frame_size;
  f->sample_rate = kSampleRate;
  av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
  if ((r = av_frame_get_buffer(f.get(), 0)) < 0) Die("frame buffer", r);
  // 1 kHz on the left, 440 Hz on the right.
  for (int start = 0; start < kAudioSamples; start += c->frame_size) {
    if ((r = av_frame_make_writable(f.get())) < 0) Die("frame buffer", r);
    // With 1024 samples a frame, the 94th starts at 95232 and holds the remaining 768; the encoder
    // accepts a short frame as the last one.
    int n = std::min(c->frame_size, kAudioSamples - start);
    f->nb_samples = n;
    auto* left = reinterpret_cast<float*>(f->data[0]);
    auto* right = reinterpret_cast<float*>(f->data[1]);
    for (int i = 0; i < n; ++i) {
      // Time comes from the position in the whole sound, so the sine waves run on without a jump
      // between frames.
      double t = static_cast<double>(start + i) / kSampleRate;
      left[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 1000.0 * t));
      right[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * t));
    }
    f->pts = start;
    if ((r = avcodec_send_frame(c.get(), f.get())) < 0) Die("encoding failed", r);
    Drain(c.get(), &out);
  }
  avcodec_send_frame(c.get(), nullptr);
  Drain(c.get(), &out);
  if (c->extradata_size > 0)
    out.extradata.assign(c->extradata, c->extradata + c->extradata_size);
  return out;
}

// ---- Annex B handling -----------------------------------------------------

struct Nal {
  size_t begin;  // first byte after the start code
  size_t end;
  int type;
};

// Start codes are searched as 00 00 01; the extra zero of a 4-byte code then lies at the end of
// the unit before and is trimmed. 00 00 00 01 67 AA 00 00 01 68 gives units at 4..6 (type 7) and
// 9..10 (type 8), ends exclusive. Input without a start code gives none.
std::vector<Nal> SplitNals(const std::vector<uint8_t>& b) {
  std::vector<Nal> nals;
  size_t i = 0, n = b.size();
  auto findStart = [&](size_t from) -> size_t {
    for (size_t k = from; k + 3 <= n; ++k)
      if (b[k] == 0 && b[k + 1] == 0 && b[k + 2] == 1) return k;
    return n;
  };
  size_t sc = findStart(0);
  while (sc < n) {
    i = sc + 3;
    size_t next = findStart(i);
    // By the H.264 standard a NAL unit does not end in a zero byte, so trimming zeros costs no
    // payload.
    size_t end = next;
    while (end > i && b[end - 1] == 0) --end;  // zero bytes belong to the next start code
    if (end > i) nals.push_back(Nal{i, end, b[i] & 0x1f});
    sc = next;
  }
  return nals;
}

// Every NAL unit with a 4-byte start code, optionally leaving out some types.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& b, bool dropParamSets) {
  std::vector<uint8_t> out;
  for (const Nal& n : SplitNals(b)) {
    // Types 7 and 8 are SPS and PPS, dropped for the MP4, whose avcC record holds them already.
    if (dropParamSets && (n.type == 7 || n.type == 8)) continue;
    static const uint8_t sc[4] = {0, 0, 0, 1};
    out.insert(out.end(), sc, sc + 4);
    out.insert(out.end(), b.begin() + n.begin, b.begin() + n.end);
  }
  return out;
}

// Writes beside the target and renames at the end, so path does not show a half-written file.
// fclose is checked too, because buffered bytes may reach the disk only there.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) Die("cannot create " + tmp);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) Die("cannot write " + path);
}

std::vector<uint8_t> ElementaryH264(const Stream& v) {
  std::vector<uint8_t> out;
  for (const auto& p : v.packets) {
    auto au = Rewrite(p.data, false);
    out.insert(out.end(), au.begin(), au.end());
  }
  return out;
}

// ---- muxing ---------------------------------------------------------------

struct MuxTrack {
  // Borrowed: the Stream must outlive the Mux call.
  const Stream* stream;
  AVCodecID codec;
  bool video;
  int width = 0, height = 0;
};

void Mux(const std::string& path, const char* format, const std::vector<MuxTrack>& tracks) {
  std::string tmp = path + ".tmp";
  AVFormatContext* fmt = nullptr;
  // The format is named because the .tmp ending gives libav nothing to guess from.
  int r = avformat_alloc_output_context2(&fmt, nullptr, format, tmp.c_str());
  if (r < 0 || !fmt) Die("no muxer " + std::string(format), r);
  fmt->flags |= AVFMT_FLAG_BITEXACT;
  std::vector<AVStream*> streams;
  for (const auto& t : tracks) {
    AVStream* s = avformat_new_stream(fmt, nullptr);
    AVCodecParameters* cp = s->codecpar;
    cp->codec_id = t.codec;
    // A wish: writing the header may replace it, so packets are rescaled below to the value then
    // in force.
    s->time_base = t.stream->timeBase;
    std::vector<uint8_t> extra = t.stream->extradata;
    if (t.video) {
      cp->codec_type = AVMEDIA_TYPE_VIDEO;
      cp->width = t.width;
      cp->height = t.height;
      cp->format = AV_PIX_FMT_YUV420P;
      s->avg_frame_rate = AVRational{kFps, 1};
      // Parameter sets of the first picture, in Annex B; the MP4 muxer turns
      // them into the avcC record.
      for (const Nal& n : SplitNals(t.stream->packets.at(0).data)) {
        if (n.type != 7 && n.type != 8) continue;
        static const uint8_t sc[4] = {0, 0, 0, 1};
        extra.insert(extra.end(), sc, sc + 4);
        extra.insert(extra.end(), t.stream->packets[0].data.begin() + n.begin,
                     t.stream->packets[0].data.begin() + n.end);
      }
    } else {
      cp->codec_type = AVMEDIA_TYPE_AUDIO;
      cp->sample_rate = kSampleRate;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&cp->ch_layout, &stereo);
      cp->frame_size = 1024;
    }
    if (!extra.empty()) {
      // Comes from libav's allocator because the context frees it with the stream; the zeroed
      // padding is there for bit readers that run past the end.
      cp->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      std::copy(extra.begin(), extra.end(), cp->extradata);
      cp->extradata_size = static_cast<int>(extra.size());
    }
    streams.push_back(s);
  }
  if ((r = avio_open(&fmt->pb, tmp.c_str(), AVIO_FLAG_WRITE)) < 0) Die("cannot create " + tmp, r);
  if ((r = avformat_write_header(fmt, nullptr)) < 0) Die("cannot write " + path, r);

  // Interleave by time.
  std::vector<size_t> next(tracks.size(), 0);
  Packet pkt(av_packet_alloc());
  for (;;) {
    // Picks the earliest pending packet across the tracks; -1 after the scan means all are used
    // up. The picture at 40 ms goes after the sound at 32 ms (sample 1024), and on equal times the
    // earlier track in the list wins.
    int best = -1;
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (next[i] >= tracks[i].stream->packets.size()) continue;
      if (best < 0) {
        best = static_cast<int>(i);
        continue;
      }
      const auto& a = tracks[i].stream->packets[next[i]];
      const auto& b = tracks[best].stream->packets[next[best]];
      if (av_compare_ts(a.pts, tracks[i].stream->timeBase, b.pts, tracks[best].stream->timeBase) < 0)
        best = static_cast<int>(i);
    }
    if (best < 0) break;
    const MuxTrack& t = tracks[best];
    const Encoded& e = t.stream->packets[next[best]++];
    std::vector<uint8_t> data = t.video ? Rewrite(e.data, true) : e.data;
    if ((r = av_new_packet(pkt.get(), static_cast<int>(data.size()))) < 0) Die("packet", r);
    std::copy(data.begin(), data.end(), pkt->data);
    pkt->stream_index = best;
    pkt->pts = pkt->dts = e.pts;
    pkt->duration = e.duration;
    if (e.key) pkt->flags |= AV_PKT_FLAG_KEY;
    // For a stream base of 1/12800, picture 10 (400 ms) becomes 5120.
    av_packet_rescale_ts(pkt.get(), t.stream->timeBase, streams[best]->time_base);
    // av_write_frame does no interleaving of its own, hence the order chosen above, and it leaves
    // the packet ours to unref.
    if ((r = av_write_frame(fmt, pkt.get())) < 0) Die("cannot write " + path, r);
    av_packet_unref(pkt.get());
  }
  // The MP4 index is written here; without the trailer the file cannot be played.
  if ((r = av_write_trailer(fmt)) < 0) Die("cannot finish " + path, r);
  avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) Die("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::string dir = argv[1];

  // All encoding comes before the first write, so a failing encoder leaves the folder as it was.
  // The folder must exist already, as nothing here creates it.
  Stream big = EncodeVideo(720, 576);
  Stream small = EncodeVideo(352, 288);
  Stream busy = EncodeVideo(720, 576, DrawBusyPicture, 2500);
  Stream audio = EncodeAudio();
  if (big.packets.size() != kVideoFrames || small.packets.size() != kVideoFrames ||
      busy.packets.size() != kVideoFrames)
    Die("the encoder returned an unexpected number of pictures");

  WriteFile(dir + "/video_720x576.h264", ElementaryH264(big));
  WriteFile(dir + "/video_352x288.h264", ElementaryH264(small));
  WriteFile(dir + "/video_720x576_busy.h264", ElementaryH264(busy));
  Mux(dir + "/audio_32k_stereo.aac", "adts", {MuxTrack{&audio, AV_CODEC_ID_AAC, false}});
  Mux(dir + "/av_720x576.mp4", "mp4",
      {MuxTrack{&big, AV_CODEC_ID_H264, true, 720, 576}, MuxTrack{&audio, AV_CODEC_ID_AAC, false}});
  return 0;
}
