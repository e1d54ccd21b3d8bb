// Any bytes as H.264 NAL units, SEI units and ADTS frames: the parsers stay
// within their input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CMP4Mux.h"
#include "h264parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  h264_stream_state state;
  h264_read_seq_info(copy.data(), copy.size(), state);
  h264_detect_au_start(copy.data(), copy.size(), state);
  h264_read_slice_info(copy.data(), copy.size(), state);
  std::size_t len = copy.size();
  remove_unused_sei_messages(copy.data(), len);
  AdtsHeader h;
  std::size_t at = 0;
  ParseAdtsHeader(data, size, h, &at);
  return 0;
}
