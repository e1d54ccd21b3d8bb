#include "core/channel_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/channel_items.h"
#include "core/config.h"
#include "core/file_problems.h"
#include "core/panes.h"
#include "net/event_records.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

const wchar_t kInfo[] = L"Table Info";
// Beside a name the box gave: its bytes in hex, and in [Table Info] the code
// page the names were shown in when written, so a name changed since (by
// hand, or by a program that knows no bytes) is told from one the box gave.
const wchar_t kBoxName[] = L"Box Name";
const wchar_t kBoxTableName[] = L"Box Table Name";
const wchar_t kCodePage[] = L"Code Page";

std::wstring EntrySection(size_t i) { return L"C" + std::to_wstring(i); }

// Count and name of a table file; -1 when Count is absent.
int ReadCount(TZ_UI_Config& c, const std::wstring& path) {
  int n = -1;
  if (FAILED(c.GetInt(kInfo, L"Count", &n, -1, path))) return -1;
  return n;
}

// The box's bytes a table file keeps beside a name: only while the file's
// name is still the text they showed when written.
std::string KeptBoxBytes(TZ_UI_Config& c, const std::wstring& section, const wchar_t* key,
                         const std::wstring& shownInFile, const std::wstring& path) {
  std::wstring hex, codePage;
  std::string bytes;
  if (FAILED(c.GetString(section, key, &hex, L"", path)) || !BytesOfHex(WideToUtf8(hex), bytes) ||
      bytes.empty() || bytes.size() > NET_CHANNEL_NAME_BYTES)
    return {};
  c.GetString(kInfo, kCodePage, &codePage, L"", path);
  std::wstring shown;
  if (!PeerTextShownIn(codePage.empty() ? AnsiCodePage() : WideToUtf8(codePage), bytes, shown) ||
      shown != shownInFile)
    return {};
  return bytes;
}

// A name as the file gives it: the text the box's kept bytes show in the
// code page in use, else the file's own text.
struct FileName {
  std::wstring shown;
  std::string box;
};
FileName ReadName(TZ_UI_Config& c, const std::wstring& section, const wchar_t* boxKey, const std::wstring& inFile,
                  const std::wstring& path) {
  FileName n{inFile, KeptBoxBytes(c, section, boxKey, inFile, path)};
  if (!n.box.empty()) n.shown = PeerTextShown(n.box);
  return n;
}

FileName ReadTableName(TZ_UI_Config& c, const std::wstring& path) {
  std::wstring name;
  c.GetString(kInfo, L"Table Name", &name, L"", path);
  FileName n = ReadName(c, kInfo, kBoxTableName, name, path);
  if (n.box.empty() && n.shown.size() > 31) n.shown.resize(31);
  return n;
}

// Writes the box's bytes beside a name that still shows them; takes away
// what an earlier save kept for a name changed since. False when refused.
bool WriteBoxBytes(TZ_UI_Config& c, const std::wstring& section, const wchar_t* key, const std::wstring& shown,
                   const std::string& box, const std::wstring& path, bool& anyKept) {
  if (!box.empty() && ShowsPeerBytes(shown, box)) {
    anyKept = true;
    return SUCCEEDED(c.WriteString(section, key, Utf8ToWide(HexOfBytes(box)), path));
  }
  return WritePrivateProfileString(section.c_str(), key, nullptr, path.c_str()) != FALSE;
}

}  // namespace

BoxTextFit FitChannelName(const std::wstring& name, std::string_view boxBytes) {
  return FitPeerText(name, boxBytes.substr(0, NET_CHANNEL_NAME_BYTES), kChannelNameMaxBytes);
}

BoxTextFit CopyChannelName(char (&field)[32], const std::wstring& name, std::string_view boxBytes) {
  std::memset(field, 0, sizeof field);
  BoxTextFit fit = FitChannelName(name, boxBytes);
  if (fit.Fits()) std::memcpy(field, fit.bytes.data(), std::min(fit.bytes.size(), sizeof field));
  return fit;
}

int TZ_UI_Config::LoadChannelTable(const std::wstring& path) {
  int n = ReadCount(*this, path);
  if (n < 1) return 1;
  n = std::min(n, kMaxTableChannels);
  const FileName tableName = ReadTableName(*this, path);

  // Read into new tables; the ones in memory change only when every entry
  // read well.
  std::vector<TZ_UI_FRQ_TABLE_ITEM> channels;
  std::vector<TZ_UI_FRQ_TABLE_ITEM2> scan;
  for (int i = 0; i < n; ++i) {
    const std::wstring sec = EntrySection(i);
    TZ_UI_FRQ_TABLE_ITEM item;
    if (FAILED(GetString(sec, L"Name", &item.name, L"", path)) ||
        FAILED(GetNumber(sec, L"Freq", &item.freq, path)) ||
        FAILED(GetInt(sec, L"Id", &item.id, 0, path)) ||
        FAILED(GetInt(sec, L"Is_fav", &item.isFav, 0, path)))
      return TZ_TABLE_READ_FAILED;
    FileName name = ReadName(*this, sec, kBoxName, item.name, path);
    item.name = std::move(name.shown);
    item.boxName = std::move(name.box);
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = item.id;
    s.freq = item.freq;
    CopyChannelName(s.name, item.name, item.boxName);
    channels.push_back(std::move(item));
    scan.push_back(s);
  }
  m_strTableName = tableName.shown;
  m_boxTableName = tableName.box;
  m_arrChannels = std::move(channels);
  m_arrScanTable = std::move(scan);
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->FillChannelLists();
  return 0;
}

