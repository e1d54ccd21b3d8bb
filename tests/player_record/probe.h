// Reads an MP4 file back: with libavformat (streams, decoder configuration,
// packets) and with the ffprobe program (the outside judge of a recording).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace probe {

struct Packet {
  int stream;
  bool key;
  std::int64_t dts, duration;
  std::vector<std::uint8_t> data;
  std::int64_t pos = -1;  // where its bytes lie in the file
};

struct Stream {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int sampleRate = 0, channels = 0, width = 0, height = 0;
  std::vector<std::uint8_t> extradata;
  AVRational timeBase{1, 1};
};

struct File {
  bool ok = false;
  std::vector<Stream> streams;
  std::vector<Packet> packets;
  std::string encoder;
};

inline File Read(const std::string& path) {
  File f;
  av_log_set_level(AV_LOG_FATAL);  // probing decodes hand-made payloads
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return f;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return f;
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* p = fmt->streams[i]->codecpar;
    Stream s;
    s.type = p->codec_type;
    s.codec = p->codec_id;
    s.sampleRate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
    s.width = p->width;
    s.height = p->height;
    s.extradata.assign(p->extradata, p->extradata + p->extradata_size);
    s.timeBase = fmt->streams[i]->time_base;
    f.streams.push_back(s);
  }
  if (auto* e = av_dict_get(fmt->metadata, "encoder", nullptr, 0)) f.encoder = e->value;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    f.packets.push_back({pkt->stream_index, (pkt->flags & AV_PKT_FLAG_KEY) != 0, pkt->dts, pkt->duration,
                         std::vector<std::uint8_t>(pkt->data, pkt->data + pkt->size), pkt->pos});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  f.ok = true;
  return f;
}

// What ffprobe says: codec names of the streams, and the duration in s
// (negative when ffprobe refused the file, with its words in `said`).
struct Verdict {
  std::vector<std::string> codecs;
  double duration = -1;
  std::string said;
};

inline Verdict FfProbe(const std::string& path) {
  Verdict v;
  std::string cmd = "ffprobe -v error -show_entries stream=codec_name:format=duration -of default=nw=1 '" +
                    path + "' 2>&1; echo rc=$?";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return v;
  char line[512];
  double duration = -1;
  int rc = -1;
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.rfind("codec_name=", 0) == 0) v.codecs.push_back(s.substr(11));
    else if (s.rfind("duration=", 0) == 0) duration = std::atof(s.c_str() + 9);
    else if (s.rfind("rc=", 0) == 0) rc = std::atoi(s.c_str() + 3);
    else v.said += s + "\n";
  }
  pclose(p);
  if (rc == 0) v.duration = duration;
  return v;
}

// Length-prefixed NAL unit types of one MP4 video sample; empty when the
// prefixes do not add up.
inline std::vector<int> NalTypes(const std::vector<std::uint8_t>& sample) {
  std::vector<int> types;
  std::size_t pos = 0;
  while (pos + 4 <= sample.size()) {
    std::size_t n = (std::size_t(sample[pos]) << 24) | (sample[pos + 1] << 16) | (sample[pos + 2] << 8) | sample[pos + 3];
    pos += 4;
    if (n == 0 || n > sample.size() - pos) return {};
    types.push_back(sample[pos] & 0x1F);
    pos += n;
  }
  if (pos != sample.size()) return {};
  return types;
}

}  // namespace probe
