// Per-frame cost at 720x576 of the player's video path against a plain
// libavcodec decode of the same stream, in one run. Each benchmark reports
// the median and 99th percentile of its per-frame times (microseconds), and
// the decode benchmarks their median as a ratio to the plain decode's.
//
//   build/bench-bin/bench_video_decode
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "TZ_AV_VideoDecode.h"
#include "deint.h"
#include "field_h264.h"
#include "testmedia/testmedia.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Loaded on the first call and then shared, so callers fetch it before their timed loop. They
// check for an empty list, because they index it modulo its size.
const std::vector<Bytes>& Stream720() {
  static const std::vector<Bytes> aus = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
  return aus;
}

// Written by BM_PlainLibavcodec and read by BM_DecodeContext. It stays 0 when the plain benchmark
// has not run, and then no ratio is reported.
double g_plainMedianUs = 0;

// Collects per-frame times and reports median and p99.
class Samples {
 public:
  // Room for 65536 times up front, so that the vector does not grow inside the benchmark loop
  // before that.
  explicit Samples(benchmark::State& s) : state_(s) { times_.reserve(1 << 16); }
  void Add(Clock::duration d) { times_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  // Sorts the times in place, so their order of arrival is lost. With no samples it sets no
  // counters and returns 0, which BM_DecodeContext takes as no plain median.
  double Report() {
    if (times_.empty()) return 0;
    std::sort(times_.begin(), times_.end());
    // The upper of the two middle values for an even count: of 4 times, index 2.
    double median = times_[times_.size() / 2];
    // Of 200 times this is index 198, the second largest; of 100 or fewer it is the largest.
    double p99 = times_[std::min(times_.size() - 1, times_.size() * 99 / 100)];
    state_.counters["median_us"] = median;
    state_.counters["p99_us"] = p99;
    return median;
  }

 private:
  benchmark::State& state_;
  std::vector<double> times_;
};

void BM_PlainLibavcodec(benchmark::State& state) {
  const auto& aus = Stream720();
  if (aus.empty()) return state.SkipWithError("no test media");
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* cc = avcodec_alloc_context3(codec);
  // With one thread a packet is decoded within its own send and receive calls, so its cost falls
  // into its own sample.
  cc->thread_count = 1;
  avcodec_open2(cc, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Samples samples(state);
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps, so the stream repeats for as many iterations as the library asks for.
    const Bytes& au = aus[i++ % aus.size()];
    auto t0 = Clock::now();
    // Allocating and filling the packet is timed too. av_new_packet adds the zeroed padding that
    // libavcodec needs after the data, which the vector does not have.
    av_new_packet(pkt, static_cast<int>(au.size()));
    std::memcpy(pkt->data, au.data(), au.size());
    avcodec_send_packet(cc, pkt);
    av_packet_unref(pkt);
    // A packet may yield no picture yet or more than one, so the decoder is drained until it has
    // nothing to give.
    while (avcodec_receive_frame(cc, frame) == 0) {
      benchmark::DoNotOptimize(frame->data[0][0]);
      av_frame_unref(frame);
    }
    samples.Add(Clock::now() - t0);
  }
  g_plainMedianUs = samples.Report();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&cc);
}

// Decode, luma enhancement (coefficient 40) and packing into one layout.
void BM_DecodeContext(benchmark::State& state) {
  const auto& aus = Stream720();
  if (aus.empty()) return state.SkipWithError("no test media");
  const int mode = static_cast<int>(state.range(0));
  TZ_AV_VideoDecode dec;
  dec.OutputMode = mode;
  // Bytes per line: YV12 has one byte per luma pixel, the packed layouts two per pixel.
  dec.m_nLinePitch = mode == AV_MEDIASUBTYPE_YV12 ? 720 : 1440;
  // One size formula for all layouts: YV12 needs exactly 720 * 576 * 3 / 2 = 622080 bytes, while
  // the packed ones use 1440 * 576 of their 1244160.
  Bytes out(static_cast<std::size_t>(dec.m_nLinePitch) * 576 * 3 / 2);
  Samples samples(state);
  std::size_t i = 0;
  int outSize = 0;
  for (auto _ : state) {
    const Bytes& au = aus[i++ % aus.size()];
    auto t0 = Clock::now();
    HRESULT hr = dec.DecodeFrame(reinterpret_cast<const char*>(au.data()), static_cast<int>(au.size()),
                                 reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size()));
    samples.Add(Clock::now() - t0);
    if (hr != S_OK) return state.SkipWithError("decode failed");
  }
  double median = samples.Report();
  // Skipped when there is no plain median, which also avoids a division by zero.
  if (g_plainMedianUs > 0) state.counters["ratio_to_plain"] = median / g_plainMedianUs;
}

