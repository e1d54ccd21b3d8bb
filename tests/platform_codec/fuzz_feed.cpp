// Arbitrary bytes as access units: the kit must neither crash nor read out of bounds.
#include <cstddef>
#include <cstdint>

#include "platform/codec/h264_headers.h"
#include "platform/codec/h264dec.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);  // the decoder's complaints about junk
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  h264hdr::HeaderParser hp;
  h264hdr::ForEachNal(data, size, [&](const std::uint8_t* nal, std::size_t n) {
    h264hdr::SliceInfo si;
    hp.Feed(nal, n, &si);
  });
  static h264dec_attr attr{0, 0, 45, 36, 16, 0};
  h264dec_handle h = h264dec_create(&attr);
  h264dec_picture pic{};
  int r = h264dec_decode(h, data, static_cast<std::uint32_t>(size), 0, 0, &pic, 1);
  while (r == H264DEC_OK) {
    h264dec_enhance(h, &pic, 40);
    r = h264dec_decode(h, nullptr, 0, 0, 0, &pic, 0);
  }
  h264dec_release(h);
  return 0;
}
