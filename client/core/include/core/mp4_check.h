// What a local file that would not play is, from its MP4 boxes alone: so
// the user hears "cut short" or "damaged" rather than "not supported".
#pragma once

#include <filesystem>

enum class Mp4Shape {
  NotMp4,        // not begun as an MP4 (no "ftyp" box first): another format
  CutShort,      // begun as an MP4, ended before its index ("moov"): a recording not ended
  DamagedIndex,  // has an index, but its boxes do not hold together
  Indexed,       // whole boxes, an index of tracks in formats this program plays
  OtherFormats,  // whole boxes, but no track in a format this program plays
};

Mp4Shape Mp4ShapeOf(const std::filesystem::path& file);
