// Feeding a recorder as the live graph's copy does, and a delegate that
// keeps the messages the recorder sends.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TZ_AV_Recorder.h"
#include "avfeed.h"
#include "platform/base/clock.h"

namespace avfeed {

class MessageLog : public Cv_GraphDelegate {
 public:
  // One message with its value and a copy of its data.
  struct Told {
    int msg, value;
    std::string data;
  };
  void HandleMsg(int msg, int value, char* data, int len) override {
    std::lock_guard<std::mutex> l(m_);
    msgs_.push_back(msg);
    told_.push_back({msg, value, data && len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string()});
  }
  std::vector<int> Messages() {
    std::lock_guard<std::mutex> l(m_);
    return msgs_;
  }
  std::vector<Told> Said(int msg) {
    std::lock_guard<std::mutex> l(m_);
    std::vector<Told> out;
    for (const Told& t : told_)
      if (t.msg == msg) out.push_back(t);
    return out;
  }
  int Count(int msg) {
    int n = 0;
    for (int m : Messages()) n += m == msg;
    return n;
  }

 private:
  std::mutex m_;
  std::vector<int> msgs_;
  std::vector<Told> told_;
};

// Writes the records, waiting while a ring is full, then waits until the
// recorder took everything.
inline void Feed(TZ_AV_Recorder& rec, const std::vector<Record>& records) {
  for (const auto& r : records) {
    TZ_AV_RingBuffer* ring = r.video ? rec.VideoRing() : rec.AudioRing();
    for (int tries = 0; ring->Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size())) != 0; ++tries) {
      ASSERT_LT(tries, 20000) << "the recorder stopped taking records";
      Sleep(1);
    }
  }
  for (int i = 0; i < 20000 && rec.VideoRing()->UsedBytes(); ++i) Sleep(1);
  // Audio after the last picture may stay; wait until the rest is taken.
  unsigned last = ~0u;
  for (int i = 0; i < 100 && rec.AudioRing()->UsedBytes() != last; ++i) {
    last = rec.AudioRing()->UsedBytes();
    Sleep(50);
  }
}

}  // namespace avfeed
