// Whether a recording's samples hold what the box sent: every sample its
// index names is read back with libavformat, and each video sample must be
// made of NAL units of the streamed pictures, each audio sample the payload of
// one streamed ADTS frame. A sample the index points at but the disk does not
// hold (zeros, or another sample's bytes) fails, and so does a file that
// libavformat cannot read to its end.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "testmedia/testmedia.h"

namespace recorded_samples {

struct Counts {
  int video = 0, audio = 0;
};

// "" when every sample matches; else what did not. `counts` (if given) gets
// the samples read.
inline std::string Check(const std::string& file, const std::string& videoMedia, const std::string& audioMedia,
                         Counts* counts = nullptr) {
  std::set<std::vector<std::uint8_t>> nals, payloads;
  const std::vector<std::uint8_t> video = testmedia::ReadFileBytes(videoMedia);
  for (const testmedia::NalUnit& n : testmedia::SplitNalUnits(video.data(), video.size())) {
    const auto* p = video.data() + n.offset + n.startCode;
    nals.emplace(p, p + n.size);
  }
  for (const testmedia::AdtsFrame& f : testmedia::SplitAdts(testmedia::ReadFileBytes(audioMedia)))
    payloads.emplace(f.bytes.begin() + static_cast<std::ptrdiff_t>(f.headerSize), f.bytes.end());
  if (nals.empty() || payloads.empty()) return "the streamed media could not be read";

  av_log_set_level(AV_LOG_FATAL);
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0) return "libavformat cannot open the file";
  std::string failure;
  if (avformat_find_stream_info(fmt, nullptr) < 0) failure = "libavformat finds no streams";
  Counts n;
  AVPacket* pkt = av_packet_alloc();
  int ret = 0;
  while (failure.empty() && (ret = av_read_frame(fmt, pkt)) >= 0) {
    const AVMediaType type = fmt->streams[pkt->stream_index]->codecpar->codec_type;
    const std::vector<std::uint8_t> data(pkt->data, pkt->data + pkt->size);
    if (type == AVMEDIA_TYPE_VIDEO) {
      ++n.video;
      // 4-byte lengths, each unit one of the streamed pictures'.
      std::size_t pos = 0;
      bool ok = !data.empty();
      while (ok && pos < data.size()) {
        if (data.size() - pos < 4) {
          ok = false;
          break;
        }
        const std::size_t len = (std::size_t(data[pos]) << 24) | (std::size_t(data[pos + 1]) << 16) |
                                (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        pos += 4;
        ok = len > 0 && len <= data.size() - pos &&
             nals.count(std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                                  data.begin() + static_cast<std::ptrdiff_t>(pos + len))) > 0;
        pos += len;
      }
      if (!ok) failure = "video sample " + std::to_string(n.video) + " (" + std::to_string(data.size()) +
                         " bytes at " + std::to_string(pkt->pos) + ") is not a streamed picture";
    } else if (type == AVMEDIA_TYPE_AUDIO) {
      ++n.audio;
      if (!payloads.count(data))
        failure = "audio sample " + std::to_string(n.audio) + " (" + std::to_string(data.size()) + " bytes at " +
                  std::to_string(pkt->pos) + ") is not a streamed sound frame";
    }
    av_packet_unref(pkt);
  }
  if (failure.empty() && ret != AVERROR_EOF) failure = "reading stopped before the end of the file";
  // Every sample the index names was read.
  for (unsigned i = 0; failure.empty() && i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    const int read = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? n.video : n.audio;
    if (st->nb_frames > 0 && st->nb_frames != read)
      failure = "the index names " + std::to_string(st->nb_frames) + " samples of stream " + std::to_string(i) +
                ", " + std::to_string(read) + " were read";
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  if (counts) *counts = n;
  return failure;
}

}  // namespace recorded_samples
