// The watch's ear against sound whose time is known: a plain playback stream
// on the watch's sink plays a beep every second, at a low latency (20 ms, as
// a voice program asks) and at the sound renderer's (290 ms). A beep cannot
// be heard before it was written, and at 20 ms it is heard within a few tens
// of milliseconds of that; at either latency the stream's own latency,
// asked just before the write, says when it plays (its interpolation may
// stray by some milliseconds on a busy machine). The sink sits idle before
// each stream, as the program's sink does.
#include <gtest/gtest.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "av_sync.h"

namespace {

constexpr unsigned kRate = 44100;

void Wake(pa_threaded_mainloop* ml) { pa_threaded_mainloop_signal(ml, 0); }
void WakeContext(pa_context*, void* ml) { Wake(static_cast<pa_threaded_mainloop*>(ml)); }
void WakeStream(pa_stream*, void* ml) { Wake(static_cast<pa_threaded_mainloop*>(ml)); }
void WakeRoom(pa_stream*, std::size_t, void* ml) { Wake(static_cast<pa_threaded_mainloop*>(ml)); }
void WakeDone(pa_stream*, int, void* ml) { Wake(static_cast<pa_threaded_mainloop*>(ml)); }

// Plays `seconds` of the flash-and-beep sound (a 100 ms beep at 1 kHz at the
// start of every second but the first) on `sink` with `latencyMs` of
// latency. For each beep: when its first sample was written, and when the
// stream said it would play.
struct Played {
  std::vector<std::int64_t> written, due;
  std::string error;
};
Played PlayBeeps(const std::string& sink, unsigned latencyMs, int seconds) {
  Played out;
  pa_threaded_mainloop* ml = pa_threaded_mainloop_new();
  pa_threaded_mainloop_start(ml);
  pa_threaded_mainloop_lock(ml);
  pa_context* ctx = pa_context_new(pa_threaded_mainloop_get_api(ml), "beeps");
  pa_context_set_state_callback(ctx, WakeContext, ml);
  pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  while (PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) && pa_context_get_state(ctx) != PA_CONTEXT_READY)
    pa_threaded_mainloop_wait(ml);
  const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
  pa_stream* s = pa_context_get_state(ctx) == PA_CONTEXT_READY ? pa_stream_new(ctx, "beeps", &spec, nullptr) : nullptr;
  if (!s) {
    out.error = "no stream";
  } else {
    pa_stream_set_state_callback(s, WakeStream, ml);
    pa_stream_set_write_callback(s, WakeRoom, ml);
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(latencyMs * 1000ULL, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    pa_stream_connect_playback(s, sink.c_str(), &attr, flags, nullptr, nullptr);
    while (PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && pa_stream_get_state(s) != PA_STREAM_READY)
      pa_threaded_mainloop_wait(ml);
    std::vector<std::int16_t> buf;
    const std::int64_t total = static_cast<std::int64_t>(kRate) * seconds;
    for (std::int64_t frame = 0; frame < total && pa_stream_get_state(s) == PA_STREAM_READY;) {
      const std::size_t room = pa_stream_writable_size(s) / 4;
      if (room == 0) {
        pa_threaded_mainloop_wait(ml);
        continue;
      }
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>({static_cast<std::int64_t>(room), 441, total - frame}));
      buf.assign(n * 2, 0);
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t f = frame + static_cast<std::int64_t>(i);
        if (f >= kRate && f % kRate < kRate / 10)
          buf[2 * i] = buf[2 * i + 1] = static_cast<std::int16_t>(26000 * std::sin(2 * M_PI * 1000.0 * f / kRate));
        if (f >= kRate && f % kRate == 0) {
          // Sound is heard once the server played what it holds before it;
          // its latency is its own report (before the stream plays it has
          // none worth the name).
          pa_usec_t latency = 0;
          int negative = 0;
          const pa_timing_info* t = pa_stream_get_timing_info(s);
          const bool known = t && t->playing && pa_stream_get_latency(s, &latency, &negative) == 0 && !negative;
          const std::int64_t at = avsync::NowNs() + static_cast<std::int64_t>(i) * 1000000000 / kRate;
          out.written.push_back(at);
          out.due.push_back(known ? at + static_cast<std::int64_t>(latency) * 1000 : -1);
        }
      }
      pa_stream_write(s, buf.data(), n * 4, nullptr, 0, PA_SEEK_RELATIVE);
      frame += static_cast<std::int64_t>(n);
    }
    pa_operation* op = pa_stream_drain(s, WakeDone, ml);
    while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING && pa_stream_get_state(s) == PA_STREAM_READY)
      pa_threaded_mainloop_wait(ml);
    if (op) pa_operation_unref(op);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
  pa_context_disconnect(ctx);
  pa_context_unref(ctx);
  pa_threaded_mainloop_unlock(ml);
  pa_threaded_mainloop_stop(ml);
  pa_threaded_mainloop_free(ml);
  return out;
}

TEST(AvSyncWatch, HearsEachBeepWhenItPlaysAtTheSink) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  struct Case {
    unsigned latencyMs;
    double atMostMs;  // after it was written
  };
  for (const Case c : {Case{20, 60}, Case{290, 400}}) {
    SCOPED_TRACE(std::to_string(c.latencyMs) + " ms of latency");
    avsync::Watch watch;
    ASSERT_EQ("", watch.Error());
    const Played played = PlayBeeps(watch.Sink(), c.latencyMs, 4);
    ASSERT_EQ("", played.error);
    watch.Hold();
    for (int k = 0; k < 500 && !watch.HeardAll(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(watch.HeardAll());
    const auto beeps = watch.Beeps();
    ASSERT_EQ(played.written.size(), beeps.size());
    std::string table;
    for (std::size_t k = 0; k < beeps.size(); ++k) {
      const double afterWrite = (beeps[k] - played.written[k]) / 1e6;
      table += "  beep " + std::to_string(k + 1) + ": heard " + std::to_string(afterWrite) + " ms after it was written";
      EXPECT_GE(afterWrite, 0.0) << "beep " << k + 1 << " heard before it was written";
      EXPECT_LE(afterWrite, c.atMostMs) << "beep " << k + 1;
      if (played.due[k] >= 0) {
        const double offDue = (beeps[k] - played.due[k]) / 1e6;
        table += ", " + std::to_string(offDue) + " ms off its stream's latency";
        EXPECT_LE(std::abs(offDue), 25.0) << "beep " << k + 1 << ": the watch and the stream's latency disagree";
      }
      table += "\n";
    }
    std::printf("%u ms of latency:\n%s", c.latencyMs, table.c_str());
  }
}

}  // namespace
