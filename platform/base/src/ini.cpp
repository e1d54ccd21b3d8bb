#include "platform/base/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "fold.h"
#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;
using corvane_base::IEquals;
using corvane_base::Trim;

namespace {

constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// Every read and write of every INI file goes through this one lock, so
// threads writing the same file never lose each other's changes.
std::mutex g_iniMutex;

struct IniFile {
  std::vector<std::string> lines;  // without line ends, as UTF-8
  bool utf8Bom = false;
  std::string eol = "\r\n";
  // Section name (trimmed, ASCII lower case) -> its first header line and
  // the line after its last; rebuilt after every change of the lines, so a
  // lookup does not scan the whole file.
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> sections;
  void Index();
};

enum class LoadResult { Ok, Missing, Unreadable };

std::string Utf16LeToUtf8(const std::string& bytes, std::size_t start) {
  std::wstring w;
  w.reserve((bytes.size() - start) / 2);
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    const char32_t u = static_cast<unsigned char>(bytes[i]) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t lo = static_cast<unsigned char>(bytes[i + 2]) |
                          (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        w.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
        i += 2;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD when converted.
    w.push_back(static_cast<wchar_t>(u));
  }
  return WideToUtf8(w);
}

// The reason of the calling thread's last failed write (IniWriteError).
thread_local int t_writeError = 0;

// The file's bytes: missing, or unreadable when it is no regular file, is
// larger than kMaxFileSize or cannot be opened; `why` then takes the reason.
LoadResult ReadBytes(const fs::path& path, std::string& bytes, int* why = nullptr) {
  auto unreadable = [why](int e) {
    if (why) *why = e;
    return LoadResult::Unreadable;
  };
  std::error_code ec;
  // Another user's link is not read through (file_read.h).
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path target;
    if (FollowLinks(path, &target) == EPERM) return unreadable(EPERM);
  }
  const auto st = fs::status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return LoadResult::Missing;
  if (st.type() != fs::file_type::regular) return unreadable(st.type() == fs::file_type::directory ? EISDIR : EINVAL);
  const auto size = fs::file_size(path, ec);
  if (ec) return unreadable(ec.value());
  if (size > kMaxFileSize) return unreadable(EFBIG);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable(errno != 0 ? errno : EIO);
  bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return LoadResult::Ok;
}

bool IsUtf16Le(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// Splits a file's bytes into its lines.
void Parse(std::string bytes, IniFile& ini) {
  std::string text;
  if (IsUtf16Le(bytes)) {
    text = Utf16LeToUtf8(bytes, 2);
    // Rewritten as UTF-8 with a BOM, so a text that itself begins with
    // U+FEFF still reads back the same.
    ini.utf8Bom = true;
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.utf8Bom = true;
    text = bytes.substr(3);
  } else {
    text = std::move(bytes);
  }

  // A line ends at CRLF, LF or a lone CR, so no line keeps a CR that a
  // rewrite would turn into a line end of its own: what is written always
  // reads back. The file's first line end decides how lines are written.
  const auto firstBreak = text.find_first_of("\r\n");
  if (firstBreak != std::string::npos && text[firstBreak] == '\n') ini.eol = "\n";
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto br = text.find_first_of("\r\n", pos);
    if (br == std::string::npos) br = text.size();
    ini.lines.emplace_back(text, pos, br - pos);
    pos = br + 1;
    if (br + 1 < text.size() && text[br] == '\r' && text[br + 1] == '\n') ++pos;
  }
  ini.Index();
}

LoadResult Load(const fs::path& path, IniFile& ini, int* why) {
  std::string bytes;
  if (const LoadResult r = ReadBytes(path, bytes, why); r != LoadResult::Ok) return r;
  Parse(std::move(bytes), ini);
  return LoadResult::Ok;
}

