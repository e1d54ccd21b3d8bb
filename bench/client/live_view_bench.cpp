// The live picture as users feel it, measured on the program itself: the
// client's application object runs in this process exactly as "Duvuriz 2012"
// runs it (its own program folder, automatic login, its real windows, the Qt
// video renderer, sound through PulseAudio when a server is there), logged in
// to the simulated box in a process of its own on loopback, which streams the
// busy 720x576 test stream with its AAC sound and logs when it sends each
// picture. Each picture the video renderer takes is told by the frame number
// the test media draws into it; the box's log says when that picture was
// sent and on which channel.
//
//   build/bench-bin/bench_live_view   (under X: scripts/bench runs it in Xvfb)
//
// Figures:
//   frame to screen     from a picture's sending by the box (its arrival at
//                       the A/V socket, on loopback) to the video renderer
//                       taking it: median and 95th percentile
//   channel change      from the Up/Down key to the first picture of the new
//                       channel at the renderer; the wait for the new
//                       channel's first key frame at the box is the floor,
//                       the rest is ours
//   login to picture    from the program's start (automatic login) to the
//                       first picture; the login's fixed pause between the
//                       link and the command channel counted apart
//   sound to picture    when a picture is taken by the video renderer
//                       against when its moment's sound is heard, by the
//                       sound server's own timing (its latency as the
//                       renderer hands the sound over); positive: the
//                       picture comes after its sound
//   live-view CPU       CPU seconds per second of stream of the whole
//                       program, of plain single-thread libavcodec decoding
//                       the same pictures at 25 a second (the floor), and of
//                       ffplay showing the same H.264 and AAC in a window of
//                       the program's picture size on the same display
//
// Options: --latency-seconds N (10), --changes N (8), --cpu-seconds N (20),
// --runs N (1): the whole measurement N times, each in a process of its own,
// then each figure's minimum, median and maximum over the runs.
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "core/app.h"
#include "core/main_window.h"
#include "net/settings.h"
#include "platform/base/paths.h"
#include "platform/media/renderers.h"
#include "platform/ui/reachability.h"
#include "player/TZ_AV_Manager.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

using Ns = long long;

Ns MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Ns>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
double Ms(Ns ns) { return static_cast<double>(ns) / 1e6; }

// CPU time of this process (every thread) or of the calling thread.
double CpuSeconds(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// utime + stime of another process, every thread of it, in seconds.
double CpuSecondsOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  const auto close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::size_t i = close + 2;
  while (i < s.size()) {
    const auto sp = s.find(' ', i);
    fields.push_back(s.substr(i, sp == std::string::npos ? std::string::npos : sp - i));
    if (sp == std::string::npos) break;
    i = sp + 1;
  }
  // Fields after the name start at state (3): utime is 14, stime 15.
  if (fields.size() < 13) return -1;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[k];
}

// ---- the simulated box in its own process ----

struct Sent {
  int index;
  int channel;
  Ns at;
};