int TZ_UI_Config::ReadScanTableFile(const std::wstring& path, unsigned char* upload, size_t uploadLen,
                                    ChannelNameRefusal* refused) {
  int n = ReadCount(*this, path);
  if (n < 1) return 1;
  // Never more than a table holds or the caller's buffer takes.
  size_t fit = uploadLen > 36 ? (uploadLen - 36) / sizeof(TZ_UI_FRQ_TABLE_ITEM2) : 0;
  if (!upload) fit = 0;
  n = static_cast<int>(std::min<size_t>({static_cast<size_t>(n), size_t(kMaxTableChannels), fit}));
  if (n < 1) return 1;
  const FileName tableName = ReadTableName(*this, path);
  // A name that cannot go is told before anything is sent: never cut, never a '?'.
  auto refuse = [refused](const std::wstring& name, BoxTextFit fit) {
    if (refused) *refused = {name, std::move(fit)};
    return TZ_TABLE_NAME_REFUSED;
  };
  if (BoxTextFit fit = FitChannelName(tableName.shown, tableName.box); !fit.Fits())
    return refuse(tableName.shown, std::move(fit));

  std::vector<TZ_UI_FRQ_TABLE_ITEM2> scan;
  for (int i = 0; i < n; ++i) {
    const std::wstring sec = EntrySection(i);
    TZ_UI_FRQ_TABLE_ITEM2 s;
    int id = 0, freq = 0;
    std::wstring inFile;
    if (FAILED(GetInt(sec, L"Id", &id, 0, path)) || FAILED(GetInt(sec, L"Freq", &freq, 0, path)) ||
        FAILED(GetString(sec, L"Name", &inFile, L"", path)))
      return TZ_TABLE_READ_FAILED;
    const FileName name = ReadName(*this, sec, kBoxName, inFile, path);
    s.id = id;
    s.freq = freq;
    if (BoxTextFit fit = CopyChannelName(s.name, name.shown, name.box); !fit.Fits())
      return refuse(name.shown, std::move(fit));
    scan.push_back(s);
  }
  m_strTableName = tableName.shown;
  m_boxTableName = tableName.box;
  m_arrScanTable = std::move(scan);
  WireWriter w(upload + 36, uploadLen - 36);
  for (const TZ_UI_FRQ_TABLE_ITEM2& s : m_arrScanTable) WriteChannelRecord(w, s);
  return 0;
}

int TZ_UI_Config::SaveChannelTable(const std::wstring& path) {
  const size_t n = m_arrChannels.size();
  // The scan table follows the channel table; a missing element is made from
  // its channel so the file never lacks an entry.
  if (m_arrScanTable.size() < n) {
    for (size_t i = m_arrScanTable.size(); i < n; ++i) {
      TZ_UI_FRQ_TABLE_ITEM2 s;
      s.id = m_arrChannels[i].id;
      s.freq = m_arrChannels[i].freq;
      m_arrScanTable.push_back(s);
    }
  }
  // A file there that is no table any more (its history lost with it, so
  // nothing named it) is kept aside, not written over.
  ReadKeptIni(ResolvePath(path), "TZ_S_TABLE_DAMAGED");
  const int result = WriteChannelTable(path);
  TellIfNotSaved(nullptr, ResolvePath(path), result == 0, IniWriteError());
  TellNotedFileProblems(nullptr);
  return result;
}

