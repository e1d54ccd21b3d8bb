// The generated test media and small, bounded splitters for its streams.
//
// Files (see tests/media/README.md):
//   video_720x576.h264   H.264 Annex B, 75 pictures, 25 fps, IDR every 25
//   video_352x288.h264   same at CIF size
//   video_720x576_busy.h264  720x576 moving noise texture at about 2.5 Mbit/s
//   audio_32k_stereo.aac ADTS AAC-LC, 32 kHz stereo, 3 s
//   av_720x576.mp4       the 720x576 video (avcC) and the AAC audio
//   flashbeep_*          a flash and a beep every second (flashbeep.sh)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testmedia {

inline constexpr const char* kVideo720 = "video_720x576.h264";
inline constexpr const char* kVideoCif = "video_352x288.h264";
inline constexpr const char* kVideoBusy = "video_720x576_busy.h264";
inline constexpr const char* kAudioAac = "audio_32k_stereo.aac";
inline constexpr const char* kMp4 = "av_720x576.mp4";
// The flash-and-beep media (tests/media/flashbeep.sh): 12 s, a white flash
// and a 1 kHz beep at the start of every second.
inline constexpr const char* kFlashBeepSound = "flashbeep_sound.mp4";
inline constexpr const char* kFlashBeepPictures = "flashbeep_pictures.mp4";
inline constexpr const char* kFlashBeepVideo = "flashbeep_720x576.h264";
inline constexpr const char* kFlashBeepAudio = "flashbeep_32k_stereo.aac";
// The same at 30 pictures a second (720x480) and with sound at 48 kHz.
inline constexpr const char* kFlashBeepVideo30 = "flashbeep_720x480_30.h264";
inline constexpr const char* kFlashBeepAudio48k = "flashbeep_48k_stereo.aac";
// The same as ordinary encoders make it: B-frames, and sound that is short
// or starts late.
inline constexpr const char* kFlashBeepBFramesMain = "flashbeep_bframes_main.mp4";
inline constexpr const char* kFlashBeepBFramesHigh = "flashbeep_bframes_high.mp4";
inline constexpr const char* kFlashBeepShortSound = "flashbeep_short_sound.mp4";
inline constexpr const char* kFlashBeepLateSound = "flashbeep_late_sound.mp4";
// The box's flash-and-beep pictures with B-frames (x264's main profile), and
// each unit's own time beside them.
inline constexpr const char* kFlashBeepBFramesVideo = "flashbeep_bframes_720x576.h264";
inline constexpr const char* kFlashBeepBFramesTimes = "flashbeep_bframes_720x576.times";
// The MP4 with sound at `khz` (32, 44 or 48) kHz, mono or stereo.
std::string FlashBeepMp4(int khz, bool stereo);

// Folder of the generated media: $CORVANE_MEDIA_DIR, else the build's folder.
std::string MediaDir();
std::string MediaPath(std::string_view name);
// Whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// H.264 NAL unit types used here.
enum NalType : int { kNalSlice = 1, kNalIdr = 5, kNalSei = 6, kNalSps = 7, kNalPps = 8, kNalAud = 9 };

struct NalUnit {
  size_t offset = 0;     // of the start code in the input
  size_t startCode = 0;  // 3 or 4
  size_t size = 0;       // payload bytes after the start code
  int type = 0;
};

// NAL units of an Annex B stream (3- or 4-byte start codes). Bytes before the
// first start code are skipped.
std::vector<NalUnit> SplitNalUnits(const uint8_t* data, size_t len);

struct AccessUnit {
  std::vector<uint8_t> bytes;  // every NAL unit of one picture, start codes included
  std::vector<int> nalTypes;
  bool idr = false;
};

// One access unit per picture: SPS, PPS, SEI and AUD go with the slice that
// follows them; a slice with first_mb_in_slice == 0 begins a new picture.
std::vector<AccessUnit> SplitAnnexB(const uint8_t* data, size_t len);
inline std::vector<AccessUnit> SplitAnnexB(const std::vector<uint8_t>& b) {
  return SplitAnnexB(b.data(), b.size());
}

struct AdtsFrame {
  std::vector<uint8_t> bytes;  // header included
  size_t headerSize = 0;       // 7, or 9 with CRC
  int profile = 0;             // audio object type - 1 (1 = AAC LC)
  int sampleRate = 0;
  int channels = 0;
};

// ADTS frames, each header checked before its length is trusted. Stops at the
// first byte that does not start a valid frame; *complete (if given) tells
// whether the input was consumed to its end.
std::vector<AdtsFrame> SplitAdts(const uint8_t* data, size_t len, bool* complete = nullptr);
inline std::vector<AdtsFrame> SplitAdts(const std::vector<uint8_t>& b, bool* complete = nullptr) {
  return SplitAdts(b.data(), b.size(), complete);
}

// The bytes of each access unit of an Annex B file, and of each ADTS frame
// of an AAC file (empty when the file cannot be read).
std::vector<std::vector<uint8_t>> AccessUnitsOf(const std::string& path);
std::vector<std::vector<uint8_t>> AdtsFramesOf(const std::string& path);

// The flash-and-beep stream as a box sends it: its pictures, and its sound
// frames without the encoder's priming frame in front and its padding
// behind, so that the frames are 12 s of sound that starts with the
// pictures and is as long as they are: a stream looped by the simulator
// keeps them together (empty when the media was not made). Pictures at 25
// or 30 a second, sound at 32 or 48 kHz (at 48 kHz the last frame would
// end past 12 s and is left out).
std::vector<std::vector<uint8_t>> FlashBeepPictures(int fps = 25);
std::vector<std::vector<uint8_t>> FlashBeepSound(int khz = 32);

// An access unit and its picture's own time, in ms from the first picture
// shown: with B-frames a unit's picture shows after pictures coded later.
struct TimedUnit {
  std::vector<uint8_t> bytes;
  uint32_t ms = 0;
};
// The flash-and-beep pictures with B-frames, 12 s at 25 a second, in the
// order they are coded and sent (empty when the media was not made, or
// when the times do not go with the units).
std::vector<TimedUnit> FlashBeepBFramePictures();

}  // namespace testmedia
