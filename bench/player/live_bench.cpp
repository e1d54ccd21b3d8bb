// CPU cost of the live path: generated 720x576 H.264 (flat colour bars, and a
// busy stream at about 2.5 Mbit/s) and AAC frame records handed to the player
// manager's ring writers at real time, as the program's A/V callback hands
// them, decoded on the live graph's two threads, converted into the video
// pin's layout and handed to a counting renderer; beside a plain libavcodec
// decode of the same pictures in the same run, and the CPU a live graph burns
// while no input comes.
//
//   build/bench-bin/bench_live                (CORVANE_BENCH_SECONDS: stream length, default 8)
//
// Counters: cpu_us_per_frame (every thread of the process but the writing
// one, while the input lasts, per picture rendered), busiest_thread_us_per_frame
// (the H.264 decode thread) with its wakeups, ratio_to_plain and
// ratio_to_plain_paced (cpu_us_per_frame over the plain decode's, back to back
// and at 25 pictures a second); for the idle graph cpu_ms_per_s and
// wakeups_per_s; for the recorder fed at real time cpu_ms_per_stream_s
// (bench_record has the MP4 writer and a libavformat stream copy of the same
// streams back to back). On a shared machine the figures move by tens of per
// cent from run to run: compare within one run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "TZ_AV_NetGraph.h"
#include "live_harness.h"
#include "TZ_AV_Recorder.h"
#include "player/AV_MediaSubtype.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"
#include "platform/com/registry.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"
#include "testmedia/testmedia.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// ---- measuring ----

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

struct ThreadStat {
  double cpu = 0;        // seconds on a CPU
  long long wakeups = 0;  // times scheduled
};

// Every thread of the process, from /proc/self/task/<tid>/schedstat.
std::map<int, ThreadStat> Threads() {
  std::map<int, ThreadStat> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const int tid = std::atoi(e->d_name);
    if (tid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    if (FILE* f = std::fopen(path, "r")) {
      unsigned long long run = 0, wait = 0, slices = 0;
      if (std::fscanf(f, "%llu %llu %llu", &run, &wait, &slices) == 3) out[tid] = {run * 1e-9, static_cast<long long>(slices)};
      std::fclose(f);
    }
  }
  closedir(d);
  return out;
}

// Per-thread growth between two snapshots, largest CPU first.
std::vector<ThreadStat> Growth(const std::map<int, ThreadStat>& before, const std::map<int, ThreadStat>& after) {
  std::vector<ThreadStat> v;
  for (const auto& [tid, a] : after) {
    ThreadStat b;
    if (auto it = before.find(tid); it != before.end()) b = it->second;
    v.push_back({a.cpu - b.cpu, a.wakeups - b.wakeups});
  }
  std::sort(v.begin(), v.end(), [](const ThreadStat& x, const ThreadStat& y) { return x.cpu > y.cpu; });
  return v;
}

// ---- stand-ins ----

using live::CountingRenderer;

void UseStandIns() {
  static const bool done = [] {
    live::UseStandInRenderers();
    return true;
  }();
  (void)done;
}

// The live source as the program sets it up after a login: 720 x 576,
// time-shift off, the given render mode; null when it was not built.
std::unique_ptr<TZ_AV_Manager> MakeLive() {
  UseStandIns();
  auto m = std::make_unique<TZ_AV_Manager>();
  m->SetResolution(RESOLUTION_4, 0);
  AV_RenderMode mode = AV_RENDER_VMR9;
  m->SetRenderMode(0, mode);
  m->SetTimeShiftState(0, AV_STREAM_LIVE);
  HWND none = nullptr;
  m->SetPlayWnd(none, none);
  if (m->CreateNetSource() != 0 || !TZ_AV_Testing::NetGraph(*m)) return nullptr;
  return m;
}

// ---- the stream ----

// The streams the live path is measured on: the flat colour-bar test stream
// (tiny pictures, so the per-picture copies weigh most) and a busy one at a
// box's bit rate.
constexpr const char* kStreams[] = {testmedia::kVideo720, testmedia::kVideoBusy};
constexpr int kStreamCount = 2;

const std::vector<Bytes>& Pictures(int stream) {
  static std::vector<Bytes> aus[kStreamCount];
  static std::once_flag once[kStreamCount];
  std::call_once(once[stream],
                 [stream] { aus[stream] = testmedia::AccessUnitsOf(testmedia::MediaPath(kStreams[stream])); });
  return aus[stream];
}

struct Record {
  bool video;
  std::uint32_t ts;
  Bytes bytes;  // u32 time stamp, then the frame
};

Bytes MakeRecord(std::uint32_t ts, const Bytes& frame) {
  Bytes r(4 + frame.size());
  for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(ts >> (8 * i));
  std::memcpy(r.data() + 4, frame.data(), frame.size());
  return r;
}

