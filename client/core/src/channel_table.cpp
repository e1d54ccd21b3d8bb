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

std::wstring EntrySection(size_t i) { return L"C" + std::to_wstring(i); }

// Count and name of a table file; -1 when Count is absent.
int ReadCount(TZ_UI_Config& c, const std::wstring& path) {
  int n = -1;
  if (FAILED(c.GetInt(kInfo, L"Count", &n, -1, path))) return -1;
  return n;
}

std::wstring ReadTableName(TZ_UI_Config& c, const std::wstring& path) {
  std::wstring name;
  c.GetString(kInfo, L"Table Name", &name, L"", path);
  if (name.size() > 31) name.resize(31);
  return name;
}


}  // namespace

void CopyChannelName(char (&field)[32], const std::wstring& name) {
  std::memset(field, 0, sizeof field);
  std::string ansi = WideToAnsi(name);
  if (ansi.size() > 31) {
    // Shorten by whole characters so no multi-byte character is cut.
    size_t chars = name.size();
    while (chars > 0 && ansi.size() > 31) ansi = WideToAnsi(std::wstring_view(name).substr(0, --chars));
  }
  std::memcpy(field, ansi.data(), std::min<size_t>(ansi.size(), 31));
}

int TZ_UI_Config::LoadChannelTable(const std::wstring& path) {
  int n = ReadCount(*this, path);
  if (n < 1) return 1;
  n = std::min(n, kMaxTableChannels);
  const std::wstring tableName = ReadTableName(*this, path);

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
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = item.id;
    s.freq = item.freq;
    CopyChannelName(s.name, item.name);
    channels.push_back(std::move(item));
    scan.push_back(s);
  }
  m_strTableName = tableName;
  m_arrChannels = std::move(channels);
  m_arrScanTable = std::move(scan);
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->FillChannelLists();
  return 0;
}

int TZ_UI_Config::ReadScanTableFile(const std::wstring& path, unsigned char* upload,
                                    size_t uploadLen) {
  int n = ReadCount(*this, path);
  if (n < 1) return 1;
  // Never more than a table holds or the caller's buffer takes.
  size_t fit = uploadLen > 36 ? (uploadLen - 36) / sizeof(TZ_UI_FRQ_TABLE_ITEM2) : 0;
  if (!upload) fit = 0;
  n = static_cast<int>(std::min<size_t>({static_cast<size_t>(n), size_t(kMaxTableChannels), fit}));
  if (n < 1) return 1;
  const std::wstring tableName = ReadTableName(*this, path);

  std::vector<TZ_UI_FRQ_TABLE_ITEM2> scan;
  for (int i = 0; i < n; ++i) {
    const std::wstring sec = EntrySection(i);
    TZ_UI_FRQ_TABLE_ITEM2 s;
    int id = 0, freq = 0;
    std::wstring name;
    if (FAILED(GetInt(sec, L"Id", &id, 0, path)) || FAILED(GetInt(sec, L"Freq", &freq, 0, path)) ||
        FAILED(GetString(sec, L"Name", &name, L"", path)))
      return TZ_TABLE_READ_FAILED;
    s.id = id;
    s.freq = freq;
    CopyChannelName(s.name, name);
    scan.push_back(s);
  }
  m_strTableName = tableName;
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
  if (FAILED(WriteInt(kInfo, L"Count", static_cast<int>(n), path)) ||
      FAILED(WriteString(kInfo, L"Table Name", m_strTableName, path)))
    return TZ_TABLE_READ_FAILED;
  for (size_t i = 0; i < n; ++i) {
    const TZ_UI_FRQ_TABLE_ITEM& c = m_arrChannels[i];
    TZ_UI_FRQ_TABLE_ITEM2& s = m_arrScanTable[i];
    const std::wstring sec = EntrySection(i);
    if (FAILED(WriteString(sec, L"Name", c.name, path)) ||
        FAILED(WriteInt(sec, L"Id", c.id, path)) || FAILED(WriteLong(sec, L"Freq", c.freq, path)) ||
        FAILED(WriteInt(sec, L"Is_fav", c.isFav, path)))
      return TZ_INI_WRITE_FAILED;
    CopyChannelName(s.name, c.name);
    if (FAILED(WriteInt(sec, L"Id", s.id, path)) || FAILED(WriteInt(sec, L"Freq", s.freq, path)))
      return TZ_INI_WRITE_FAILED;
  }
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
  config.m_arrChannels[i].name = name;
  for (TZ_UI_FRQ_TABLE_ITEM2& s : config.m_arrScanTable)
    if (s.id == id) CopyChannelName(s.name, name);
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
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = r.id;
    s.freq = r.freq;
    CopyChannelName(s.name, AnsiToWide(r.name));
    TZ_UI_FRQ_TABLE_ITEM c;
    c.id = s.id;
    c.freq = s.freq;
    c.name = AnsiToWide(r.name);
    config.m_arrChannels.push_back(std::move(c));
    config.m_arrScanTable.push_back(s);
  }
  return static_cast<int>(n);
}