class BoxProcess {
 public:
  bool Start(const fs::path& exe, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 2);
      std::vector<char*> argv;
      std::string path = exe.string();
      argv.push_back(path.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    reader_ = std::thread([this] { Read(); });
    return true;
  }
  ~BoxProcess() { Stop(); }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::optional<std::string> Value(const std::string& key, int waitMs) {
    for (int i = 0; i < waitMs / 10; ++i) {
      {
        std::lock_guard lk(m_);
        if (auto it = values_.find(key); it != values_.end()) return it->second;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  std::vector<Sent> SentLog() {
    std::lock_guard lk(m_);
    return sent_;
  }

 private:
  void Read() {
    std::string line;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          line += buf[i];
          continue;
        }
        Line(line);
        line.clear();
      }
    }
  }
  void Line(const std::string& l) {
    char key[32] = {};
    if (std::sscanf(l.c_str(), "%31s", key) != 1) return;
    std::lock_guard lk(m_);
    if (std::strcmp(key, "video") == 0) {
      int index = 0, channel = 0;
      long long at = 0;
      if (std::sscanf(l.c_str(), "video %d %d %lld", &index, &channel, &at) == 3) sent_.push_back({index, channel, at});
    } else {
      const auto sp = l.find(' ');
      if (sp != std::string::npos) values_[key] = l.substr(sp + 1);
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex m_;
  std::map<std::string, std::string> values_;
  std::vector<Sent> sent_;
};

// ---- the pictures the renderer takes ----

struct Shown {
  int number;
  Ns at;
  long long stampMs;  // the box's time stamp of the picture, -1 unknown
};

std::mutex g_shownLock;
std::vector<Shown> g_shown;

// The frame number the test media draws along the bottom left: eight 16x16
// blocks, bit 0 first, light for 1; the luma of the block's middle.
int FrameNumberIn(const RenderedPicture& p) {
  if (p.width < 128 || p.height < 16) return -1;
  int step = 1, first = 0;
  if (p.subtype == MEDIASUBTYPE_YUY2 || p.subtype == MEDIASUBTYPE_YVYU) step = 2;
  else if (p.subtype == MEDIASUBTYPE_UYVY) step = 2, first = 1;
  else if (p.subtype != MEDIASUBTYPE_YV12) return -1;
  const std::size_t row = static_cast<std::size_t>(p.height - 8) * p.pitch;
  int n = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const std::size_t at = row + static_cast<std::size_t>(bit * 16 + 8) * step + first;
    if (at >= p.size) return -1;
    if (p.data[at] > 128) n |= 1 << bit;
  }
  return n;
}

// The media time of the live graph's samples is the box's time stamp.
constexpr LONGLONG kUnitsPerMs = 10000;

void OnPicture(const RenderedPicture& p) {
  const Ns at = MonotonicNs();
  const int n = FrameNumberIn(p);
  std::lock_guard lk(g_shownLock);
  g_shown.push_back({n, at, p.mediaTime >= 0 ? p.mediaTime / kUnitsPerMs : -1});
}

// The sound as the renderer hands it to the sound server: the time stamps it
// covers and when the server says its first sample is heard.
struct Heard {
  long long fromMs, toMs;
  Ns at;
  double queuedMs;  // the server's latency as the sound was handed over
};
std::mutex g_heardLock;
std::vector<Heard> g_heard;

void OnSound(const PlayedSound& s) {
  if (s.mediaStart < 0) return;
  std::lock_guard lk(g_heardLock);
  g_heard.push_back({s.mediaStart / kUnitsPerMs, s.mediaStop / kUnitsPerMs, s.heardAtNs, s.queuedUs / 1000.0});
}

// When the sound of time stamp `ms` is heard, from the latest handing over
// of sound that covers it; -1 when none does.
Ns HeardAt(const std::vector<Heard>& heard, long long ms) {
  for (auto it = heard.rbegin(); it != heard.rend(); ++it)
    if (it->fromMs <= ms && ms < it->toMs) return it->at + (ms - it->fromMs) * 1000000;
  return -1;
}

std::vector<Shown> ShownSince(Ns from) {
  std::lock_guard lk(g_shownLock);
  std::vector<Shown> out;
  for (const auto& s : g_shown)
    if (s.at >= from) out.push_back(s);
  return out;
}

// The box's sending of a picture shown at `at`: the latest sending of its
// frame before then (the stream loops every 75 pictures, 3 s). The box reads
// its clock just after the send, so a picture shown at once may be stamped
// a little before its sending.
const Sent* SendingOf(const std::vector<Sent>& log, const Shown& s) {
  constexpr Ns kSlack = 100000000;  // 100 ms, far below the 3 s loop
  const Sent* best = nullptr;
  for (const auto& e : log)
    if (e.index == s.number && e.at <= s.at + kSlack && (!best || e.at > best->at)) best = &e;
  return best;
}
Ns Since(const Sent& e, const Shown& s) { return std::max<Ns>(0, s.at - e.at); }

// ---- the floor and the peer ----

// libavcodec alone, one thread, the same pictures at 25 a second: CPU
// seconds per second of stream.
double PlainDecodeCpuPerSecond(const std::vector<std::vector<std::uint8_t>>& aus, double seconds) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* cc = avcodec_alloc_context3(codec);
  cc->thread_count = 1;
  if (avcodec_open2(cc, codec, nullptr) < 0) return -1;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto n = static_cast<std::size_t>(seconds * 25);
  double cpu = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
    const double c0 = ThreadCpuSeconds();
    const auto& au = aus[i % aus.size()];
    av_new_packet(pkt, static_cast<int>(au.size()));
    std::memcpy(pkt->data, au.data(), au.size());
    avcodec_send_packet(cc, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(cc, frame) == 0) av_frame_unref(frame);
    cpu += ThreadCpuSeconds() - c0;
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&cc);
  return cpu / seconds;
}

