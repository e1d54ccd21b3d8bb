// Writing the generated 3 s of 720x576 H.264 and 32 kHz AAC into an MP4
// file: through CMP4Mux as the recorder does, and as a plain libavformat
// stream copy of the same elementary streams (the work of `ffmpeg -c copy`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CMP4Mux.h"
#include "testmedia/testmedia.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The process id in the name keeps two runs at the same time from writing to one file. Only the
// name is built here; the caller creates and removes the file.
std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".mp4"))
      .string();
}

// The media is read and split before the loop, so the timing covers only the muxer, from opening
// the file to closing it.
void BM_RecordWithCMP4Mux(benchmark::State& state) {
  const auto aus = testmedia::SplitAnnexB(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720)));
  const auto frames = testmedia::SplitAdts(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kAudioAac)));
  const std::string path = TempFile("bench-cmp4mux");
  const std::wstring wpath(path.begin(), path.end());
  for (auto _ : state) {
    CMP4Mux mux;
    if (mux.Open(wpath.c_str(), 576, 720) != 0 || mux.H264Creator(aus[0].bytes.data(), static_cast<int>(aus[0].bytes.size())) != 0) {
      state.SkipWithError("cannot open the file");
      // SkipWithError does not leave a range-based loop by itself, so the break is needed.
      break;
    }
    // Keeps its place between pictures, so each audio frame is taken once. Picture 3 (120 ms)
    // takes frame 3 (96 ms); picture 4 (160 ms) takes frames 4 and 5 (128 and 160 ms).
    std::size_t a = 0;
    for (std::size_t v = 0; v < aus.size(); ++v) {
      mux.WriteH264(mux.File(), aus[v].bytes.data(), static_cast<int>(aus[v].bytes.size()), 3600, nullptr);
      // Audio up to this picture's time (40 ms per picture, 32 ms per frame).
      for (; a < frames.size() && a * 32 <= v * 40; ++a) {
        const auto& f = frames[a].bytes;
        if (a == 0) mux.AddAACTrack(mux.File(), f.data(), static_cast<int>(f.size()));
        else mux.WriteAAC(mux.File(), f.data(), static_cast<int>(f.size()));
      }
    }
    mux.Close();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(aus.size() + frames.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordWithCMP4Mux)->Unit(benchmark::kMillisecond);

// Opening and probing the inputs happens in each iteration and is part of the measured time.
void BM_StreamCopyWithLibavformat(benchmark::State& state) {
  const std::string video = testmedia::MediaPath(testmedia::kVideo720);
  const std::string audio = testmedia::MediaPath(testmedia::kAudioAac);
  const std::string path = TempFile("bench-copy");
  av_log_set_level(AV_LOG_ERROR);
  std::int64_t items = 0;
  for (auto _ : state) {
    AVFormatContext* in[2] = {nullptr, nullptr};
    AVFormatContext* out = nullptr;
    if (avformat_open_input(&in[0], video.c_str(), nullptr, nullptr) < 0 ||
        avformat_open_input(&in[1], audio.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(in[0], nullptr) < 0 || avformat_find_stream_info(in[1], nullptr) < 0 ||
        avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) {
      state.SkipWithError("cannot open the streams");
      break;
    }
    // Output streams are made in the order of in, so output stream i belongs to in[i]; the copy
    // loop relies on this.
    for (auto* ctx : in) {
      AVStream* st = avformat_new_stream(out, nullptr);
      avcodec_parameters_copy(st->codecpar, ctx->streams[0]->codecpar);
      // Zero lets the MP4 muxer choose a tag of its own.
      st->codecpar->codec_tag = 0;
      // Only a hint: avformat_write_header may change it, so packets are rescaled to the value
      // read after the header is written.
      st->time_base = ctx->streams[0]->time_base;
    }
    avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(out, nullptr) < 0) {
      state.SkipWithError("cannot write the header");
      break;
    }
    AVPacket* pkt = av_packet_alloc();
    std::int64_t n = 0;
    for (int i = 0; i < 2; ++i) {
      while (av_read_frame(in[i], pkt) >= 0) {
        if (pkt->pts == AV_NOPTS_VALUE) pkt->pts = pkt->dts = n * 3600;  // raw H.264 has no times
        av_packet_rescale_ts(pkt, in[i]->streams[0]->time_base, out->streams[i]->time_base);
        pkt->stream_index = i;
        // Takes over the packet's reference and leaves pkt blank for the next read. It also queues
        // packets to order them across streams, as all video is read before the audio.
        av_interleaved_write_frame(out, pkt);
        ++n;
      }
    }
    // Flushes the queued packets and completes the file, so it must come before avio_closep.
    av_write_trailer(out);
    av_packet_free(&pkt);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in[0]);
    avformat_close_input(&in[1]);
    items += n;
  }
  state.SetItemsProcessed(items);
  std::filesystem::remove(path);
}
BENCHMARK(BM_StreamCopyWithLibavformat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
