/*
 * Finds generated media on disk, reads files whole and cuts H.264 Annex B and ADTS streams into
 * pictures and frames for tests. Paths come from MediaPath and bytes from ReadFileBytes;
 * SplitAnnexB then groups the NAL units that SplitNalUnits locates, while SplitAdts walks frame by
 * frame. The FlashBeep functions chain these steps and trim the result or pair it with times. A
 * file that cannot be opened turns into empty bytes and then an empty list, which is how callers
 * learn that media is absent.
 */
#include "testmedia/testmedia.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testmedia {

std::string MediaDir() {
  const char* env = std::getenv("CORVANE_MEDIA_DIR");
  // A variable that is set but empty counts as unset, so the compiled-in directory applies.
  if (env && *env) return env;
  return CORVANE_MEDIA_DIR;
}

std::string MediaPath(std::string_view name) {
  std::string p = MediaDir();
  // An empty directory gets no separator, since "/" plus the name would point at the root.
  if (!p.empty() && p.back() != '/') p += '/';
  p.append(name);
  return p;
}

std::string FlashBeepMp4(int khz, bool stereo) {
  return MediaPath("flashbeep_" + std::to_string(khz) + "k_" + (stereo ? "stereo" : "mono") + ".mp4");
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Units are described by offsets into the caller's buffer, not copied. offset is where the start
// code begins, so the payload lies at offset + startCode.
std::vector<NalUnit> SplitNalUnits(const uint8_t* data, size_t len) {
  std::vector<NalUnit> out;
  if (!data) return out;
  // Offset of the next 00 00 01 at or after `from`, or len.
  auto find = [&](size_t from) {
    // Written as k + 3 <= len because len - 3 would wrap around for inputs under three bytes.
    for (size_t k = from; k + 3 <= len; ++k)
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    return len;
  };
  size_t sc = find(0);
  while (sc < len) {
    size_t payload = sc + 3;
    size_t next = find(payload);
    size_t end = next;
    // Zeros before the next 00 00 01 are its leading zero (or trailing padding).
    while (end > payload && data[end - 1] == 0) --end;
    // A zero just ahead belongs to a four-byte start code: in 0 0 0 1 0x67 the match is at 1,
    // payload is 4, scStart is 0 and startCode is 4.
    size_t scStart = (sc > 0 && data[sc - 1] == 0) ? sc - 1 : sc;
    if (end > payload) {
      NalUnit n;
      n.offset = scStart;
      n.startCode = payload - scStart;
      n.size = end - payload;
      n.type = data[payload] & 0x1f;
      out.push_back(n);
    }
    sc = next;
  }
  return out;
}

std::vector<AccessUnit> SplitAnnexB(const uint8_t* data, size_t len) {
  std::vector<AccessUnit> out;
  AccessUnit cur;
  bool curHasSlice = false;
  auto flush = [&] {
    if (!cur.bytes.empty()) out.push_back(std::move(cur));
    cur = AccessUnit{};
    curHasSlice = false;
  };
  for (const NalUnit& n : SplitNalUnits(data, len)) {
    const bool vcl = n.type >= 1 && n.type <= 5;
    // Only a picture that already holds a slice can end here. Parameter sets or SEI gathered
    // before that wait in cur for their slice.
    if (curHasSlice) {
      bool startsPicture = false;
      if (vcl) {
        // first_mb_in_slice is ue(v): the value 0 is the single bit '1'.
        startsPicture = n.size >= 2 && (data[n.offset + n.startCode + 1] & 0x80) != 0;
      } else {
        startsPicture = n.type == kNalSei || n.type == kNalSps || n.type == kNalPps ||
                        n.type == kNalAud || (n.type >= 14 && n.type <= 18);
      }
      if (startsPicture) flush();
    }
    cur.bytes.insert(cur.bytes.end(), data + n.offset, data + n.offset + n.startCode + n.size);
    cur.nalTypes.push_back(n.type);
    if (vcl) curHasSlice = true;
    if (n.type == kNalIdr) cur.idr = true;
  }
  flush();
  return out;
}

std::vector<AdtsFrame> SplitAdts(const uint8_t* data, size_t len, bool* complete) {
  static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                 16000, 12000, 11025, 8000,  7350,  0,     0,     0};
  std::vector<AdtsFrame> out;
  size_t pos = 0;
  while (data && pos + 7 <= len) {
    const uint8_t* h = data + pos;
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) break;  // sync word, layer 0
    size_t headerSize = (h[1] & 0x01) ? 7 : 9;        // protection_absent
    int rateIndex = (h[2] >> 2) & 0x0F;
    // The 13-bit length covers header and data and spans three bytes. For 12 bytes, h[4] is 1 and
    // the top bits of h[5] are 4, giving 8 + 4.
    size_t frameLen = (static_cast<size_t>(h[3] & 0x03) << 11) | (static_cast<size_t>(h[4]) << 3) |
                      (h[5] >> 5);
    // Refusing lengths below the header size also guarantees that pos advances; a zero length
    // would loop forever.
    if (kRates[rateIndex] == 0 || frameLen < headerSize || frameLen > len - pos) break;
    AdtsFrame f;
    f.bytes.assign(h, h + frameLen);
    f.headerSize = headerSize;
    f.profile = h[2] >> 6;
    f.sampleRate = kRates[rateIndex];
    f.channels = ((h[2] & 0x01) << 2) | (h[3] >> 6);
    out.push_back(std::move(f));
    pos += frameLen;
  }
  if (complete) *complete = (pos == len);
  return out;
}