// `seconds` of looped stream as the box's records: 40 ms per picture, 32 ms
// per AAC frame, in time-stamp order.
std::vector<Record> Stream(int stream, double seconds) {
  const auto& aus = Pictures(stream);
  std::vector<Bytes> frames;
  for (auto& f : testmedia::SplitAdts(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kAudioAac))))
    frames.push_back(std::move(f.bytes));
  std::vector<Record> out;
  if (aus.empty() || frames.empty()) return out;
  const auto nv = static_cast<std::size_t>(seconds * 25), na = static_cast<std::size_t>(seconds * 1000 / 32);
  std::size_t i = 0, j = 0;
  while (i < nv || j < na) {
    const auto tv = static_cast<std::uint32_t>(i * 40), ta = static_cast<std::uint32_t>(j * 32);
    if (i < nv && (j >= na || tv <= ta)) {
      out.push_back({true, tv, MakeRecord(tv, aus[i % aus.size()])});
      ++i;
    } else {
      out.push_back({false, ta, MakeRecord(ta, frames[j % frames.size()])});
      ++j;
    }
  }
  return out;
}

double StreamSeconds() {
  const char* s = std::getenv("CORVANE_BENCH_SECONDS");
  const double v = s ? std::atof(s) : 0;
  return v >= 2 ? v : 8;
}

double g_plainCpuUs[kStreamCount] = {}, g_plainPacedCpuUs[kStreamCount] = {};

struct PlainDecoder {
  AVCodecContext* cc = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  PlainDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    cc = avcodec_alloc_context3(codec);
    cc->thread_count = 1;  // as the player's decoder
    avcodec_open2(cc, codec, nullptr);
  }
  ~PlainDecoder() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
  }
  // Pictures that came out.
  int Decode(const Bytes& au) {
    av_new_packet(pkt, static_cast<int>(au.size()));
    std::memcpy(pkt->data, au.data(), au.size());
    avcodec_send_packet(cc, pkt);
    av_packet_unref(pkt);
    int n = 0;
    while (avcodec_receive_frame(cc, frame) == 0) {
      benchmark::DoNotOptimize(frame->data[0][0]);
      av_frame_unref(frame);
      ++n;
    }
    return n;
  }
};

// ---- benchmarks ----

// The same pictures through libavcodec alone, one thread, as the player's
// decoder is set up: CPU time per picture, back to back (warm caches).
void BM_PlainLibavcodec(benchmark::State& state) {
  const int stream = static_cast<int>(state.range(0));
  const auto& aus = Pictures(stream);
  if (aus.empty()) return state.SkipWithError("no test media");
  PlainDecoder dec;
  std::size_t i = 0;
  long frames = 0;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) frames += dec.Decode(aus[i++ % aus.size()]);
  const double cpu = ThreadCpuSeconds() - cpu0;
  g_plainCpuUs[stream] = frames ? cpu * 1e6 / frames : 0;
  state.counters["cpu_us_per_frame"] = g_plainCpuUs[stream];
}

// The same, one picture every 40 ms as the live stream brings them: the
// caches are as cold as the live path's between pictures.
void BM_PlainLibavcodecPaced(benchmark::State& state) {
  const int stream = static_cast<int>(state.range(0));
  const auto& aus = Pictures(stream);
  if (aus.empty()) return state.SkipWithError("no test media");
  const auto n = static_cast<std::size_t>(StreamSeconds() * 25);
  for (auto _ : state) {
    PlainDecoder dec;
    long frames = 0;
    double cpu = 0;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
      const double c0 = ThreadCpuSeconds();
      frames += dec.Decode(aus[i % aus.size()]);
      cpu += ThreadCpuSeconds() - c0;
    }
    g_plainPacedCpuUs[stream] = frames ? cpu * 1e6 / frames : 0;
    state.counters["cpu_us_per_frame"] = g_plainPacedCpuUs[stream];
  }
}