int TZ_UI_Config::WriteChannelTable(const std::wstring& path) {
  const size_t n = m_arrChannels.size();
  // The table is written whole, in one rewrite of the file; a refused
  // write leaves the file as it was.
  IniBatch batch(File(path));
  bool anyKept = false;
  if (FAILED(WriteInt(kInfo, L"Count", static_cast<int>(n), path)) ||
      FAILED(WriteString(kInfo, L"Table Name", m_strTableName, path)) ||
      !WriteBoxBytes(*this, kInfo, kBoxTableName, m_strTableName, m_boxTableName, path, anyKept))
    return TZ_TABLE_READ_FAILED;
  for (size_t i = 0; i < n; ++i) {
    const TZ_UI_FRQ_TABLE_ITEM& c = m_arrChannels[i];
    TZ_UI_FRQ_TABLE_ITEM2& s = m_arrScanTable[i];
    const std::wstring sec = EntrySection(i);
    if (FAILED(WriteString(sec, L"Name", c.name, path)) ||
        !WriteBoxBytes(*this, sec, kBoxName, c.name, c.boxName, path, anyKept) ||
        FAILED(WriteInt(sec, L"Id", c.id, path)) || FAILED(WriteLong(sec, L"Freq", c.freq, path)) ||
        FAILED(WriteInt(sec, L"Is_fav", c.isFav, path)))
      return TZ_INI_WRITE_FAILED;
    CopyChannelName(s.name, c.name, c.boxName);
    if (FAILED(WriteInt(sec, L"Id", s.id, path)) || FAILED(WriteInt(sec, L"Freq", s.freq, path)))
      return TZ_INI_WRITE_FAILED;
  }
  // The code page the kept names were shown in; a file without box bytes
  // stays as it always was.
  if (anyKept ? FAILED(WriteString(kInfo, kCodePage, Utf8ToWide(AnsiCodePage()), path))
              : !WritePrivateProfileString(kInfo, kCodePage, nullptr, path.c_str()))
    return TZ_INI_WRITE_FAILED;
  // Nothing reached the file: as when its first write failed.
  return batch.Commit() ? 0 : TZ_TABLE_READ_FAILED;
}

int LoadBoxTableFile(TZ_UI_Config& config, const std::wstring& path) {
  config.m_arrChannels.clear();
  config.m_arrScanTable.clear();
  const std::filesystem::path file = ResolvePath(path);
  std::error_code ec;
  // Not INI text, or a folder in its place: kept aside and told.
  const KeptFile kept = ReadKeptIni(file, "TZ_S_TABLE_DAMAGED");
  if (kept.state == KeptFileState::KeptAside) {
    TellNotedFileProblems(nullptr);
    return TZ_TABLE_READ_FAILED;
  }
  if (kept.state != KeptFileState::Read) return config.LoadChannelTable(path);
  int result = TZ_TABLE_READ_FAILED;
  {
    result = config.LoadChannelTable(path);
    // No count at all in a file with content is no table either.
    int count = 0;
    if (result == 1 && FAILED(config.GetInt(kInfo, L"Count", &count, 0, path)) &&
        std::filesystem::file_size(file, ec) > 0)
      result = TZ_TABLE_READ_FAILED;
  }
  if (result != TZ_TABLE_READ_FAILED) return result;
  config.m_arrChannels.clear();
  config.m_arrScanTable.clear();
  KeepDamagedFile(file, "TZ_S_TABLE_DAMAGED");
  TellNotedFileProblems(nullptr);
  return result;
}

int FindChannelIndexById(const TZ_UI_Config& config, int id) {
  for (size_t i = 0; i < config.m_arrChannels.size(); ++i)
    if (config.m_arrChannels[i].id == id) return static_cast<int>(i);
  return -1;
}

bool RenameChannelById(TZ_UI_Config& config, int id, const std::wstring& name) {
  const int i = FindChannelIndexById(config, id);
  if (i < 0) return false;
  TZ_UI_FRQ_TABLE_ITEM& c = config.m_arrChannels[i];
  c.name = name;
  for (TZ_UI_FRQ_TABLE_ITEM2& s : config.m_arrScanTable)
    if (s.id == id) CopyChannelName(s.name, c.name, c.boxName);
  return true;
}

int LoadBoxChannelRecords(TZ_UI_Config& config, const std::uint8_t* data, std::size_t len,
                          int count) {
  config.m_arrChannels.clear();
  config.m_arrScanTable.clear();
  if (!data || len < NET_CHANNEL_TABLE_NAME_BYTES || count <= 0) return 0;
  // Only whole records are read, and no more than a table holds.
  const size_t whole = (len - NET_CHANNEL_TABLE_NAME_BYTES) / NET_CHANNEL_RECORD_BYTES;
  const size_t n = std::min<size_t>({static_cast<size_t>(count), whole, size_t(kMaxBoxChannels)});
  NET_CHANNEL_TABLE table;
  if (!NetReadChannelTable(data, len, static_cast<std::uint32_t>(n), table)) return 0;
  return LoadBoxChannelRecords(config, table);
}

int LoadBoxChannelRecords(TZ_UI_Config& config, const NET_CHANNEL_TABLE& table) {
  config.m_arrChannels.clear();
  config.m_arrScanTable.clear();
  const size_t n = std::min<size_t>(table.channels.size(), size_t(kMaxBoxChannels));
  for (size_t i = 0; i < n; ++i) {
    const NET_CHANNEL_RECORD& r = table.channels[i];
    // The name is shown in the code page in use and its bytes are kept, so
    // the table goes back to the box as the box sent it.
    TZ_UI_FRQ_TABLE_ITEM c;
    c.id = r.id;
    c.freq = r.freq;
    c.name = PeerTextShown(r.name);
    c.boxName = r.name;
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = c.id;
    s.freq = c.freq;
    CopyChannelName(s.name, c.name, c.boxName);
    config.m_arrChannels.push_back(std::move(c));
    config.m_arrScanTable.push_back(s);
  }
  return static_cast<int>(n);
}
