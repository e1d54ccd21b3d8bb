#include "core/mp4_check.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMaxIndexBytes = 64u << 20;

struct Box {
  std::string type;
  std::uint64_t at = 0, head = 0, size = 0;  // size includes the head
};

std::uint64_t Be(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The boxes in bytes [from, to) of `data`; false when one runs past `to`.
bool Children(const std::string& data, std::uint64_t from, std::uint64_t to, std::vector<Box>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (std::uint64_t at = from; at < to;) {
    if (to - at < 8) return false;
    Box b{data.substr(at + 4, 4), at, 8, Be(p + at, 4)};
    if (b.size == 1) {
      if (to - at < 16) return false;
      b.size = Be(p + at + 8, 8);
      b.head = 16;
    } else if (b.size == 0) {
      b.size = to - at;
    }
    if (b.size < b.head || b.size > to - at) return false;
    out.push_back(b);
    at += b.size;
  }
  return true;
}

const Box* Find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

// Reads the index: its containers must hold together down to each track's
// sample tables. Sets `playable` when a track is H.264 or AAC.
bool IndexHolds(const std::string& moov, bool& playable) {
  std::vector<Box> top;
  if (!Children(moov, 0, moov.size(), top) || !Find(top, "mvhd")) return false;
  int tracks = 0;
  for (const Box& trak : top) {
    if (trak.type != "trak") continue;
    ++tracks;
    std::vector<Box> t, mdia, minf, stbl;
    const Box* m = nullptr;
    const Box* i = nullptr;
    const Box* s = nullptr;
    if (!Children(moov, trak.at + trak.head, trak.at + trak.size, t) || !(m = Find(t, "mdia")) ||
        !Children(moov, m->at + m->head, m->at + m->size, mdia) || !(i = Find(mdia, "minf")) ||
        !Children(moov, i->at + i->head, i->at + i->size, minf) || !(s = Find(minf, "stbl")) ||
        !Children(moov, s->at + s->head, s->at + s->size, stbl))
      return false;
    const Box* stsd = Find(stbl, "stsd");
    if (!stsd || !Find(stbl, "stts") || !(Find(stbl, "stsz") || Find(stbl, "stz2")) ||
        !(Find(stbl, "stco") || Find(stbl, "co64")) || !Find(stbl, "stsc"))
      return false;
    // Version, flags, entry count, then the first entry's size and format.
    if (stsd->size < stsd->head + 16) return false;
    const std::string format = moov.substr(stsd->at + stsd->head + 12, 4);
    if (format == "avc1" || format == "mp4a") playable = true;
  }
  return tracks > 0;
}

}  // namespace

Mp4Shape Mp4ShapeOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  if (!in || ec) return Mp4Shape::NotMp4;
  // The top-level boxes, each a 32-bit size (1: a 64-bit one follows, 0:
  // up to the end of the file) and a four-letter type.
  std::uint64_t at = 0;
  for (bool first = true;; first = false) {
    if (at == size) return Mp4Shape::CutShort;  // ended without an index (or empty)
    unsigned char head[16];
    if (size - at < 8 || !in.seekg(static_cast<std::streamoff>(at)) || !in.read(reinterpret_cast<char*>(head), 8))
      return first ? Mp4Shape::NotMp4 : Mp4Shape::CutShort;
    const std::string type(reinterpret_cast<char*>(head) + 4, 4);
    if (first && type != "ftyp") return Mp4Shape::NotMp4;
    std::uint64_t box = Be(head, 4);
    std::uint64_t headLen = 8;
    if (box == 1) {
      if (size - at < 16 || !in.read(reinterpret_cast<char*>(head) + 8, 8)) return Mp4Shape::CutShort;
      box = Be(head + 8, 8);
      headLen = 16;
    }
    if (box == 0) box = size - at;
    if (type == "moov") {
      if (box < headLen || box > size - at || box - headLen > kMaxIndexBytes) return Mp4Shape::DamagedIndex;
      std::string moov(static_cast<std::size_t>(box - headLen), '\0');
      in.seekg(static_cast<std::streamoff>(at + headLen));
      if (!in.read(moov.data(), static_cast<std::streamsize>(moov.size()))) return Mp4Shape::DamagedIndex;
      bool playable = false;
      if (!IndexHolds(moov, playable)) return Mp4Shape::DamagedIndex;
      return playable ? Mp4Shape::Indexed : Mp4Shape::OtherFormats;
    }
    if (box < headLen || box > size - at) return Mp4Shape::CutShort;
    at += box;
  }
}