// One field pair of 720x288 fields assembled into a 720x576 frame.
void BM_DeinterlaceFieldPair(benchmark::State& state) {
  const int impl = static_cast<int>(state.range(0));
  const int W = 720, F = 288;
  std::vector<Bytes> fy, fc;
  // Eight frames are split before timing into 16 fields; frame n has its fields at 2 * n and 2 * n
  // + 1 in fy and fc.
  for (int n = 0; n < 8; ++n) {
    fieldgen::Frame f = fieldgen::MakeTestFrame(W, 2 * F, n);
    for (int parity = 0; parity < 2; ++parity) {
      Bytes y(static_cast<std::size_t>(W) * F), c(static_cast<std::size_t>(W / 2) * (F / 2));
      for (int r = 0; r < F; ++r) std::memcpy(&y[static_cast<std::size_t>(r) * W], &f.y[static_cast<std::size_t>(2 * r + parity) * W], W);
      // Chroma fields are 360x144. Only the U plane is split; it serves as both U and V input
      // below.
      for (int r = 0; r < F / 2; ++r) std::memcpy(&c[static_cast<std::size_t>(r) * W / 2], &f.u[static_cast<std::size_t>(2 * r + parity) * W / 2], W / 2);
      fy.push_back(std::move(y));
      fc.push_back(std::move(c));
    }
  }
  deint_handle h = nullptr;
  deint_create(&h, W, F, W, W / 2, W, W / 2);
  // The handle already exists here, so this early way out has to release it as well.
  if (deint_set_impl(h, impl) != 0) {
    deint_release(h);
    return state.SkipWithError("implementation not available");
  }
  // A planar 4:2:0 frame in one block: 414720 bytes of Y, then U and V with 103680 each, 622080 in
  // all.
  Bytes frame(static_cast<std::size_t>(W) * 2 * F * 3 / 2);
  std::uint8_t* Y = frame.data();
  std::uint8_t* U = Y + W * 2 * F;
  std::uint8_t* V = U + W / 2 * F;
  Samples samples(state);
  std::size_t n = 0;
  for (auto _ : state) {
    // Even index of the pair's first field: n = 9 gives k = 2, the second frame again.
    const std::size_t k = 2 * (n++ % 8);
    auto t0 = Clock::now();
    // The field from the even lines goes in with 1, the one from the odd lines with 2. Both calls
    // make up one sample, because a frame needs both.
    deint_process(h, Y, U, V, fy[k].data(), fc[k].data(), fc[k].data(), 1);
    deint_process(h, Y, U, V, fy[k + 1].data(), fc[k + 1].data(), fc[k + 1].data(), 2);
    samples.Add(Clock::now() - t0);
    benchmark::DoNotOptimize(frame.data());
  }
  samples.Report();
  deint_release(h);
}

// A field-coded 720x576 stream through the decode context: two field
// decodes, enhancement, deinterlacing and YUY2 packing per frame.
void BM_DecodeContextFieldPairs(benchmark::State& state) {
  // Making and encoding the frames stays outside the timed loop.
  std::vector<fieldgen::Frame> frames;
  for (int n = 0; n < 8; ++n) frames.push_back(fieldgen::MakeTestFrame(720, 576, n));
  const auto aus = fieldgen::EncodeFields(frames);
  TZ_AV_VideoDecode dec;
  dec.OutputMode = AV_MEDIASUBTYPE_YUY2;
  dec.m_nLinePitch = 1440;
  // YUY2 takes two bytes per pixel, hence 1440 for each of the 576 lines.
  Bytes out(1440 * 576);
  int outSize = 0;
  auto decode = [&](const Bytes& au) {
    return dec.DecodeFrame(reinterpret_cast<const char*>(au.data()), static_cast<int>(au.size()),
                           reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size()));
  };
  Samples samples(state);
  std::size_t n = 0;
  for (auto _ : state) {
    // Round the whole stream: frame numbers stay in order, and it starts with an IDR.
    const std::size_t k = 2 * (n++ % frames.size());
    // One sample spans both field decodes, so the times are per frame and not per field.
    auto t0 = Clock::now();
    decode(aus[k]);
    HRESULT hr = decode(aus[k + 1]);
    samples.Add(Clock::now() - t0);
    if (hr != S_OK) return state.SkipWithError("decode failed");
  }
  // No ratio is set, since the plain benchmark decodes a different stream.
  samples.Report();
}

}  // namespace

// Benchmarks run in the order of registration, so this one must stay ahead of BM_DecodeContext,
// which divides by its median.
BENCHMARK(BM_PlainLibavcodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeContext)
    ->ArgName("layout")
    ->Arg(AV_MEDIASUBTYPE_UYVY)
    ->Arg(AV_MEDIASUBTYPE_YUY2)
    ->Arg(AV_MEDIASUBTYPE_YV12)
    ->Unit(benchmark::kMicrosecond);
// The argument reaches the benchmark as state.range(0) and picks the implementation.
BENCHMARK(BM_DeinterlaceFieldPair)->ArgName("sse2")->Arg(DEINT_IMPL_SCALAR)->Arg(DEINT_IMPL_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeContextFieldPairs)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
