// Local files as the player plays them: the flash-and-beep MP4s the build
// makes (a white flash and a 1 kHz beep at the start of every second, 12 s),
// also as ordinary encoders make them (with B-frames), played through the
// player manager's file source with the platform's video renderer and the
// PulseAudio renderer, each to its end. Each flash is timed when the
// renderer takes its picture, each beep where it is heard, at the monitor of
// a sink of the bench's own (tests/support/av_sync.h). The tests hold the
// bounds; this prints the figures, so that a change that slows playback or
// moves the sound off its pictures shows.
//
//   build/bench-bin/bench_file_play [--runs N] [--busy N]
//   (scripts/bench runs it with a sound server; --busy N plays beside N busy
//   loops at the bench's own niceness, as on a loaded desktop)
//
// Figures, per file and over the runs (minimum, median, maximum):
//   pace           wall seconds per media second, by the flashes and by the
//                  beeps (1.000 is the file's own pace)
//   whole file     wall seconds from the start to the end, per media second
//                  (the sound server's start included)
//   sound to       the picture after its sound, ms: each second's median, its
//   picture        5th and 95th percentiles, and the largest of any second
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "av_sync.h"
#include "busy_loops.h"
#include "platform/base/paths.h"
#include "platform/com/com.h"
#include "platform/ui/power.h"
#include "platform/ui/recording_window.h"
#include "player/TZ_AV_Manager.h"
#include "testmedia/testmedia.h"