// Parsed files, so that many lookups (every caption's text) do not parse
// the file each time. An entry is used only while the file's device, inode,
// size and modification time are unchanged, and only for a file last
// modified more than a second before it was parsed: a later change then
// always shows as a newer time, even with coarse file-system clocks.
struct CacheEntry {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  std::shared_ptr<const IniFile> ini;
};
constexpr std::size_t kCacheEntries = 32;
std::unordered_map<std::string, CacheEntry> g_cache;  // guarded by g_iniMutex

// Writes held back by IniBatch, by file; guarded by g_iniMutex.
struct Pending {
  int depth = 0;
  bool unreadable = false;  // the file could not be read: every write fails
  bool dirty = false;
  bool failed = false;      // a write of the batch was refused
  int error = 0;            // why, for IniWriteError
  std::shared_ptr<IniFile> ini;
};
std::unordered_map<std::string, Pending> g_pending;

bool SameFile(const CacheEntry& e, const struct stat& st) {
  return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
         e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool SettledBeforeNow(const struct stat& st) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return st.st_mtim.tv_sec + 1 < now.tv_sec;
}

// Call with g_iniMutex held.
LoadResult LoadCached(const fs::path& path, std::shared_ptr<const IniFile>& out, int* why = nullptr) {
  struct stat st {};
  const std::string key = path.string();
  const bool statted = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (statted) {
    auto it = g_cache.find(key);
    if (it != g_cache.end() && SameFile(it->second, st)) {
      out = it->second.ini;
      return LoadResult::Ok;
    }
  }
  auto ini = std::make_shared<IniFile>();
  const LoadResult r = Load(path, *ini, why);
  g_cache.erase(key);
  if (r == LoadResult::Ok && statted && SettledBeforeNow(st)) {
    if (g_cache.size() >= kCacheEntries) g_cache.clear();
    g_cache.emplace(key, CacheEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, ini});
  }
  out = std::move(ini);
  return r;
}

// A section header's name, or nothing when the line is not a header.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::string_view name = t.substr(1);
  const auto close = name.find(']');
  if (close != std::string_view::npos) name = name.substr(0, close);
  return Trim(name);
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> ParseEntry(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

struct Range {
  std::size_t header;  // index of the header line
  std::size_t begin;   // first line after the header
  std::size_t end;     // the next header or the end
};

std::string FoldedName(std::string_view name) {
  std::string out(Trim(name));
  for (char& c : out) c = corvane_base::FoldAscii(c);
  return out;
}

void IniFile::Index() {
  sections.clear();
  std::pair<std::size_t, std::size_t>* open = nullptr;  // the first copy being measured
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name) continue;
    if (open) open->second = i;
    auto [it, added] = sections.try_emplace(FoldedName(*name), i, lines.size());
    open = added ? &it->second : nullptr;
  }
}

// The first section of that name.
std::optional<Range> FindSection(const IniFile& ini, std::string_view section) {
  const auto it = ini.sections.find(FoldedName(section));
  if (it == ini.sections.end()) return std::nullopt;
  return Range{it->second.first, it->second.first + 1, it->second.second};
}