// ffplay showing a file in a window of the given size: CPU seconds per
// second, over `seconds` after it settled.
double FfplayCpuPerSecond(const fs::path& file, int w, int h, double seconds) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    const std::string ws = std::to_string(w), hs = std::to_string(h), f = file.string();
    execlp("ffplay", "ffplay", "-loglevel", "error", "-x", ws.c_str(), "-y", hs.c_str(), "-loop", "0", f.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double c0 = CpuSecondsOf(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double c1 = CpuSecondsOf(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  if (c0 < 0 || c1 < 0) return -1;
  return (c1 - c0) / wall;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// ---- the run ----

struct Options {
  double latencySeconds = 10;
  int changes = 8;
  double cpuSeconds = 20;
};

struct Results {
  Ns start = 0, firstPicture = 0;
  // The sending of the key frame the first picture came from, and of the
  // key frame the box sent before it.
  Ns firstPictureSent = 0, keyBefore = 0;
  std::vector<double> latencies;
  std::vector<double> soundToPicture;  // ms, positive: the picture after its sound
  std::vector<double> serverLatency;   // ms, the sound server's, over the same time
  struct Change {
    double total = -1, keyWait = -1;
  };
  std::vector<Change> changes;
  double cpuPerSecond = -1;
  int cpuPictures = 0;
  int videoW = 0, videoH = 0;
  std::string failure;
};

template <class F>
bool WaitFor(F&& f, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

template <class F>
void OnUiThread(F&& f) {
  QMetaObject::invokeMethod(qApp, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

void PressKey(int key) {
  QMetaObject::invokeMethod(
      qApp,
      [key] {
        QWidget* w = theApp.m_pMainWnd;
        if (!w) return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
      },
      Qt::QueuedConnection);
}

// Runs on its own thread while the program runs on the main one.
void Script(const Options& o, BoxProcess& box, Results& r) {
  auto fail = [&](const char* why) {
    r.failure = why;
    OnUiThread([] { theApp.RequestQuit(); });
  };
  if (!WaitFor([] { return !ShownSince(0).empty(); }, 60)) return fail("no picture within 60 s of the start");
  r.firstPicture = ShownSince(0).front().at;
  {
    const auto log = box.SentLog();
    if (const Sent* e = SendingOf(log, ShownSince(0).front())) {
      r.firstPictureSent = e->at;
      for (const auto& k : log)
        if (k.index % 25 == 0 && k.at < e->at) r.keyBefore = k.at;
    }
  }

  // Frame to screen, after a moment to settle.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Ns from = MonotonicNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.latencySeconds));
  {
    const auto log = box.SentLog();
    std::vector<Heard> heard;
    {
      std::lock_guard lk(g_heardLock);
      heard = g_heard;
    }
    for (const auto& h : heard)
      if (h.at >= from) r.serverLatency.push_back(h.queuedMs);
    for (const auto& s : ShownSince(from)) {
      if (const Sent* e = SendingOf(log, s)) r.latencies.push_back(Ms(Since(*e, s)));
      if (s.stampMs >= 0)
        if (const Ns h = HeardAt(heard, s.stampMs); h >= 0) r.soundToPicture.push_back(Ms(s.at - h));
    }
  }
  OnUiThread([&] {
    RECT rc{};
    if (theApp.m_pAVManager && theApp.m_pAVManager->GetVideoRect(rc) == 0) {
      r.videoW = rc.right - rc.left;
      r.videoH = rc.bottom - rc.top;
    }
  });

  // Channel changes, at moments spread over the box's key-frame interval.
  for (int k = 0; k < o.changes; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + (k * 370) % 1000));
    const Ns t0 = MonotonicNs();
    int before = -1;
    for (const auto& e : box.SentLog())
      if (e.at <= t0) before = e.channel;
    PressKey(k % 2 ? Qt::Key_Down : Qt::Key_Up);
    Results::Change c;
    const bool seen = WaitFor(
        [&] {
          const auto log = box.SentLog();
          for (const auto& s : ShownSince(t0)) {
            const Sent* e = SendingOf(log, s);
            if (e && e->at >= t0 && e->channel != before) {
              c.total = Ms(s.at - t0);
              return true;
            }
          }
          return false;
        },
        10);
    if (seen) {
      for (const auto& e : box.SentLog())
        if (e.at >= t0 && e.channel != before && e.index % 25 == 0) {
          c.keyWait = Ms(e.at - t0);
          break;
        }
    }
    r.changes.push_back(c);
  }

  // The whole program's CPU while it shows the stream.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double self0 = ThreadCpuSeconds(), cpu0 = ProcessCpuSeconds();
  const Ns c0 = MonotonicNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.cpuSeconds));
  const double cpu = ProcessCpuSeconds() - cpu0 - (ThreadCpuSeconds() - self0);
  const Ns c1 = MonotonicNs();
  r.cpuPerSecond = cpu / (static_cast<double>(c1 - c0) / 1e9);
  for (const auto& s : ShownSince(c0)) r.cpuPictures += s.at <= c1;

  OnUiThread([] { theApp.RequestQuit(); });
}

// One run's figures by name, in the order the table shows them.
using Figures = std::vector<std::pair<std::string, double>>;

struct FigureRow {
  const char* key;
  const char* label;
  const char* target;
};
constexpr FigureRow kRows[] = {
    {"login_rest", "login to first picture beyond the fixed pause, ms", "<= 1000 (one key-frame interval)"},
    {"f2s_median", "frame to screen, median, ms", "<= 120"},
    {"f2s_p95", "frame to screen, 95th percentile, ms", "<= 250"},
    {"av_median", "sound to picture, median, ms", "within +-45"},
    {"av_p05", "sound to picture, 5th percentile, ms", "within +-45"},
    {"av_p95", "sound to picture, 95th percentile, ms", "within +-45"},
    {"change_median", "channel change, median, ms", "<= 1000"},
    {"change_key", "  of it the box's key-frame wait, median, ms", ""},
    {"change_ours", "  of it ours, median, ms", ""},
    {"cpu_program", "live-view CPU, the program, s per s", ""},
    {"cpu_floor", "live-view CPU, plain libavcodec (floor), s per s", ""},
    {"cpu_ffplay", "live-view CPU, ffplay, s per s", ""},
    {"cpu_vs_floor", "program / floor", "<= 1.5"},
    {"cpu_vs_ffplay", "program / ffplay", "<= 1.0"},
};

Figures Report(const Options& o, const Results& r, double floor, double ffplay) {
  Figures f;
  std::printf("\nlive view of the busy 720x576 stream, the program logged in to the simulated box on loopback\n");
  if (!r.failure.empty()) std::printf("  run ended early: %s\n", r.failure.c_str());
  if (r.firstPicture) {
    const double total = Ms(r.firstPicture - r.start);
    const double pause = TZ_NET_Settings{}.loginPauseMs;
    std::printf("login to first picture      %7.0f ms; of it the login's fixed pause %.0f ms, the rest %.0f ms "
                "(target <= 1000 ms, one key-frame interval)\n",
                total, pause, total - pause);
    f.emplace_back("login_rest", total - pause);
    if (r.firstPictureSent)
      std::printf("  the first picture is the key frame the box sent %.0f ms after the start (it sends one a "
                  "second; the one before went out at %.0f ms), on the screen %.0f ms later\n",
                  Ms(r.firstPictureSent - r.start), r.keyBefore ? Ms(r.keyBefore - r.start) : 0.0,
                  Ms(r.firstPicture - r.firstPictureSent));
  }
  if (!r.latencies.empty()) {
    std::printf("frame to screen             median %5.0f ms, 95th percentile %5.0f ms  (target: median <= 120 ms, "
                "95th <= 250 ms; %zu pictures in %.0f s)\n",
                Percentile(r.latencies, 0.5), Percentile(r.latencies, 0.95), r.latencies.size(), o.latencySeconds);
    f.emplace_back("f2s_median", Percentile(r.latencies, 0.5));
    f.emplace_back("f2s_p95", Percentile(r.latencies, 0.95));
  }
  if (!r.soundToPicture.empty()) {
    std::printf("sound to picture            median %+5.0f ms, 5th percentile %+5.0f ms, 95th %+5.0f ms  (target "
                "within +-45 ms; %zu pictures; + is the picture after its sound)\n",
                Percentile(r.soundToPicture, 0.5), Percentile(r.soundToPicture, 0.05),
                Percentile(r.soundToPicture, 0.95), r.soundToPicture.size());
    if (!r.serverLatency.empty())
      std::printf("  the sound server's latency as the sound is handed over: median %.0f ms, 5th percentile %.0f ms, "
                  "95th %.0f ms\n",
                  Percentile(r.serverLatency, 0.5), Percentile(r.serverLatency, 0.05), Percentile(r.serverLatency, 0.95));
    f.emplace_back("av_median", Percentile(r.soundToPicture, 0.5));
    f.emplace_back("av_p05", Percentile(r.soundToPicture, 0.05));
    f.emplace_back("av_p95", Percentile(r.soundToPicture, 0.95));
  } else {
    std::printf("sound to picture            not measured (no sound server, or no sound heard)\n");
  }
  std::vector<double> totals, waits, ours;
  int missed = 0;
  for (const auto& c : r.changes) {
    if (c.total < 0) {
      ++missed;
      continue;
    }
    totals.push_back(c.total);
    if (c.keyWait >= 0) {
      waits.push_back(c.keyWait);
      ours.push_back(c.total - c.keyWait);
    }
  }
  if (!r.changes.empty()) {
    std::printf("channel change              median %5.0f ms, max %5.0f ms  (target: median <= 1000 ms; %zu changes",
                Percentile(totals, 0.5), totals.empty() ? 0 : *std::max_element(totals.begin(), totals.end()),
                r.changes.size());
    if (missed) std::printf(", %d without a new picture in 10 s", missed);
    std::printf(")\n");
    std::printf("  of it the wait for the new channel's key frame at the box  median %5.0f ms; ours median %5.0f ms, "
                "max %5.0f ms\n",
                Percentile(waits, 0.5), Percentile(ours, 0.5), ours.empty() ? 0 : *std::max_element(ours.begin(), ours.end()));
    if (!totals.empty()) f.emplace_back("change_median", Percentile(totals, 0.5));
    if (!waits.empty()) f.emplace_back("change_key", Percentile(waits, 0.5));
    if (!ours.empty()) f.emplace_back("change_ours", Percentile(ours, 0.5));
  }
  if (r.cpuPerSecond >= 0) {
    std::printf("live-view CPU, s per s of stream (%d pictures shown in %.0f s, picture %dx%d):\n", r.cpuPictures,
                o.cpuSeconds, r.videoW, r.videoH);
    std::printf("  the program                %.3f\n", r.cpuPerSecond);
    f.emplace_back("cpu_program", r.cpuPerSecond);
    if (floor > 0) std::printf("  plain libavcodec, 1 thread %.3f  (the floor)\n", floor), f.emplace_back("cpu_floor", floor);
    if (ffplay > 0) std::printf("  ffplay                     %.3f\n", ffplay), f.emplace_back("cpu_ffplay", ffplay);
    if (floor > 0) {
      std::printf("  program / floor            %.2f  (target <= 1.5)\n", r.cpuPerSecond / floor);
      f.emplace_back("cpu_vs_floor", r.cpuPerSecond / floor);
    }
    if (ffplay > 0) {
      std::printf("  program / ffplay           %.2f  (target <= 1.0)\n", r.cpuPerSecond / ffplay);
      f.emplace_back("cpu_vs_ffplay", r.cpuPerSecond / ffplay);
    }
  }
  return f;
}

// Each figure's minimum, median and maximum over the runs.
void ReportRuns(const std::vector<Figures>& runs) {
  std::printf("\nover %zu runs                                       min      median     max    target\n", runs.size());
  for (const auto& row : kRows) {
    std::vector<double> v;
    for (const auto& f : runs)
      for (const auto& [k, x] : f)
        if (k == row.key) v.push_back(x);
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    const bool ratio = std::strncmp(row.key, "cpu", 3) == 0;
    const char* fmt = ratio ? "%-50s %8.3f %8.3f %8.3f    %s\n" : "%-50s %8.0f %8.0f %8.0f    %s\n";
    std::printf(fmt, row.label, v.front(), median, v.back(), row.target);
    if (v.size() < runs.size()) std::printf("%-50s (from %zu of the runs)\n", "", v.size());
  }
}

// Runs the measurement `runs` times, each in a process of its own (the
// program's application object lives once per process), and reads each
// run's figures from the lines it prints.
int RunMany(int runs, int argc, char** argv) {
  std::string cmd = "'/proc/" + std::to_string(getpid()) + "/exe'";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) cmd = "'" + std::string(self, static_cast<std::size_t>(n)) + "'";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      ++i;
      continue;
    }
    cmd += " '" + std::string(argv[i]) + "'";
  }
  cmd += " --figures";
  std::vector<Figures> all;
  int failed = 0;
  for (int k = 1; k <= runs; ++k) {
    std::printf("\n=== run %d of %d\n", k, runs);
    std::fflush(stdout);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 1;
    Figures f;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      char key[64];
      double x = 0;
      if (std::sscanf(line, "FIGURE %63s %lf", key, &x) == 2) f.emplace_back(key, x);
      else std::fputs(line, stdout);
    }
    if (pclose(p) != 0) ++failed;
    all.push_back(std::move(f));
  }
  ReportRuns(all);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int runs = 1;
  bool figures = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--figures") figures = true;
    else if (a == "--latency-seconds" && value) o.latencySeconds = std::atof(argv[++i]);
    else if (a == "--changes" && value) o.changes = std::atoi(argv[++i]);
    else if (a == "--cpu-seconds" && value) o.cpuSeconds = std::atof(argv[++i]);
    else if (a == "--runs" && value) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (runs > 1) return RunMany(runs, argc, argv);
  setenv("CORVANE_QUIET", "1", 1);
  const fs::path bin = CORVANE_BIN_DIR;
  const std::string video = testmedia::MediaPath(testmedia::kVideoBusy);
  const std::string audio = testmedia::MediaPath(testmedia::kAudioAac);
  const auto aus = testmedia::AccessUnitsOf(video);
  if (aus.empty() || !fs::exists(bin / "corvane-boxsim")) {
    std::fprintf(stderr, "bench_live_view: build the program and the test media first\n");
    return 1;
  }

  // A program folder of its own, as scripts/demo prepares one.
  char tmpl[] = "/tmp/corvane_live_view_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path folder = dir / "program";
  fs::copy(bin, folder, fs::copy_options::recursive);

  BoxProcess box;
  if (!box.Start(folder / "corvane-boxsim", {"--box-id", "qxVben", "--address", "127.0.0.1", "--rtsp-port", "0",
                                             "--no-lan", "--stream", "--video", video, "--audio", audio,
                                             "--log-video"})) {
    std::fprintf(stderr, "bench_live_view: the simulated box did not start\n");
    return 1;
  }
  const auto id = box.Value("id", 10000);
  const auto rtsp = box.Value("rtsp", 10000);
  if (!id || !rtsp) {
    std::fprintf(stderr, "bench_live_view: the simulated box did not tell its ports\n");
    return 1;
  }
  fs::create_directories(folder / "Setup");
  fs::create_directories(folder / "UserData" / *id);
  std::ofstream(folder / "Setup" / "property.ini")
      << "[Save]\r\nFirstDetect=0\r\n[Connect_setting]\r\nAutoLogin=1\r\n[Remember User]\r\nID=" << *id << "\r\n";
  std::ofstream(folder / "UserData" / *id / "history.ini")
      << "[Last Config]\r\nLinkTypeFlag=1\r\nIP=127.0.0.1\r\nPort=" << *rtsp << "\r\nFlag=1\r\n";
  SetProgramFolder(folder);

  Results r;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Duvuriz 2012"));
    // The box is on loopback: the PC counts as online whatever its interfaces.
    SetOnlineCheck([] { return true; });
    SetRenderedPictureObserver(OnPicture);
    SetPlayedSoundObserver(OnSound);
    std::thread script([&] { Script(o, box, r); });
    r.start = MonotonicNs();
    theApp.Run();
    script.join();
    SetRenderedPictureObserver({});
    SetPlayedSoundObserver({});
  }
  box.Stop();

  // The peer and the floor, on the same display and the same pictures.
  double ffplay = -1;
  const fs::path muxed = dir / "busy.mkv";
  if (r.videoW > 0 && r.videoH > 0 &&
      Run("ffmpeg -loglevel error -y -framerate 25 -i '" + video + "' -i '" + audio + "' -c copy '" + muxed.string() +
          "'"))
    ffplay = FfplayCpuPerSecond(muxed, r.videoW, r.videoH, o.cpuSeconds);
  const double floor = PlainDecodeCpuPerSecond(aus, std::min(o.cpuSeconds, 10.0));
  const Figures f = Report(o, r, floor, ffplay);
  if (figures)
    for (const auto& [k, x] : f) std::printf("FIGURE %s %.6f\n", k.c_str(), x);
  else
    ReportRuns({f});

  std::error_code ec;
  fs::remove_all(dir, ec);
  return r.failure.empty() ? 0 : 1;
}
