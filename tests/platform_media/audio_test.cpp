// The audio renderer: real sound through a PulseAudio server (recorded back
// from the null sink's monitor), and pacing when there is no server.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/media/graph.h"
#include "platform/media/renderers.h"
#include "tone_source.h"

extern char** environ;

namespace {

struct Played {
  HRESULT run = E_FAIL;
  bool completed = false;
  double seconds = 0;
  LONG lateStarts = -1;
};

// Plays `seconds` of a tone through "Default DirectSound Device" to its end;
// `setUp` may pace the source or step its rate; `live` tells the renderer
// its source is live.
Played PlayTone(double hz, double seconds, LONG volume = 0, const std::function<void(ToneSource&)>& setUp = {},
                bool live = false) {
  Played r;
  ComPtr<IGraphBuilder> g;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  ComPtr<IBasicAudio> audio;
  g.As(IID_IMediaControl, control);
  g.As(IID_IMediaEventEx, events);
  g.As(IID_IBasicAudio, audio);
  auto* tone = AddTo(g.Get(), new ToneSource(hz, seconds), L"tone");
  if (setUp) setUp(*tone);
  ComPtr<IBaseFilter> renderer;
  CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&renderer));
  g->AddFilter(renderer.Get(), L"Default DirectSound Device");
  ComPtr<ILiveSound> liveSound = QueryAs<ILiveSound>(renderer.Get(), IID_ILiveSound);
  if (liveSound) liveSound->SetLive(live ? TRUE : FALSE);
  if (FAILED(g->Render(tone->Pin()))) return r;
  EXPECT_EQ(S_OK, audio->put_Volume(volume));
  EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
  auto t0 = std::chrono::steady_clock::now();
  r.run = control->Run();
  LONG code = 0;
  r.completed = events->WaitForCompletion(int(seconds * 1000) + 8000, &code) == S_OK && code == EC_COMPLETE;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (liveSound) r.lateStarts = liveSound->LateStarts();
  control->Stop();
  return r;
}

TEST(AudioRenderer, PacesAtTheNominalRateWithoutASoundServer) {
  std::string server = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  setenv("PULSE_SERVER", "", 1);
  setenv("XDG_RUNTIME_DIR", "/nonexistent-corvane", 1);
  Played p = PlayTone(440, 1.0);
  setenv("PULSE_SERVER", server.c_str(), 1);
  if (server.empty()) unsetenv("PULSE_SERVER");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (runtime.empty()) unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(S_OK, p.run);
  EXPECT_TRUE(p.completed);
  EXPECT_NEAR(1.0, p.seconds, 0.15);
}

// Where a recorded 1 kHz tone is loud from and to, its longest quiet run
// between (a tone is quiet only around its zero crossings), and every quiet
// run longer than a millisecond (in samples, where each ends).
struct ToneSpan {
  std::size_t first, last, longestGap;
  std::vector<std::pair<std::size_t, std::size_t>> gaps;  // (end, length)
};
ToneSpan Span(const std::vector<int16_t>& x, int rate = 32000) {
  ToneSpan t{x.size(), 0, 0, {}};
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) > 3000) {
      t.first = std::min(t.first, i);
      t.last = i;
    }
  std::size_t run = 0;
  for (std::size_t i = t.first; i <= t.last && i < x.size(); ++i) {
    if (std::abs(x[i]) > 3000) {
      if (run > static_cast<std::size_t>(rate / 1000)) t.gaps.emplace_back(i, run);
      run = 0;
    } else {
      ++run;
    }
    t.longestGap = std::max(t.longestGap, run);
  }
  return t;
}

// Samples of the recording (mono, 32 kHz) louder than the noise floor.
struct Analysis {
  double seconds = 0;
  double hz = 0;
};

