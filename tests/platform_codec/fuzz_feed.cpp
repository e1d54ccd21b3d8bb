// Arbitrary bytes as access units: the kit must neither crash nor read out of
// bounds. One decoder serves every input (creating one costs far more than
// decoding a few units); each input is fed as whole units and then flushed,
// as the player does at the end of a stream, so the next input starts with
// an empty picture queue. Inputs are bounded (64 KiB, at most 12 NAL units:
// each parameter set costs the decoder a large fresh allocation, which the
// sanitizer makes slow), and pictures above CIF are refused by the kit's
// limits, which keeps each run short.
#include <cstddef>
#include <cstdint>

#include "platform/codec/h264_headers.h"
#include "platform/codec/h264dec.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::size_t kMaxNalUnits = 12;

h264dec_handle Decoder() {
  static const h264dec_attr attr{0, 0, 22, 18, 16, 0};
  static h264dec_handle h = h264dec_create(&attr);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);  // the decoder's complaints about junk
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  // The input ends at the start code of its 13th NAL unit.
  for (std::size_t i = 0, count = 0; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && ++count > kMaxNalUnits) {
      size = i;
      break;
    }
  h264hdr::HeaderParser hp;
  h264dec_handle h = Decoder();
  h264dec_picture pic{};
  // Each access unit as the player hands them over: one per call.
  std::size_t from = 0;
  auto feed = [&](const std::uint8_t* p, std::size_t n) {
    int r = h264dec_decode(h, p, static_cast<std::uint32_t>(n), 0, 0, &pic, 1);
    while (r == H264DEC_OK) {
      h264dec_enhance(h, &pic, 40);
      r = h264dec_decode(h, nullptr, 0, 0, 0, &pic, 0);
    }
  };
  h264hdr::ForEachNal(data, size, [&](const std::uint8_t* nal, std::size_t n) {
    h264hdr::SliceInfo si;
    if (hp.Feed(nal, n, &si) && si.first_mb == 0) {
      // A new picture begins at this slice's start code: what came before
      // is one unit.
      const std::size_t at = static_cast<std::size_t>(nal - data);
      const std::size_t start = at >= 4 && data[at - 4] == 0 ? at - 4 : at - 3;
      if (start > from) feed(data + from, start - from);
      from = start;
    }
  });
  if (size > from) feed(data + from, size - from);
  // End of stream: every picture out, the decoder ready for a new stream.
  int r = h264dec_decode(h, nullptr, 0, 0, 0, &pic, 1);
  while (r == H264DEC_OK) r = h264dec_decode(h, nullptr, 0, 0, 0, &pic, 1);
  return 0;
}