namespace {

constexpr UINT kGraphNotify = 0x822;
int g_playOver = 0;
int OnPlayer(int msg, int, char*, int) {
  if (msg == TZ_UI_MSG_FILE_PLAY_OVER) ++g_playOver;
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

struct Figures {
  double picturePace = 0, soundPace = 0, whole = 0, median = 0, p05 = 0, p95 = 0, largest = 0;
  std::string failure;
};

// Plays the file to its end; with `seekBackAt`, that far in the bar takes it
// back to 1 s and the figures are of what plays from there.
Figures Play(RecordingWindow& video, RecordingWindow& notify, avsync::Watch& watch, const std::string& path,
             double seekBackAt) {
  Figures f;
  TZ_AV_Manager m;
  m.CallBackFunc(OnPlayer);
  g_playOver = 0;
  HWND v = video.hwnd(), n = notify.hwnd();
  m.SetPlayWnd(v, n);
  AV_RenderMode mode = AV_RENDER_VMR9;
  m.SetRenderMode(0, mode);
  std::wstring wide = WideFromPath(path);
  watch.Restart();
  const auto t0 = std::chrono::steady_clock::now();
  if (m.CreateFileSource(wide.data()) < 0) {
    f.failure = "the file did not play";
    return f;
  }
  m.SetSound(1000, 0);
  double duration = 0;
  m.FileGetDuration(duration);
  bool sought = seekBackAt <= 0;
  auto from = t0;
  const auto until = t0 + std::chrono::seconds(60);
  while (g_playOver == 0 && std::chrono::steady_clock::now() < until) {
    if (notify.waitFor(kGraphNotify, 20)) m.OnGraphNotify(0, 0);
    double at = 0;
    if (!sought && m.FileGetCurrentPosition(at) >= 0 && at >= seekBackAt) {
      sought = true;
      m.FileSetCurrentPosition(1.0);
      watch.Restart();
      from = std::chrono::steady_clock::now();
      duration -= 1.0;
    }
  }
  watch.Hold();
  if (g_playOver == 0) f.failure = "no end within 60 s";
  // The server hands the sink's sound on a little after it played.
  for (int k = 0; k < 1000 && !watch.HeardAll(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  f.whole = duration > 0 ? wall / duration : 0;
  f.picturePace = avsync::Pace(watch.Flashes());
  f.soundPace = avsync::Pace(watch.Beeps());
  const auto offsets = avsync::Offsets(watch.Flashes(), watch.Beeps());
  f.median = avsync::Median(offsets);
  f.p05 = Percentile(offsets, 0.05);
  f.p95 = Percentile(offsets, 0.95);
  f.largest = avsync::Largest(offsets);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3, busy = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--busy") == 0) busy = std::max(0, std::atoi(argv[++i]));
  }
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) {
    std::fprintf(stderr, "bench_file_play: no PulseAudio server (scripts/bench starts one)\n");
    return 1;
  }
  struct Row {
    const char* name;
    std::string path;
    double seekBackAt;
  };
  const Row rows[] = {
      {"AAC 48 kHz stereo", testmedia::FlashBeepMp4(48, true), 0},
      {"AAC 44.1 kHz mono", testmedia::FlashBeepMp4(44, false), 0},
      {"AAC 32 kHz stereo", testmedia::FlashBeepMp4(32, true), 0},
      {"AAC 48 kHz stereo, from 1 s after a seek back", testmedia::FlashBeepMp4(48, true), 4.0},
      {"B-frames, main profile, 25 fps, AAC 48 kHz stereo", testmedia::MediaPath(testmedia::kFlashBeepBFramesMain), 0},
      {"B-frames, high profile, 30 fps, AAC 22.05 kHz mono", testmedia::MediaPath(testmedia::kFlashBeepBFramesHigh), 0},
  };
  for (const Row& r : rows)
    if (testmedia::ReadFileBytes(r.path).empty()) {
      std::fprintf(stderr, "bench_file_play: build the flash-and-beep media first (%s)\n", r.path.c_str());
      return 1;
    }
  for (const char* module : {"TZVideoDecode.so", "MP4Splitter.so", "TZAudioDecode.so"})
    if (CallModuleEntry(std::string(CORVANE_BIN_DIR) + "/" + module, "DllRegisterServer") != S_OK) {
      std::fprintf(stderr, "bench_file_play: %s does not register: build it first\n", module);
      return 1;
    }
  // Before anything plays: the player's sound goes to the watch's sink.
  avsync::Watch watch;
  if (!watch.Error().empty()) {
    std::fprintf(stderr, "bench_file_play: %s\n", watch.Error().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  FakePower power;
  SetPower(&power);
  RecordingWindow video, notify;
  video.resize(720, 576);
  video.show();
  int failed = 0;
  const BusyLoops loops(busy);
  std::printf("local files, the 12 s flash-and-beep MP4 played to its end through the player, %d runs each, "
              "beside %d busy loops (%ld cores)\n",
              runs, loops.Count(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-52s %-22s %-22s %-22s %-22s   %-16s %s\n", "", "pace, pictures", "pace, sound", "whole file, s per s",
              "sound to picture, ms", "5th / 95th pct", "largest, ms");
  for (const Row& r : rows) {
    std::map<std::string, std::vector<double>> by;
    for (int k = 0; k < runs; ++k) {
      const Figures f = Play(video, notify, watch, r.path, r.seekBackAt);
      if (!f.failure.empty()) {
        std::printf("%s: run %d: %s\n", r.name, k + 1, f.failure.c_str());
        ++failed;
        continue;
      }
      by["pp"].push_back(f.picturePace);
      by["sp"].push_back(f.soundPace);
      by["w"].push_back(f.whole);
      by["m"].push_back(f.median);
      by["p05"].push_back(f.p05);
      by["p95"].push_back(f.p95);
      by["l"].push_back(f.largest);
    }
    auto range = [&](const char* key, const char* fmt) {
      std::vector<double> v = by[key];
      if (v.empty()) return std::string("-");
      std::sort(v.begin(), v.end());
      char out[64];
      std::snprintf(out, sizeof out, fmt, v.front(), Percentile(v, 0.5), v.back());
      return std::string(out);
    };
    // The spread: the lowest 5th percentile and the highest 95th of the runs.
    const std::vector<double>& lo = by["p05"];
    const std::vector<double>& hi = by["p95"];
    char spread[64] = "-";
    if (!lo.empty())
      std::snprintf(spread, sizeof spread, "%+.0f / %+.0f", *std::min_element(lo.begin(), lo.end()),
                    *std::max_element(hi.begin(), hi.end()));
    const std::vector<double>& l = by["l"];
    char largest[32] = "-";
    if (!l.empty()) std::snprintf(largest, sizeof largest, "%.0f", *std::max_element(l.begin(), l.end()));
    std::printf("%-52s %-22s %-22s %-22s %-22s   %-16s %s\n", r.name, range("pp", "%.3f %.3f %.3f").c_str(),
                range("sp", "%.3f %.3f %.3f").c_str(), range("w", "%.2f %.2f %.2f").c_str(),
                range("m", "%+.0f %+.0f %+.0f").c_str(), spread, largest);
  }
  std::printf("(each figure: minimum, median and maximum over the runs; the largest: of any second of any run; "
              "targets, held by the tests: pace within 2 %%, sound to picture within +-45 ms, no second beyond 80 ms)\n");
  SetPower(nullptr);
  return failed ? 1 : 0;
}