std::optional<std::size_t> FindKey(const IniFile& ini, const Range& r, std::string_view key) {
  key = Trim(key);
  for (std::size_t i = r.begin; i < r.end; ++i) {
    auto e = ParseEntry(ini.lines[i]);
    if (e && IEquals(e->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> Lookup(const IniFile& ini, std::string_view section, std::string_view key) {
  auto r = FindSection(ini, section);
  if (!r) return std::nullopt;
  auto i = FindKey(ini, *r, key);
  if (!i) return std::nullopt;
  return std::string(Unquote(ParseEntry(ini.lines[*i])->value));
}

void AddUnique(std::vector<std::string>& names, std::string_view n) {
  for (const auto& have : names)
    if (IEquals(have, n)) return;
  names.emplace_back(n);
}

std::vector<std::string> SectionNames(const IniFile& ini) {
  std::vector<std::string> names;
  for (const auto& l : ini.lines)
    if (auto n = SectionName(l)) AddUnique(names, *n);
  return names;
}

std::vector<std::string> KeyNames(const IniFile& ini, std::string_view section) {
  std::vector<std::string> names;
  if (auto r = FindSection(ini, section))
    for (std::size_t i = r->begin; i < r->end; ++i)
      if (auto e = ParseEntry(ini.lines[i])) AddUnique(names, e->key);
  return names;
}

std::optional<fs::path> FilePath(const char* file) {
  if (!file || !*file) return std::nullopt;
  return ResolvePath(std::string_view(file));
}

// What a read finds: a single value, or a list of names.
struct ReadResult {
  bool isList = false;
  std::string value;
  std::vector<std::string> list;
};

ReadResult Read(const char* section, const char* key, const char* def, const char* file) {
  ReadResult res;
  std::shared_ptr<const IniFile> loaded = std::make_shared<IniFile>();
  if (auto path = FilePath(file)) {
    std::lock_guard lk(g_iniMutex);
    auto it = g_pending.find(path->string());
    if (it == g_pending.end()) LoadCached(*path, loaded);
    else if (it->second.ini) loaded = it->second.ini;
  }
  const IniFile& ini = *loaded;
  if (!section) {
    res.isList = true;
    res.list = SectionNames(ini);
    return res;
  }
  if (!key) {
    res.isList = true;
    res.list = KeyNames(ini, section);
    return res;
  }
  if (auto v = Lookup(ini, section, key)) {
    res.value = std::move(*v);
  } else {
    // Trailing blanks of a default are dropped, as the system does.
    std::string_view d = def ? def : "";
    while (!d.empty() && corvane_base::IsBlank(d.back())) d.remove_suffix(1);
    res.value = std::string(d);
  }
  return res;
}

// Copies a value or a NUL-separated list into out, by the profile rules.
template <class Ch>
DWORD CopyOut(const std::vector<std::basic_string<Ch>>& items, bool isList, Ch* out, DWORD size) {
  if (!out || size == 0) return 0;
  if (!isList) {
    const auto& v = items.front();
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(v.size(), size - 1));
    std::copy_n(v.data(), n, out);
    out[n] = 0;
    return n;
  }
  std::basic_string<Ch> all;
  for (const auto& it : items) {
    all += it;
    all.push_back(0);
  }
  if (all.size() + 1 <= size) {
    std::copy_n(all.data(), all.size(), out);
    out[all.size()] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::copy_n(all.data(), size - 2, out);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

// Largest n <= limit that does not cut a UTF-8 sequence.
std::size_t Utf8Cut(const std::string& s, std::size_t limit) {
  if (limit >= s.size()) return s.size();
  while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses texts that would change the file's structure when written.
bool SafeToWrite(const char* section, const char* key, const char* value) {
  std::string_view sec = section;
  if (HasLineBreak(sec) || sec.find(']') != std::string_view::npos) return false;
  if (key) {
    std::string_view k = key;
    const std::string_view tk = Trim(k);
    if (HasLineBreak(k) || k.find('=') != std::string_view::npos || tk.empty()) return false;
    if (tk.front() == '[' || tk.front() == ';' || tk.front() == '#') return false;
  }
  if (value && HasLineBreak(value)) return false;
  return true;
}

bool Save(const fs::path& path, const IniFile& ini) {
  std::string text;
  std::size_t n = ini.utf8Bom ? 3 : 0;
  for (const auto& l : ini.lines) n += l.size() + ini.eol.size();
  text.reserve(n);
  if (ini.utf8Bom) text = "\xEF\xBB\xBF";
  for (const auto& l : ini.lines) {
    text += l;
    text += ini.eol;
  }
  const bool ok = ReplaceFileContents(path, text);
  if (!ok) t_writeError = errno != 0 ? errno : EIO;
  g_cache.erase(path.string());
  return ok;
}


// The copy a write changes: the batch's, or a fresh one. Call with
// g_iniMutex held; null when the file cannot be read (t_writeError says why).
std::shared_ptr<IniFile> Working(const fs::path& path, Pending** batch) {
  auto it = g_pending.find(path.string());
  *batch = it == g_pending.end() ? nullptr : &it->second;
  if (*batch) {
    if ((*batch)->unreadable) {
      t_writeError = (*batch)->error;
      return nullptr;
    }
    // A reader may still hold the batch's copy: change a copy of it.
    if ((*batch)->ini.use_count() > 1) (*batch)->ini = std::make_shared<IniFile>(*(*batch)->ini);
    return (*batch)->ini;
  }
  std::shared_ptr<const IniFile> loaded;
  int why = EIO;
  if (LoadCached(path, loaded, &why) == LoadResult::Unreadable) {
    t_writeError = why;
    return nullptr;
  }
  return std::make_shared<IniFile>(*loaded);
}

// A value that a read would change (blanks at either end, or a pair of
// quotes round it) is written inside quotes, which the read strips.
std::string ValueText(std::string_view v) {
  const bool blankEnds = !v.empty() && (corvane_base::IsBlank(v.front()) || corvane_base::IsBlank(v.back()));
  const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
  if (blankEnds || quoted) return "\"" + std::string(v) + "\"";
  return std::string(v);
}

// Applies a write to `ini`; false when nothing changed.
bool Apply(IniFile& ini, const char* section, const char* key, const char* value) {
  if (!key) {  // delete the section (every copy of it)
    bool changed = false;
    while (auto r = FindSection(ini, section)) {
      ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(r->header),
                      ini.lines.begin() + static_cast<std::ptrdiff_t>(r->end));
      ini.Index();
      changed = true;
    }
    return changed;
  }

  auto r = FindSection(ini, section);
  if (!value) {  // delete the key (every copy in the section reads use)
    if (!r) return false;
    bool changed = false;
    for (std::size_t i = r->end; i-- > r->begin;) {
      auto e = ParseEntry(ini.lines[i]);
      if (e && IEquals(e->key, Trim(key))) {
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
    if (changed) ini.Index();
    return changed;
  }

  std::string line = std::string(key) + "=" + ValueText(value);
  if (!r) {
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.push_back(std::move(line));
  } else if (auto i = FindKey(ini, *r, key)) {
    ini.lines[*i] = std::move(line);  // in place: no header moves
    return true;
  } else {
    // After the section's last non-blank line.
    std::size_t at = r->end;
    while (at > r->begin && Trim(ini.lines[at - 1]).empty()) --at;
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }
  ini.Index();
  return true;
}

BOOL Write(const char* section, const char* key, const char* value, const char* file) {
  if (!section) return (!key && !value) ? TRUE : FALSE;  // a flush request: nothing cached
  auto path = FilePath(file);
  if (!path) {
    t_writeError = EINVAL;
    return FALSE;
  }
  std::lock_guard lk(g_iniMutex);
  if (!SafeToWrite(section, key, value)) {
    // A batch under way writes none of its writes then.
    t_writeError = EINVAL;
    if (auto it = g_pending.find(path->string()); it != g_pending.end()) {
      it->second.failed = true;
      it->second.error = EINVAL;
    }
    return FALSE;
  }

  Pending* batch = nullptr;
  std::shared_ptr<IniFile> ini = Working(*path, &batch);
  if (!ini) {
    if (batch) {
      batch->failed = true;
      batch->error = t_writeError;
    }
    return FALSE;
  }
  const bool changed = Apply(*ini, section, key, value);
  if (batch) {
    batch->dirty = batch->dirty || changed;
    return TRUE;
  }
  // A deletion that found nothing writes nothing; any other write does.
  if (!changed) return TRUE;
  return Save(*path, *ini) ? TRUE : FALSE;
}

// Wide texts are written as UTF-8, and a byte that is not UTF-8 (a folder
// named on an older system, held as U+DC80..U+DCFF) as that byte: a path
// saved here names the same folder when it is read back.
std::string ToFile(std::wstring_view w) { return WideToUtf8KeepingBytes(w); }
std::wstring FromFile(std::string_view s) { return Utf8ToWideKeepingBytes(s); }

// Wide arguments as UTF-8, keeping null pointers null; a file name as the
// host path it names.
struct U8 {
  std::optional<std::string> s;
  explicit U8(const wchar_t* w, bool path = false) {
    if (w) s = path ? PathFromWide(w).native() : ToFile(w);
  }
  const char* get() const { return s ? s->c_str() : nullptr; }
};

std::string FileU8(std::wstring_view file) { return PathFromWide(file).native(); }

}  // namespace

bool IniTextDamaged(std::string_view raw) {
  const std::string bytes(raw);
  std::string text;
  if (IsUtf16Le(bytes)) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == 0 && bytes[i + 1] == 0) return true;
    text = Utf16LeToUtf8(bytes, 2);
  } else {
    if (bytes.find('\0') != std::string::npos) return true;
    text = bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  }
  bool content = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t br = text.find_first_of("\r\n", pos);
    if (br == std::string::npos) br = text.size();
    const std::string_view line(text.data() + pos, br - pos);
    pos = br + 1;
    if (SectionName(line)) return false;
    const std::string_view t = Trim(line);
    if (!t.empty() && t.front() != ';' && t.front() != '#') content = true;
  }
  return content;
}

std::unordered_map<std::string, std::string> IniValuesOfKey(std::string_view bytes, std::string_view key) {
  IniFile ini;
  Parse(std::string(bytes), ini);
  std::unordered_map<std::string, std::string> out;
  for (const auto& [folded, range] : ini.sections) {
    const Range r{range.first, range.first + 1, range.second};
    if (const auto i = FindKey(ini, r, key))
      out.emplace(std::string(*SectionName(ini.lines[r.header])),
                  std::string(Unquote(ParseEntry(ini.lines[*i])->value)));
  }
  return out;
}

bool IniFileDamaged(std::wstring_view file) {
  std::string bytes;
  {
    std::lock_guard lk(g_iniMutex);
    if (ReadBytes(ResolvePath(file), bytes) != LoadResult::Ok) return false;
  }
  return IniTextDamaged(bytes);
}

int IniParseInt(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (corvane_base::IsBlank(t[i]) || t[i] == '\r' || t[i] == '\n')) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  unsigned base = 10;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  std::uint32_t v = 0;  // wraps like the system's 32-bit parse
  for (; i < t.size(); ++i) {
    const char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    v = v * base + d;
  }
  if (neg) v = 0u - v;
  return static_cast<int>(v);
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file) {
  ReadResult r = Read(section, key, def, file);
  if (!r.isList) {
    if (size > 0) r.value.resize(Utf8Cut(r.value, size - 1));
    return CopyOut<char>({r.value}, false, out, size);
  }
  return CopyOut<char>(r.list, true, out, size);
}

DWORD GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                              wchar_t* out, DWORD size, const wchar_t* file) {
  U8 s(section), k(key), d(def), f(file, true);
  ReadResult r = Read(s.get(), k.get(), d.get(), f.get());
  if (!r.isList) return CopyOut<wchar_t>({FromFile(r.value)}, false, out, size);
  std::vector<std::wstring> list;
  for (const auto& n : r.list) list.push_back(FromFile(n));
  return CopyOut<wchar_t>(list, true, out, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  if (!section || !key) return def;
  ReadResult r = Read(section, key, "", file);
  // An absent key, or one with an empty value, gives the default.
  if (r.value.empty()) return def;
  return IniParseInt(r.value);
}

int GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
  U8 s(section), k(key), f(file, true);
  return GetPrivateProfileInt(s.get(), k.get(), def, f.get());
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  return Write(section, key, value, file);
}

BOOL WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file) {
  U8 s(section), k(key), v(value), f(file, true);
  return Write(s.get(), k.get(), v.get(), f.get());
}