// The live graph fed at real time; all CPU of the process while it plays.
void BM_LivePath(benchmark::State& state) {
  const int stream = static_cast<int>(state.range(0));
  CountingRenderer::g_subtype = state.range(1) == AV_MEDIASUBTYPE_YUY2 ? &MEDIASUBTYPE_YUY2 : &MEDIASUBTYPE_YV12;
  const auto records = Stream(stream, StreamSeconds());
  if (records.empty()) return state.SkipWithError("no test media");
  for (auto _ : state) {
    auto m = MakeLive();
    if (!m) return state.SkipWithError("the live graph was not built");
    if (TZ_AV_Testing::NetGraph(*m)->VideoMediaType() != state.range(1)) return state.SkipWithError("another layout was negotiated");
    // The decode threads set up their decoders as they start; like the
    // plain decode's opening, that is not per-picture work.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CountingRenderer::g_rendered = 0;
    const auto threads0 = Threads();
    const double cpu0 = ProcessCpuSeconds(), feeder0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    for (const auto& r : records) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(r.ts));
      auto* bytes = const_cast<unsigned char*>(r.bytes.data());
      if (r.video) m->Video_Write_RingBuffer(bytes, static_cast<unsigned>(r.bytes.size()), nullptr);
      else m->Audio_Write_RingBuffer(bytes, static_cast<unsigned>(r.bytes.size()));
    }
    // The window ends with the input: the graph's buffered last half second
    // (and its stop when the audio runs dry) stays out of the figures.
    // This thread plays the network library's A/V thread: the ring writes are
    // the program's cost there, not the player's.
    const double cpu = ProcessCpuSeconds() - cpu0 - (ThreadCpuSeconds() - feeder0);
    const auto growth = Growth(threads0, Threads());
    const int rendered = CountingRenderer::g_rendered.load();
    if (rendered <= 0) return state.SkipWithError("no pictures rendered");
    const double perFrame = cpu * 1e6 / rendered;
    state.counters["frames"] = rendered;
    state.counters["cpu_us_per_frame"] = perFrame;
    state.counters["busiest_thread_us_per_frame"] = growth.empty() ? 0 : growth[0].cpu * 1e6 / rendered;
    state.counters["busiest_thread_wakeups_per_frame"] =
        growth.empty() ? 0 : static_cast<double>(growth[0].wakeups) / rendered;
    state.counters["second_thread_us_per_frame"] = growth.size() < 2 ? 0 : growth[1].cpu * 1e6 / rendered;
    if (g_plainCpuUs[stream] > 0) state.counters["ratio_to_plain"] = perFrame / g_plainCpuUs[stream];
    if (g_plainPacedCpuUs[stream] > 0)
      state.counters["ratio_to_plain_paced"] = perFrame / g_plainPacedCpuUs[stream];
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

// A built live graph with no input: CPU and scheduler wakeups per second.
void BM_LiveIdle(benchmark::State& state) {
  CountingRenderer::g_subtype = &MEDIASUBTYPE_YV12;
  for (auto _ : state) {
    auto m = MakeLive();
    if (!m) return state.SkipWithError("the live graph was not built");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the threads settle
    const auto threads0 = Threads();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    long long wakeups = 0;
    for (const auto& t : Growth(threads0, Threads())) wakeups += t.wakeups;
    state.counters["cpu_ms_per_s"] = cpu * 1e3 / wall;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / wall;
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

// The recorder as the live graph feeds it: records written into its rings at
// real time, its thread writing the MP4 file. CPU per second of stream, and
// per second the same bytes cost a libavformat stream copy (bench_record).
void BM_RecordLive(benchmark::State& state) {
  const auto records = Stream(0, StreamSeconds());
  if (records.empty()) return state.SkipWithError("no test media");
  struct NoDelegate : Cv_GraphDelegate {
    void HandleMsg(int, int, char*, int) override {}
  } del;
  const std::string path = "/tmp/bench-record-live-" + std::to_string(::getpid()) + "_000.mp4";
  const std::wstring wpath(path.begin(), path.end());
  for (auto _ : state) {
    double cpu = 0, wall = 0;
    long long wakeups = 0;
    {
      TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
      if (rec.Start(wpath.c_str(), 1, 120) != 0) return state.SkipWithError("cannot record");
      const auto threads0 = Threads();
      const double cpu0 = ProcessCpuSeconds(), feeder0 = ThreadCpuSeconds();
      const auto t0 = Clock::now();
      for (const auto& r : records) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(r.ts));
        (r.video ? rec.VideoRing() : rec.AudioRing())->Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
      }
      // The record thread's count is read while it still runs.
      for (int i = 0; i < 200 && rec.VideoRing()->UsedBytes() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const auto& t : Growth(threads0, Threads())) wakeups += t.wakeups;
      rec.Stop();
      wall = std::chrono::duration<double>(Clock::now() - t0).count();
      cpu = ProcessCpuSeconds() - cpu0 - (ThreadCpuSeconds() - feeder0);
    }
    state.counters["cpu_ms_per_stream_s"] = cpu * 1e3 / wall;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / wall;
  }
  std::remove(path.c_str());
}

}  // namespace

// stream 0: flat colour bars (12.9 KB for 3 s); 1: busy, about 2.5 Mbit/s.
BENCHMARK(BM_PlainLibavcodec)->ArgName("stream")->DenseRange(0, kStreamCount - 1)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLibavcodecPaced)
    ->ArgName("stream")
    ->DenseRange(0, kStreamCount - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LivePath)
    ->ArgNames({"stream", "layout"})
    ->ArgsProduct({{0, 1}, {AV_MEDIASUBTYPE_YV12, AV_MEDIASUBTYPE_YUY2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
