/*
 * Works out when a box's recordings were made from their folder names, and orders the folders by
 * it. The digit and calendar helpers vet a name before its time becomes a sortable number, and the
 * ordering relies on a negative result to set undated folders apart. Separate helpers build piece
 * labels, classify frame sizes and hold download state.
 */
#include "core/box_files.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"

namespace {

bool Digits(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// The month must already be 1 to 12, as it indexes the table unchecked.
int DaysIn(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Packs the time as decimal YYYYMMDDhhmm, so a later time is a larger number: "C1-240131-0930"
// gives 202401310930. Any name that doesn't fit gives -1.
std::int64_t BoxFolderTime(const char (&field)[32]) {
  // The field carries no terminator when the name fills it.
  const std::size_t len = ::strnlen(field, sizeof field);
  const std::string name(field, len);
  if (name.rfind("C", 0) != 0 && name.rfind("AV", 0) != 0) return -1;
  const std::size_t i1 = name.find('-');
  if (i1 == std::string::npos) return -1;
  const std::size_t i2 = name.find('-', i1 + 1);
  if (i2 == std::string::npos || i2 - i1 - 1 != 6) return -1;
  if (i2 + 5 > len) return -1;  // four characters of time must follow
  const char* date = name.data() + i1 + 1;
  const char* time = name.data() + i2 + 1;
  if (!Digits(date, 6) || !Digits(time, 4)) return -1;
  const int year = 2000 + Two(date), month = Two(date + 2), day = Two(date + 4);
  const int hour = Two(time), minute = Two(time + 2);
  // The month tests come first so that DaysIn never sees a month outside its table.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59)
    return -1;
  return ((((static_cast<std::int64_t>(year) * 100 + month) * 100 + day) * 100 + hour) * 100) + minute;
}

// Returns indices into the list, newest first; equal times keep their list order, and undated
// folders follow in theirs.
std::vector<std::size_t> BoxFolderOrder(const BOX_FOLDER_LIST& folders) {
  std::vector<std::pair<std::int64_t, std::size_t>> dated;
  std::vector<std::size_t> undated;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::int64_t t = BoxFolderTime(folders[i].name);
    if (t < 0) undated.push_back(i);
    else dated.emplace_back(t, i);
  }
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> order;
  order.reserve(folders.size());
  for (const auto& d : dated) order.push_back(d.second);
  order.insert(order.end(), undated.begin(), undated.end());
  return order;
}

std::wstring BoxPieceName(const BOX_FILE_RECORD& piece) {
  return PeerTextShown(ReadField(piece.name, sizeof piece.name));
}

std::wstring BoxPieceText(const BOX_FILE_RECORD& piece, bool first) {
  return (first ? L"#" : L"  ") + BoxPieceName(piece);
}


// Width 480, an unlisted width, or 720 with an unlisted height leaves ntsc as the caller set it;
// the last two return 1.
int FrameSizeClass(int width, int height, int& ntsc) {
  switch (width) {
    case 176:
      ntsc = height == 144 ? 0 : 1;
      return 0;
    case 352:
      ntsc = height == 288 ? 0 : 1;
      return 1;
    case 704:
      ntsc = height == 576 ? 0 : 1;
      return 3;
    case 480:
      return 2;
    case 720:
      switch (height) {
        case 288: ntsc = 0; return 2;
        case 240: ntsc = 1; return 2;
        case 576: ntsc = 0; return 4;
        case 480: ntsc = 1; return 4;
        default: break;
      }
      break;
    default:
      break;
  }
  return 1;
}

std::wstring g_strTranPath;
// Takes the len of each block frame once its data is written.
std::atomic<std::uint32_t> g_nDownloadReceived{0};

// An empty folder becomes a lone backslash.
std::wstring AppendBackslash(const std::wstring& folder) {
  if (folder.empty() || folder.back() != L'\\') return folder + L"\\";
  return folder;
}
