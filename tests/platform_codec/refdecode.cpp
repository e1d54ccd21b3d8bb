/*
 * Turns H.264 access units into tightly packed planar pictures with a single libavcodec context.
 * DecodeAll sends each unit as one packet and calls Take straight after it, which empties the
 * decoder of the frames it has ready and appends them to one list in output order. A final flush
 * brings out what is left.
 */
#include "refdecode.h"

#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace refdecode {
namespace {

void Take(AVCodecContext* cc, AVFrame* f, std::vector<Picture>& out) {
  while (avcodec_receive_frame(cc, f) == 0) {
    Picture p;
    p.width = f->width;
    p.height = f->height;
    auto copy = [](std::vector<std::uint8_t>& dst, const std::uint8_t* src, int stride, int w, int h) {
      dst.resize(static_cast<std::size_t>(w) * h);
      // Rows go one by one because linesize may be wider than the picture.
      for (int r = 0; r < h; ++r) std::memcpy(&dst[static_cast<std::size_t>(r) * w], src + r * stride, w);
    };
    copy(p.y, f->data[0], f->linesize[0], f->width, f->height);
    copy(p.u, f->data[1], f->linesize[1], (f->width + 1) / 2, (f->height + 1) / 2);
    copy(p.v, f->data[2], f->linesize[2], (f->width + 1) / 2, (f->height + 1) / 2);
    out.push_back(std::move(p));
    av_frame_unref(f);
  }
}

}  // namespace

std::vector<Picture> DecodeAll(const std::vector<std::vector<std::uint8_t>>& aus) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* cc = avcodec_alloc_context3(codec);
  cc->thread_count = 1;
  if (avcodec_open2(cc, codec, nullptr) < 0) throw std::runtime_error("open decoder");
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  std::vector<Picture> out;
  for (const auto& au : aus) {
    av_new_packet(pkt, static_cast<int>(au.size()));
    std::memcpy(pkt->data, au.data(), au.size());
    avcodec_send_packet(cc, pkt);
    av_packet_unref(pkt);
    Take(cc, f, out);
  }
  // A null packet starts draining, so pictures held back for reordering come out too.
  avcodec_send_packet(cc, nullptr);
  Take(cc, f, out);
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&cc);
  return out;
}

}  // namespace refdecode