std::string IniReadString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file) {
  const std::string s(section), k(key), d(def), f(file);
  return Read(s.c_str(), k.c_str(), d.c_str(), f.c_str()).value;
}

std::wstring IniReadString(std::wstring_view section, std::wstring_view key,
                           std::wstring_view def, std::wstring_view file) {
  return FromFile(
      IniReadString(ToFile(section), ToFile(key), ToFile(def), FileU8(file)));
}

int IniReadInt(std::string_view section, std::string_view key, int def, std::string_view file) {
  const std::string s(section), k(key), f(file);
  return GetPrivateProfileInt(s.c_str(), k.c_str(), def, f.c_str());
}

int IniReadInt(std::wstring_view section, std::wstring_view key, int def, std::wstring_view file) {
  return IniReadInt(ToFile(section), ToFile(key), def, FileU8(file));
}

bool IniWriteString(std::string_view section, std::string_view key, std::string_view value,
                    std::string_view file) {
  const std::string s(section), k(key), v(value), f(file);
  return Write(s.c_str(), k.c_str(), v.c_str(), f.c_str()) != FALSE;
}

bool IniWriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                    std::wstring_view file) {
  return IniWriteString(ToFile(section), ToFile(key), ToFile(value), FileU8(file));
}

bool IniWriteInt(std::string_view section, std::string_view key, int value, std::string_view file) {
  return IniWriteString(section, key, std::to_string(value), file);
}