std::vector<std::vector<uint8_t>> AccessUnitsOf(const std::string& path) {
  std::vector<std::vector<uint8_t>> out;
  for (auto& au : SplitAnnexB(ReadFileBytes(path))) out.push_back(std::move(au.bytes));
  return out;
}

std::vector<std::vector<uint8_t>> AdtsFramesOf(const std::string& path) {
  std::vector<std::vector<uint8_t>> out;
  for (auto& fr : SplitAdts(ReadFileBytes(path))) out.push_back(std::move(fr.bytes));
  return out;
}

std::vector<std::vector<uint8_t>> FlashBeepPictures(int fps) {
  if (fps != 25 && fps != 30) return {};
  return AccessUnitsOf(MediaPath(fps == 30 ? kFlashBeepVideo30 : kFlashBeepVideo));
}

std::vector<std::vector<uint8_t>> FlashBeepSound(int khz) {
  if (khz != 32 && khz != 48) return {};
  auto frames = AdtsFramesOf(MediaPath(khz == 48 ? kFlashBeepAudio48k : kFlashBeepAudio));
  // The first frame is dropped next, so a single frame would leave nothing.
  if (frames.size() < 2) return {};
  frames.erase(frames.begin());
  // 12 s of 1024-sample frames: the encoder pads its last frame beyond that.
  const std::size_t twelveSeconds = 12 * static_cast<std::size_t>(khz) * 1000 / 1024;
  // The cap is 375 frames at 32 kHz and 562 at 48 kHz, where 562.5 is rounded down.
  if (frames.size() > twelveSeconds) frames.resize(twelveSeconds);
  return frames;
}

std::vector<TimedUnit> FlashBeepBFramePictures() {
  auto units = AccessUnitsOf(MediaPath(kFlashBeepBFramesVideo));
  std::ifstream times(MediaPath(kFlashBeepBFramesTimes));
  std::vector<TimedUnit> out;
  long ms = 0;
  while (out.size() < units.size() && times >> ms && ms >= 0)
    out.push_back({std::move(units[out.size()]), static_cast<uint32_t>(ms)});
  // Times and units pair by position, so both must run out together. A missing, negative or
  // unreadable time leaves out short, and a surplus one is caught by the extra read.
  if (out.size() != units.size() || (times >> ms)) return {};
  return out;
}

}  // namespace testmedia
