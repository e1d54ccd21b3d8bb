#include "core/user_data.h"

#include <cwctype>
#include <filesystem>

#include "core/file_problems.h"
#include "platform/base/file_replace.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

std::wstring g_strUserDataDir = L"./UserData/";

namespace {

std::filesystem::path Host(const std::wstring& windowsPath) { return ResolvePath(windowsPath); }

}  // namespace

void InitUserDataDir() {
  std::wstring folder = WideFromPath(ProgramFolder());
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  // In the host's form, like every path the program writes into its files
  // (the channel table's in history.ini among them).
  g_strUserDataDir = folder + L"UserData/";
}

void PrepareProgramFolder() {
  // The program folder as built holds the program, its plug-ins, skins and
  // texts; the folders its settings and per-box files go in, and the default
  // snapshot and record folders, come at the first start.
  std::error_code ec;
  for (const char* sub : {"Setup", "UserData", "snap", "record"})
    std::filesystem::create_directories(ProgramFolder() / sub, ec);
  InitUserDataDir();
}

bool IsBoxIdForm(const std::wstring& id) {
  if (id.empty() || id.size() > 32) return false;
  for (wchar_t c : id) {
    bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!alnum) return false;
  }
  return true;
}

std::wstring GetUserDataFolder(const std::wstring& id, const std::wstring& userDataDir) {
  if (!IsBoxIdForm(id)) return {};
  std::wstring folder = userDataDir + id + L"/";
  std::error_code ec;
  if (!std::filesystem::is_directory(Host(folder), ec)) return {};
  return folder;
}

std::wstring GetUserDataFolder(const std::wstring& id) {
  return GetUserDataFolder(id, g_strUserDataDir);
}

std::wstring GetHistoryIniPath(const std::wstring& id, const std::wstring& userDataDir) {
  if (!IsBoxIdForm(id)) return {};
  return userDataDir + id + L"/history.ini";
}

std::wstring GetHistoryIniPath(const std::wstring& id) {
  return GetHistoryIniPath(id, g_strUserDataDir);
}

int CreateUserDataFolder(const std::wstring& id) {
  if (!IsBoxIdForm(id)) return 0;
  std::filesystem::path folder = Host(g_strUserDataDir + id);
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return 1;
  // The UserData folder itself must exist already.
  if (!std::filesystem::create_directory(folder, ec) || ec) return 0;
  bool ok = true;
  for (const char* name : {"default.tlb", "history.ini"}) {
    // Made empty where missing; never truncated.
    if (!std::filesystem::exists(folder / name, ec)) ok = WriteWholeFile(folder / name, {}) == 0 && ok;
  }
  return ok ? 1 : 0;
}

bool KeepDamagedHistory(const std::wstring& historyIni) {
  if (historyIni.empty()) return false;
  // A folder in its place takes every write of the box's history as well.
  const KeptFileState state = ReadKeptIni(Host(historyIni), "TZ_S_HISTORY_DAMAGED").state;
  return state == KeptFileState::KeptAside || state == KeptFileState::Unreadable;
}