bool IniWriteInt(std::wstring_view section, std::wstring_view key, int value,
                 std::wstring_view file) {
  return IniWriteInt(ToFile(section), ToFile(key), value, FileU8(file));
}

bool IniDeleteKey(std::string_view section, std::string_view key, std::string_view file) {
  const std::string s(section), k(key), f(file);
  return Write(s.c_str(), k.c_str(), nullptr, f.c_str()) != FALSE;
}

bool IniDeleteSection(std::string_view section, std::string_view file) {
  const std::string s(section), f(file);
  return Write(s.c_str(), nullptr, nullptr, f.c_str()) != FALSE;
}

IniBatch::IniBatch(std::string_view file) {
  const std::string f(file);
  auto path = FilePath(f.c_str());
  if (!path) return;
  key_ = path->string();
  std::lock_guard lk(g_iniMutex);
  Pending& p = g_pending[key_];
  if (p.depth++ > 0) return;
  std::shared_ptr<const IniFile> loaded;
  if (LoadCached(*path, loaded, &p.error) == LoadResult::Unreadable) p.unreadable = true;
  else p.ini = std::make_shared<IniFile>(*loaded);
}

IniBatch::IniBatch(std::wstring_view file) : IniBatch(std::string_view(FileU8(file))) {}

IniBatch::~IniBatch() {
  if (key_.empty()) return;
  Commit();
  std::lock_guard lk(g_iniMutex);
  auto it = g_pending.find(key_);
  if (it != g_pending.end() && --it->second.depth <= 0) g_pending.erase(it);
}

bool IniBatch::Commit() {
  if (key_.empty()) return false;
  std::lock_guard lk(g_iniMutex);
  auto it = g_pending.find(key_);
  if (it == g_pending.end()) return false;
  Pending& p = it->second;
  // An inner batch leaves the writing to the outermost one.
  bool ok = !p.failed && !p.unreadable;
  if (!ok) t_writeError = p.error != 0 ? p.error : EINVAL;
  if (p.depth > 1) return ok;
  if (p.failed) {
    // All of the batch or none of it: a refused write drops the others,
    // so no file is left with half a table.
    std::shared_ptr<const IniFile> loaded;
    if (LoadCached(fs::path(key_), loaded, &p.error) == LoadResult::Unreadable) p.unreadable = true;
    else p.ini = std::make_shared<IniFile>(*loaded);
    p.dirty = false;
    p.failed = false;
    return false;
  }
  if (p.dirty && p.ini) {
    if (Save(fs::path(key_), *p.ini)) p.dirty = false;
    else ok = false;
  }
  p.failed = false;
  return ok;
}

int IniWriteError() { return t_writeError; }
