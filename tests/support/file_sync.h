// Sound beside pictures inside a media file, as any player would present
// them: the file is demuxed and decoded with libavformat and libavcodec, edit
// lists and the sound's priming honoured as ffmpeg honours them, and each
// event is timed by its presentation time in the file, not by any clock of
// the machine.
//
// The test media flashes white for the first pictures of every second and
// beeps at 1 kHz at the start of every second (tests/media/flashbeep.sh): a
// flash is the first bright picture after a dark one, a beep the first loud
// sample after at least 0.3 s of quiet heard (so not at the start of the
// sound). The times are nanoseconds on the
// file's presentation line, so avsync::Offsets (av_sync.h) pairs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avsync {

struct FileEvents {
  std::vector<std::int64_t> flashes;  // ns of presentation time
  std::vector<std::int64_t> beeps;
  int pictures = 0;            // decoded and presented
  std::int64_t soundNs = 0;    // decoded sound presented, in ns
  std::string error;           // "" when the file was read to its end
  bool video = false, sound = false;  // which of the two the file holds
};

FileEvents FlashesAndBeepsInFile(const std::string& path);

}  // namespace avsync