Analysis Analyse(const std::vector<int16_t>& x, int rate) {
  Analysis a;
  const ToneSpan span = Span(x);
  const std::size_t first = span.first, last = span.last;
  if (first >= last) return a;
  a.seconds = double(last - first) / rate;
  // Periods between rising zero crossings in the middle half of the tone; a
  // dropout on a loaded machine shows as one long gap, which is left out.
  std::size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
  std::vector<std::size_t> rises;
  for (std::size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) rises.push_back(i);
  if (rises.size() < 3) return a;
  std::vector<std::size_t> periods;
  for (std::size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
  std::vector<std::size_t> sorted = periods;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  std::size_t median = sorted[sorted.size() / 2];
  double total = 0;
  int kept = 0;
  for (std::size_t p : periods)
    if (p <= 2 * median) {
      total += double(p);
      ++kept;
    }
  a.hz = kept / (total / rate);
  return a;
}

// What the null sink's monitor heard while `play` ran (mono, 32 kHz).
std::vector<int16_t> Recorded(const std::function<void()>& play) {
  const char* sinkEnv = std::getenv("CORVANE_PULSE_SINK");
  std::string monitor = std::string(sinkEnv && *sinkEnv ? sinkEnv : "corvane_null") + ".monitor";
  // A name of its own: another user's check may record beside this one.
  std::string raw = ::testing::TempDir() + "corvane_tone.XXXXXX";
  const int fd = mkstemp(raw.data());
  EXPECT_GE(fd, 0) << "no file to record into in " << ::testing::TempDir();
  if (fd < 0) return {};
  close(fd);
  std::string device = "--device=" + monitor;
  std::vector<std::string> args = {"parecord", "--raw", "--format=s16le", "--rate=32000", "--channels=1",
                                   "--latency-msec=20", device, raw};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t rec = 0;
  EXPECT_EQ(0, posix_spawnp(&rec, "parecord", nullptr, nullptr, argv.data(), environ));
  if (rec <= 0) return {};
  // The recorder hears from the moment its stream is on the server; on a
  // loaded machine that can take well over a fixed wait. (The sink may be
  // held suspended, so its file need not grow yet.)
  auto recording = [] {
    std::FILE* list = popen("pactl list short source-outputs 2>/dev/null", "r");
    if (!list) return false;
    char line[256];
    const bool any = std::fgets(line, sizeof line, list) != nullptr;
    pclose(list);
    return any;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!recording() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  play();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(rec, SIGINT);
  int status = 0;
  waitpid(rec, &status, 0);
  std::ifstream f(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> x(bytes.size() / 2);
  if (!x.empty()) std::memcpy(x.data(), bytes.data(), x.size() * 2);
  std::remove(raw.c_str());
  return x;
}

TEST(AudioRenderer, ToneIsHeardOnTheSinkWithItsFrequencyAndLength) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  Played p;
  const std::vector<int16_t> x = Recorded([&] { p = PlayTone(1000, 1.5); });

  EXPECT_EQ(S_OK, p.run);
  EXPECT_TRUE(p.completed);
  // Device-paced: the run lasts as long as the sound.
  EXPECT_GT(p.seconds, 1.3);
  EXPECT_LT(p.seconds, 10.0);  // generous: a loaded machine starves the daemon too

  Analysis a = Analyse(x, 32000);
  EXPECT_NEAR(1.5, a.seconds, 0.1);
  EXPECT_NEAR(1000.0, a.hz, 15.0);
}

// A sound device may begin to play well after it holds its start amount
// (here: the sink is held suspended for the tone's first second and a
// half). A live source's sound that comes meanwhile is dropped instead of
// queued behind it, which would keep the wait as delay for good, and once
// the device takes a source's sound at its own pace after such a drop, the
// late start is counted. A file's sound is all played, however late.
TEST(AudioRenderer, LiveSoundThatComesBeforeTheDeviceStartsIsDroppedNotQueued) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  const char* sinkEnv = std::getenv("CORVANE_PULSE_SINK");
  const std::string sink = sinkEnv && *sinkEnv ? sinkEnv : "corvane_null";
  auto suspend = [&](bool on) {
    return std::system(("pactl suspend-sink " + sink + (on ? " 1" : " 0")).c_str()) == 0;
  };
  struct Case {
    const char* what;
    bool live;
    double speed;
    double heardMin, heardMax;
    bool late;
  };
  for (const Case& c : {Case{"live", true, 1.0, 1.5, 2.6, false}, Case{"live, catching up", true, 1.5, 0.5, 1.9, true},
                        Case{"file", false, 1.0, 2.85, 3.15, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(suspend(true));
    Played p;
    const std::vector<int16_t> x = Recorded([&] {
      std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        suspend(false);
      });
      p = PlayTone(1000, 3.0, 0, [&](ToneSource& t) { t.PaceAt(c.speed); }, c.live);
      resume.join();
    });
    suspend(false);
    EXPECT_EQ(S_OK, p.run);
    EXPECT_TRUE(p.completed);
    const Analysis a = Analyse(x, 32000);
    EXPECT_GT(a.seconds, c.heardMin);
    EXPECT_LT(a.seconds, c.heardMax);
    if (c.late) {
      EXPECT_GE(p.lateStarts, 1);
    } else if (!c.live) {
      EXPECT_EQ(0, p.lateStarts);
    }
  }
}

// Sound that ran dry (its source held up 600 ms, longer than the server
// holds) plays on once the server holds its start amount again, at its
// own pace from there: started piece by piece instead, each piece would
// play at once and run dry again, the writes would no longer wait for the
// device, and a source that can come faster than it plays (the time-shift
// store) would be read at the speed the server drops its sound. So after
// the one silence of the hold-up the tone plays on whole, with no further
// gap. A source that comes as fast as the renderer takes it refills the
// start amount at once; one that comes at its pace takes that long to
// refill it, a silence that much longer.
TEST(AudioRenderer, SoundThatRanDryPlaysOnWholeOnceTheServerHoldsItsStartAmount) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  struct Case {
    const char* what;
    int stallMs;
    bool realTime;
    double silenceMin, silenceMax;  // ms
  };
  // The server plays out its ~290 ms of the sound and runs dry for the
  // rest of the hold-up, about 310 ms; refilled at the source's pace, its
  // start amount adds about 140 ms (started at once, the silence would be
  // about 440 ms). A busy machine only makes the silence longer: the source
  // comes later, and the server may hold less when it is held up.
  for (const Case& c : {Case{"no hold-up", 0, false, 0, 1},
                        Case{"as fast as taken, as the time-shift store comes", 600, false, 150, 700},
                        Case{"at its pace, as a live source comes", 600, true, 520, 1000}}) {
    SCOPED_TRACE(c.what);
    Played p;
    const std::vector<int16_t> x = Recorded([&] {
      p = PlayTone(1000, 2.5, 0, [&](ToneSource& t) {
        // A stop cuts what the sink had not played yet: then only silence.
        t.QuietTail(0.5);
        if (c.realTime) t.PaceInRealTime();
        if (c.stallMs > 0) t.StallAt(1.0, c.stallMs);
      });
    });
    EXPECT_EQ(S_OK, p.run);
    EXPECT_TRUE(p.completed);
    const ToneSpan span = Span(x);
    ASSERT_LT(span.first + 32000, span.last) << "no tone recorded";
    const auto ms = [](std::size_t samples) { return samples * 1000.0 / 32000; };
    std::string gaps;
    double silence = 0, missing = 0;
    std::size_t resumed = span.first;  // where the tone came back after the hold-up
    for (const auto& [end, length] : span.gaps) {
      gaps += " " + std::to_string(length * 1000 / 32000) + " ms at " + std::to_string((end - span.first) * 1000 / 32000);
      if (ms(length) > 50) {
        silence += ms(length);
        resumed = end;
      } else {
        missing += ms(length);
      }
    }
    std::printf("%s: tone from %.0f ms to %.0f ms, silences:%s\n", c.what, ms(span.first), ms(span.last), gaps.c_str());
    EXPECT_GE(silence, c.silenceMin) << "the hold-up did not empty the server, or its sound was started at once:" << gaps;
    EXPECT_LT(silence, c.silenceMax) << gaps;
    // Started piece by piece, the sound stops between the pieces.
    EXPECT_LT(missing, 10.0) << "the sound plays in pieces:" << gaps;
    // None of the tone dropped: from where it came back, the rest of it
    // (1.5 s after a hold-up at 1 s) plays to its end, but for the block
    // the sink may take back as the sound comes back (about 20 ms here).
    // Without a hold-up, the whole 2.5 s but what the sink's start may
    // swallow.
    if (c.stallMs > 0) {
      EXPECT_GT(ms(span.last - resumed), 1455.0) << "ms of the tone heard after the hold-up:" << gaps;
      EXPECT_LT(ms(span.last - resumed), 1505.0) << "ms of the tone heard after the hold-up:" << gaps;
    } else {
      EXPECT_GT(ms(span.last - span.first), 2440.0) << "ms of the tone heard";
      EXPECT_LT(ms(span.last - span.first), 2505.0) << "ms of the tone heard";
    }
  }
}

