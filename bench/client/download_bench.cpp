// A box recording downloaded by the program's download dialog (the real
// network library, the event bridge writing the file, the simulated box on
// loopback) beside a plain copy of a file of the same size on the same disk.
// Reports MB/s of each and the download's ratio to the copy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/app.h"
#include "core/event_bridge.h"
#include "dialogs/box_file_dialogs.h"
#include "core/box_files.h"
#include "net/TZ_NET_Manager.h"
#include "net/link_state.h"
#include "platform/base/paths.h"
#include "platform/ui/prompter.h"
#include "sim/box_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPieceBytes = 32u << 20;
const char* const kPiece = "AV-261225-1930_00.tzd";
// Written by BM_FileCopy and read by BM_DownloadDialog. It stays 0 when the copy is filtered out
// of the run, and then no ratio is reported.
double g_copyMBs = 0;

// The first call makes the folder and later calls return the same path, so both benchmarks work on
// the same disk. main removes it at the end.
std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/corvane_dl_bench_XXXXXX";
    std::filesystem::path d = ::mkdtemp(tmpl);
    std::filesystem::create_directories(d / "Setup");
    std::filesystem::create_directories(d / "out");
    return d;
  }();
  return dir;
}

// Every call gives the same bytes. Each is bits 16 to 23 of a linear congruential generator, whose
// lowest bits repeat quickly: the first x is 1103527590, shifted 16838, stored as 198.
std::vector<std::uint8_t> Bytes() {
  std::vector<std::uint8_t> v(kPieceBytes);
  std::uint32_t x = 1;
  for (auto& b : v) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  return v;
}

// Takes totals over all iterations: five pieces are 167,772,160 bytes, which in 0.5 s give about
// 335.5 MB/s.
void Report(benchmark::State& state, double seconds, std::uint64_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / seconds);
}

void BM_FileCopy(benchmark::State& state) {
  const auto src = Folder() / "source.bin";
  {
    const auto bytes = Bytes();
    // The temporary stream closes at the end of this statement, so the source is fully written
    // before the loop opens it.
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kPieceBytes);
  }
  const auto dst = Folder() / "out" / "copy.bin";
  double total = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::filesystem::remove(dst);
    const auto t0 = Clock::now();
    // 1 MiB blocks, as the download writes them.
    std::ifstream in(src, std::ios::binary);
    std::ofstream out(dst, std::ios::binary);
    std::vector<char> block(1 << 20);
    // A short last block makes read() fail but leaves gcount() above 0, so it is still written.
    // The next read yields 0 and ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
      out.write(block.data(), in.gcount());
    // Closed inside the timed span, so flushing the stream's buffer counts towards the copy.
    out.close();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(sec);
    total += sec;
    bytes += kPieceBytes;
  }
  Report(state, total, bytes);
  g_copyMBs = static_cast<double>(bytes) / 1e6 / total;
}

void BM_DownloadDialog(benchmark::State& state) {
  SetProgramFolder(Folder());
  std::filesystem::current_path(Folder());
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.lan = false;
  if (!sim.Start(opt)) {
    state.SkipWithError("simulator");
    return;
  }
  std::vector<boxsim::BoxRecording> recs(1);
  recs[0].pieces.push_back({kPiece, 1, 0, Bytes()});
  sim.firmware.store.SetRecordings(recs);
  sim.firmware.store.SetTransferPieceBytes(65536);

  TZ_NET_Settings settings;
  settings.loginPauseMs = 10;
  TZ_NET_Manager mgr(settings);
  EventBridgeStart();
  mgr.AddUICallBack(&OnNetUICallBack);
  theApp.m_pNetManager = &mgr;
  LOGIN_PM pm{};
  std::strcpy(pm.boxId, "HAmy2F");
  std::strcpy(pm.address, "127.0.0.1");
  pm.rtspPort = sim.RtspPort();
  mgr.SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  mgr.NetLogin(pm);
  // Polls for at most 500 x 10 ms, about 5 s.
  for (int i = 0; i < 500 && !mgr.LoggedIn(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!mgr.LoggedIn()) {
    state.SkipWithError("login");
    return;
  }
  // File data comes over the A/V link, which the live view opens.
  mgr.NetPlayLive();
  sim.av.WaitConnections(1, 5000);
  ScriptedPrompter prompter;
  SetPrompter(&prompter);
  // The dialog runs as the program runs it: its window's messages on the
  // event loop until it ends.
  prompter.onModal = [](QDialog* d) -> std::optional<int> {
    QEventLoop loop;
    QTimer poll;
    // Result 0 means the dialog is still open. The 1 ms poll can add about that much to the
    // measured time.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (d->result() != 0) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return d->result();
  };
  TZ_UI_TranFilePro dialog;
  BOX_FILE_RECORD piece;
  std::strncpy(piece.name, kPiece, sizeof piece.name);
  piece.fileId = 1;
  const auto out = Folder() / "out" / kPiece;
  double total = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // Without this, a file left by the previous iteration could pass the size check below.
    std::filesystem::remove(out);
    g_strTranPath = WideFromPath(Folder() / "out");
    g_vecDownloadFiles = {piece};
    // The same dialog serves every iteration. A result left from the last one would end the event
    // loop at the first poll.
    dialog.setResult(0);
    const auto t0 = Clock::now();
    dialog.DoModal();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    if (std::filesystem::file_size(out) != kPieceBytes) {
      state.SkipWithError("incomplete download");
      break;
    }
    state.SetIterationTime(sec);
    total += sec;
    bytes += kPieceBytes;
  }
  Report(state, total, bytes);
  // Above 1 the download beats the copy; 100 MB/s against 400 gives 0.25.
  if (g_copyMBs > 0)
    state.counters["ratio_to_copy"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / total / g_copyMBs);
  // The prompter and the manager are locals reached through globals, so both are unhooked before
  // they go out of scope. The bridge stops only after the manager is torn down, as its callback is
  // registered there.
  SetPrompter(nullptr);
  mgr.NetTearDown();
  theApp.m_pNetManager = nullptr;
  EventBridgeStop();
}

// Registration order matters: the copy has to run first to supply the download's ratio.
BENCHMARK(BM_FileCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks its platform plugin when constructed. A value already
  // set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
