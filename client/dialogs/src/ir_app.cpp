#include "dialogs/ir_app.h"

#include <cerrno>

#include "core/app.h"
#include "core/box_text_told.h"
#include "core/event_bridge.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/user_data.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace {

bool EndsWith(const std::wstring& s, const wchar_t* tail) {
  const std::wstring t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::optional<IRProfileSlot> CurrentProfileSlot() {
  return ProfileSlotFor(theApp.m_config.m_nBoxKind, theApp.m_config.m_nSelectedSource);
}

TZ_UI_RemoterMapping& MappingOf(const IRProfileSlot& slot) {
  return slot.mapping == 1 ? theApp.m_config.m_remoterB : theApp.m_config.m_remoterA;
}

TZ_UI_RemoterMapping* CurrentMapping() {
  const auto slot = CurrentProfileSlot();
  return slot ? &MappingOf(*slot) : nullptr;
}

std::wstring ReadProfileKey(const wchar_t* key) {
  const std::wstring ini = GetHistoryIniPath(theApp.m_strLoginID);
  if (ini.empty()) return {};
  wchar_t buf[128] = {};
  GetPrivateProfileString(L"Profile Setting", key, L"", buf, 128, ini.c_str());
  return buf;
}

void WriteProfileKey(const wchar_t* key, const std::wstring& name) {
  const std::wstring ini = GetHistoryIniPath(theApp.m_strLoginID);
  if (!ini.empty()) WritePrivateProfileString(L"Profile Setting", key, name.c_str(), ini.c_str());
}

std::wstring StoredProfileName() {
  const auto slot = CurrentProfileSlot();
  return slot ? ReadProfileKey(slot->historyKey) : std::wstring();
}

int OpenBoxProfiles() {
  const int opened = g_irProfileSet.Open(theApp.m_strLoginID, GetUserDataFolder(theApp.m_strLoginID),
                                         theApp.m_config.m_nBoxKind);
  // A damaged file was kept aside: the user hears of it now.
  TellNotedFileProblems(nullptr);
  return opened;
}

// The one place that reads how the bridge delivers the table.
std::vector<std::uint8_t> IRTableOfMessage() {
  const auto body = MessageRecord<TZ_UI_MSG_RM_IR_TABLE>();
  return body ? body->bytes : std::vector<std::uint8_t>();
}

bool ReceiveIRTable(const std::vector<std::uint8_t>& table, IRTableReceiver who) {
  // Parsed whole first: a damaged table changes nothing.
  auto profiles = ParseIRTable(table.data(), table.size());
  if (!profiles) return false;
  TZ_UI_Config& cfg = theApp.m_config;
  const int kind = cfg.m_nBoxKind;
  // The set belongs to the box that sent the table, not to one logged in to
  // before it.
  const std::wstring folder = GetUserDataFolder(theApp.m_strLoginID);
  if (folder.empty() || g_strIRProfilePath != folder + theApp.m_strLoginID + L".rpl") OpenBoxProfiles();
  std::wstring avName, camName, lastName;
  for (TZ_UI_IREntry& work : *profiles) {
    // A name the box gave is found by its bytes: two that show alike stay two.
    const std::wstring name = g_irProfileSet.NameForBoxProfile(work);
    work.m_strName = name;
    if (!g_irProfileSet.HasProfile(name) && OpenBoxProfiles() == 1) g_irProfileSet.NewProfile(name, kind);
    lastName = name;
    if (kind == 2 && EndsWith(name, L"AV")) {
      WriteProfileKey(L"Profile", name);
      avName = name;
    } else if (kind == 2 && EndsWith(name, L"AM")) {
      WriteProfileKey(L"ProfileCAM", name);
      camName = name;
    }
    g_irProfileSet.GetProfile(name) = work;
  }
  // What the box learned stays in memory; the user hears why the file did not take it.
  if (!g_strIRProfilePath.empty()) {
    const bool saved = g_irProfileSet.Save(g_strIRProfilePath) == 1;
    TellIfNotSaved(nullptr, ResolvePath(g_strIRProfilePath), saved, errno);
  }
  if (who == IRTableReceiver::LearnPage && !g_irProfileSet.m_profiles.empty()) {
    g_irProfileSet.ListNames();
    if (TZ_UI_RemoterMapping* m = CurrentMapping()) m->Clear();
  }
  if (kind == 2) {
    cfg.m_remoterA.LoadProfile(avName);
    cfg.m_remoterB.LoadProfile(camName);
  } else {
    WriteProfileKey(L"Profile", lastName);
    cfg.m_remoterA.LoadProfile(lastName);
  }
  return true;
}

bool SaveIRTableToFile(const std::vector<std::uint8_t>& table, const std::wstring& path) {
  auto profiles = ParseIRTable(table.data(), table.size());
  if (!profiles) return false;
  IRProfileSet set;
  for (TZ_UI_IREntry& work : *profiles) {
    // Kind 2 keeps every profile of the table; the file keeps the box's
    // bytes of each name, and two names that show alike stay two.
    work.m_strName = set.NameForBoxProfile(work);
    set.NewProfile(work.m_strName, 2);
    set.GetProfile(work.m_strName) = work;
  }
  const bool saved = set.Save(path) == 1;
  TellIfNotSaved(nullptr, ResolvePath(path), saved, errno);
  return saved;
}

const char* UploadRefusalKey(IRUploadRefusal why) {
  switch (why) {
    case IRUploadRefusal::TooLarge: return "TZ_S_EXTRA_IR_TABLE_TOO_LARGE";
    case IRUploadRefusal::TooMany: return "TZ_S_EXTRA_IR_TOO_MANY_PROFILES";
    case IRUploadRefusal::BadName:  // told with the name (TellBoxNameRefused)
    case IRUploadRefusal::None: break;
  }
  return nullptr;
}

bool NameProfile(rm_cmd& cmd, const std::wstring& name, QWidget* parent) {
  auto it = g_irProfileSet.m_profiles.find(name);
  const BoxTextFit fit = it == g_irProfileSet.m_profiles.end() ? FitBoxText(name, kIRNameMaxBytes)
                                                               : FitIRProfileName(name, it->second);
  if (!fit.Fits()) {
    // A key pressed to no effect would look like a box that does not hear.
    TellBoxNameRefused(parent, name, fit);
    return false;
  }
  cmd.remote_name = name;
  cmd.remote_name_bytes = fit.bytes;
  return true;
}

void IRMessage(QWidget* parent, const char* key, UINT type) {
  ShowMessage(parent, LangText(key), L"Message", type, key);
}
