// The live A/V receive path on loopback: the simulated box sends the
// generated H.264/AAC media, cut into frames with their 20-byte headers, as
// fast as the client reads; a callback copies every delivered frame. Beside
// it, in the same run, a plain loopback TCP read of the same bytes. Reports
// MB/s and frames/s, and the receive path's MB/s as a ratio to the plain read.
//
//   build/bench-bin/bench_av_receive
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "net/TZ_NET_Manager.h"
#include "net/avlive.h"
#include "net/events.h"
#include "net/link_state.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLoops = 64; // passes over the media per iteration

// `frames` counts whole pictures and audio frames, not the pieces a picture is cut into, because
// the receive benchmark compares it with the number of callbacks.
struct Stream {
  std::vector<std::uint8_t> bytes;
  std::uint64_t frames = 0;
};

// Every picture in 16 KiB pieces and every audio frame, interleaved by time.
const Stream& TheStream() {
  // Built once, on the first call. Both benchmarks make that call before their timed loops, so
  // file reading and framing stay out of the figures and both send identical bytes.
  static const Stream s = [] {
    Stream st;
    auto video = testmedia::SplitAnnexB(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720)));
    auto audio = testmedia::SplitAdts(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kAudioAac)));
    std::size_t vi = 0, ai = 0;
    for (int loop = 0; loop < kLoops; ++loop, vi = ai = 0) {
      while (vi < video.size() || ai < audio.size()) {
        // Picks the earlier of the two next items, at 40 ms per picture and 32 ms per audio frame,
        // with video first on a tie. From the start: 0 <= 0 gives video, 40 <= 0 and 40 <= 32 give
        // two audio frames, then 40 <= 64 gives video again. Once one list runs out, the other
        // drains.
        const bool v = vi < video.size() && (ai >= audio.size() || vi * 40 <= ai * 32);
        if (v) {
          const auto& au = video[vi++].bytes;
          // A picture of 40000 bytes becomes pieces of 16384, 16384 and 7232 bytes, and only the
          // third has `lastPiece` set.
          for (std::size_t off = 0; off < au.size(); off += 16384) {
            boxsim::AvFrameSpec frame;
            frame.type = AV_FRAME_VIDEO;
            const std::size_t n = std::min<std::size_t>(16384, au.size() - off);
            frame.lastPiece = off + n >= au.size();
            auto f = boxsim::AvBuildFrame(frame, au.data() + off, static_cast<std::uint32_t>(n), 0, 2, 0);
            st.bytes.insert(st.bytes.end(), f.begin(), f.end());
          }
        } else {
          const auto& fr = audio[ai++].bytes;
          boxsim::AvFrameSpec frame;
          frame.type = AV_FRAME_AUDIO;
          auto f = boxsim::AvBuildFrame(frame, fr.data(), static_cast<std::uint32_t>(fr.size()), 0, 2, 0);
          st.bytes.insert(st.bytes.end(), f.begin(), f.end());
        }
        ++st.frames;
      }
    }
    return st;
  }();
  return s;
}

// Never reset between iterations, so each one takes the difference from its own starting value.
std::atomic<std::uint64_t> g_frames{0};
std::vector<std::uint8_t> g_copy(AV_VIDEO_RECORD_BYTES);
// Stays 0 until the plain read has run; the receive benchmark then leaves its ratio out.
double g_plainMBs = 0;

int OnEvent(int, int, char*, int) { return 0; }
// The count goes up after the copy, with release order, so a waiting thread that sees the new
// count through its acquire load also knows the copy is finished.
int OnAv(int, int, char* data, int len) {
  std::memcpy(g_copy.data(), data, static_cast<std::size_t>(len));  // what a player's ring write costs
  g_frames.fetch_add(1, std::memory_order_release);
  return 0;
}

// `seconds` is the sum of the hand-timed iterations, and a megabyte here is 1e6 bytes: 50,000,000
// bytes in 0.5 s shows as 100 MB/s.
void Report(benchmark::State& state, double seconds, std::uint64_t bytes, std::uint64_t frames) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / seconds);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) / seconds);
}

void BM_PlainLoopbackRead(benchmark::State& state) {
  const Stream& s = TheStream();
  // Port 0 lets the system choose a free port, which is read back for the client to connect to.
  pnet::Socket listener = pnet::TcpListen("127.0.0.1", 0, 1);
  const std::uint16_t port = pnet::LocalPort(listener.fd());
  double total = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    pnet::Socket client = pnet::TcpConnect("127.0.0.1", port, 2000);
    pnet::Socket server = pnet::Accept(listener.fd(), nullptr, 2000);
    pnet::SetBufferSizes(client.fd(), 0, 131072);
    const auto t0 = Clock::now();
    // Sending needs its own thread because the stream can exceed what the socket buffers hold, and
    // this thread has to read meanwhile. The shutdown afterwards gives the reader an end of stream
    // instead of an endless wait if bytes fall short.
    std::thread sender([&] { pnet::SendAll(server.fd(), s.bytes.data(), s.bytes.size()); server.ShutdownBoth(); });
    std::uint8_t buf[4096];
    std::size_t got = 0;
    while (got < s.bytes.size()) {
      const ssize_t n = pnet::Recv(client.fd(), buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    sender.join();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(sec);
    total += sec;
    bytes += got;
  }
  // Nothing is parsed into frames here; the frame count is the stream's nominal one times the
  // iterations.
  Report(state, total, bytes, s.frames * state.iterations());
  g_plainMBs = static_cast<double>(bytes) / 1e6 / total;
}

void BM_ReceivePathToCallback(benchmark::State& state) {
  const Stream& s = TheStream();
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.lan = false;
  if (!sim.Start(opt)) {
    state.SkipWithError("simulator");
    return;
  }
  TZ_NET_Settings settings;
  settings.loginPauseMs = 10;
  TZ_NET_Manager mgr(settings);
  mgr.AddUICallBack(&OnEvent);
  mgr.AddUICallAVBack(&OnAv);
  LOGIN_PM pm{};
  std::strcpy(pm.boxId, "HAmy2F");
  std::strcpy(pm.address, "127.0.0.1");
  pm.rtspPort = sim.RtspPort();
  mgr.SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  mgr.NetLogin(pm);
  // Login is polled for, up to 500 times 10 ms, about 5 s.
  for (int i = 0; i < 500 && !mgr.LoggedIn(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!mgr.LoggedIn()) {
    state.SkipWithError("login");
    return;
  }
  mgr.NetPlayLive();
  sim.av.WaitConnections(1, 5000);
  double total = 0;
  std::uint64_t bytes = 0, frames = 0;
  for (auto _ : state) {
    const std::uint64_t start = g_frames.load();
    const auto t0 = Clock::now();
    std::thread sender([&] { sim.av.SendRaw(s.bytes.data(), s.bytes.size()); });
    // The clock runs until the last frame has reached the callback, not just until the bytes are
    // sent. The 60 s limit ends the wait if frames go missing.
    while (g_frames.load(std::memory_order_acquire) - start < s.frames &&
           Clock::now() - t0 < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    sender.join();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(sec);
    total += sec;
    bytes += s.bytes.size();
    frames += g_frames.load() - start;
  }
  Report(state, total, bytes, frames);
  if (g_plainMBs > 0)
    state.counters["ratio_to_plain"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / total / g_plainMBs);
  mgr.NetTearDown();
}

// The plain read is registered first so that its MB/s is there for the ratio. Manual time makes
// the library use the seconds given to `SetIterationTime`, which leave out connecting.
BENCHMARK(BM_PlainLoopbackRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReceivePathToCallback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
