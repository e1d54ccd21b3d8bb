// A source that pushes a sine tone as 16-bit stereo PCM in 20 ms samples.
#pragma once

#include <chrono>
#include <cmath>
#include <thread>

#include "test_filters.h"

inline CMediaType PcmType(int rate, int channels) {
  CMediaType mt;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = static_cast<WORD>(channels);
  wf->nSamplesPerSec = static_cast<DWORD>(rate);
  wf->nBlockAlign = static_cast<WORD>(channels * 2);
  wf->nAvgBytesPerSec = static_cast<DWORD>(rate * channels * 2);
  wf->wBitsPerSample = 16;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetSampleSize(static_cast<ULONG>(channels * 2));
  return mt;
}

class ToneSource final : public CBaseFilter {
 public:
  ToneSource(double hz, double seconds, int rate = 32000)
      : CBaseFilter(L"tone", nullptr, &lock_, CLSID_TestSource), hz_(hz), seconds_(seconds), rate_(rate) {
    pin_ = std::make_unique<TestOutPin>(this, &lock_, L"Audio Out", std::vector<CMediaType>{PcmType(rate, 2)},
                                        rate / 50 * 4, 4);
  }
  ~ToneSource() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Samples go out at their time, as a live source sends them, rather than
  // as fast as the renderer takes them.
  void PaceInRealTime() { speed_ = 1; }
  // Paced, but `speed` times as fast: a live source catching up.
  void PaceAt(double speed) { speed_ = speed; }
  // From `seconds` on, samples carry a media type with this rate, as the live
  // graph steers its audio (the content stays as it is).
  void StepRateAt(double seconds, int rate) {
    stepAt_ = seconds;
    stepRate_ = rate;
  }
  // At `seconds`, the source falls silent for `ms` and then goes on where
  // it was, as a live source after a hold-up in the network, or a reader
  // held up by a busy machine.
  void StallAt(double seconds, int ms) {
    stallAt_ = seconds;
    stallMs_ = ms;
  }
  // After the tone, `seconds` of silence before the end of the stream: a
  // stop cuts what the sink had not played yet, and then cuts only this.
  void QuietTail(double seconds) { tail_ = seconds; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  TestOutPin* Pin() { return pin_.get(); }

  HRESULT Pause() override {
    bool start = State() == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && start) {
      stop_ = false;
      thread_ = std::thread([this] { Loop(); });
    }
    return hr;
  }
  HRESULT Stop() override {
    stop_ = true;
    HRESULT hr = CBaseFilter::Stop();
    if (thread_.joinable()) thread_.join();
    return hr;
  }

 private:
  void Loop() {
    const int perSample = rate_ / 50;
    const long tone = static_cast<long>(seconds_ * rate_);
    const long total = static_cast<long>((seconds_ + tail_) * rate_);
    long n = 0;
    auto start = std::chrono::steady_clock::now();
    bool stalled = false;
    for (REFERENCE_TIME t = 0; n < total && !stop_; t += 200000) {
      // The hold-up counts from now, not from the schedule: a source that the
      // renderer already holds back would otherwise make up for it unseen.
      if (stallAt_ >= 0 && !stalled && t >= static_cast<REFERENCE_TIME>(stallAt_ * 1e7)) {
        stalled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs_));
        if (speed_ > 0)
          start = std::chrono::steady_clock::now() - std::chrono::microseconds(static_cast<long long>(t / 10 / speed_));
      }
      if (speed_ > 0)
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(t / 10 / speed_)));
      IMediaSample* s = nullptr;
      if (FAILED(pin_->GetDeliveryBuffer(&s, nullptr, nullptr, 0))) return;
      if (stepAt_ >= 0 && t >= static_cast<REFERENCE_TIME>(stepAt_ * 1e7)) {
        CMediaType stepped = PcmType(stepRate_, 2);
        s->SetMediaType(&stepped);
      }
      int16_t* p = nullptr;
      s->GetPointer(reinterpret_cast<BYTE**>(&p));
      int frames = static_cast<int>(std::min<long>(perSample, total - n));
      for (int i = 0; i < frames; ++i, ++n) {
        auto v = n < tone ? static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz_ * double(n) / rate_))) : 0;
        p[2 * i] = p[2 * i + 1] = v;
      }
      s->SetActualDataLength(frames * 4);
      REFERENCE_TIME t1 = t + 200000;
      s->SetTime(&t, &t1);
      s->SetSyncPoint(TRUE);
      HRESULT hr = pin_->Deliver(s);
      s->Release();
      if (FAILED(hr)) return;
    }
    if (!stop_) pin_->DeliverEndOfStream();
  }

  CCritSec lock_;
  std::unique_ptr<TestOutPin> pin_;
  double hz_, seconds_;
  int rate_;
  double speed_ = 0;  // 0: as fast as the renderer takes the samples
  double stepAt_ = -1;
  int stepRate_ = 0;
  double tail_ = 0;
  double stallAt_ = -1;
  int stallMs_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