// The live graph steps its sample rate by a fraction of a per cent to steer
// its buffer, on a live source that sends at its own pace. A lowered rate
// refills the sound server's queue when it ran low (after a hold-up of the
// source): the sound goes on without a gap at the new rate, 1 kHz made at
// 32 kHz and played as 31.75 kHz sounding at 992 Hz. With the queue where it
// should be, the lowered rate would only add delay for good, and the sound
// plays on at its own rate.
TEST(AudioRenderer, ALoweredRateRefillsALowQueueAndAddsNoDelayToAFullOne) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  struct Case {
    const char* what;
    int stallMs;
    double afterHz;
  };
  for (const Case& c : {Case{"queue full", 0, 1000.0}, Case{"queue ran low", 90, 1000.0 * 31750 / 32000}}) {
    SCOPED_TRACE(c.what);
    Played p;
    const std::vector<int16_t> x = Recorded([&] {
      p = PlayTone(1000, 2.5, 0, [&](ToneSource& t) {
        t.PaceInRealTime();
        t.StepRateAt(1.0, 31750);
        if (c.stallMs) t.StallAt(1.0, c.stallMs);
      });
    });
    EXPECT_EQ(S_OK, p.run);
    EXPECT_TRUE(p.completed);
    const ToneSpan span = Span(x);
    ASSERT_LT(span.first + 32000, span.last) << "no tone recorded";
    const std::size_t longest = span.longestGap;
    EXPECT_LT(longest, 32000u / 20) << "a gap of " << longest * 1000 / 32000 << " ms in the sound";
    // Before the step and after it, each well away from it.
    const std::vector<int16_t> before(x.begin() + span.first, x.begin() + span.first + 24000);
    const std::vector<int16_t> after(x.begin() + span.last - 28000, x.begin() + span.last);
    EXPECT_NEAR(1000.0, Analyse(before, 32000).hz, 3.0);
    EXPECT_NEAR(c.afterHz, Analyse(after, 32000).hz, 3.0);
  }
}

}  // namespace
