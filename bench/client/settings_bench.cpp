// The settings store's save at exit and load at start, as the program runs
// them, on a property.ini carrying one long foreign line (a user's paste, a
// damaged file): the cost must grow with the file's size, not with the file's
// size times the number of settings (a 10 MB line once took 11 s to save).
// Run: build/bench-bin/bench_settings
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("bench_settings_" + std::to_string(::getpid()));
    fs::create_directories(d / "Setup");
    SetProgramFolder(d);
    fs::current_path(d);
    return d;
  }();
  return dir;
}

// A settings file as a user's would be, plus one line of `bytes` characters.
void WriteFile(std::size_t bytes) {
  std::ofstream out(Folder() / "Setup" / "property.ini", std::ios::binary | std::ios::trunc);
  out << "[Save]\r\nLanguage=0\r\nstrlanguage=English\r\nnote=" << std::string(bytes, 'x') << "\r\n"
      << "[Connect_setting]\r\nAutoLogin=1\r\n[Volume]\r\nValue=500\r\n";
}

void BM_SaveAtExit(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  WriteFile(bytes);
  TZ_UI_Config cfg;
  cfg.Load();
  for (auto _ : state) benchmark::DoNotOptimize(cfg.Save());
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SaveAtExit)->RangeMultiplier(4)->Range(1 << 16, 16 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LoadAtStart(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  WriteFile(bytes);
  // A file the program did not just write: parsed once, then kept.
  fs::last_write_time(Folder() / "Setup" / "property.ini", fs::file_time_type::clock::now() - std::chrono::hours(1));
  for (auto _ : state) {
    TZ_UI_Config cfg;
    benchmark::DoNotOptimize(cfg.Load());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadAtStart)->RangeMultiplier(4)->Range(1 << 16, 16 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
