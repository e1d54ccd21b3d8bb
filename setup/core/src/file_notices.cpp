#include "setup/file_notices.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/base/ini.h"
#include "platform/base/notice_log.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"
#include "setup/texts.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kQuitLog = "dozari-unsaved.log";
constexpr const wchar_t* kNotSaved = L"IDS_FILE_NOT_SAVED";

// Worded when told, in the language of that moment: the start notes
// before its texts are loaded.
struct Note {
  std::wstring key;
  std::vector<std::wstring> values;
  int error = 0;  // when set, its words are the last value
};
struct Problems {
  std::vector<Note> pending;
  std::set<std::wstring> notSaved;  // told, and not saved since
  std::set<fs::path> foreignLinks;   // other users' links told
  bool firstTold = false;           // the last run's notices looked at
  bool bySignal = false;
};
Problems g_problems;

std::wstring Shown(const fs::path& p) { return WideFromPath(p); }

std::wstring Worded(const Note& n) {
  std::vector<std::wstring> values = n.values;
  if (n.error != 0) values.push_back(WriteErrorText(n.error));
  return WithValues(GetText(n.key), values);
}

// Another user's link on `file`'s way: noted once a run, naming its owner
// and where it leads. True when there is one.
bool NoteForeignLink(const fs::path& file) {
  const auto link = ForeignLinkOn(file);
  if (!link) return false;
  if (g_problems.foreignLinks.insert(link->link.lexically_normal()).second)
    g_problems.pending.push_back(
        {L"IDS_FOREIGN_LINK", {Shown(link->link), Utf8ToWideKeepingBytes(UserName(link->owner)), Shown(link->target)}});
  return true;
}

}  // namespace

void NoteFileProblem(const wchar_t* textKey, std::vector<std::wstring> values) {
  g_problems.pending.push_back({textKey, std::move(values)});
}

KeptFile ReadWizardIni(const WizardFile& file) {
  const fs::path path = ResolvePath(file.name);
  KeptFile r = ReadKeptFile(path, [](std::string_view bytes) { return !IniTextDamaged(bytes); });
  if (r.state == KeptFileState::KeptAside)
    NoteFileProblem(file.damagedKey, {Shown(path), Shown(r.keptAs.empty() ? path : r.keptAs)});
  else if (r.state == KeptFileState::Unreadable && !(r.error == EPERM && NoteForeignLink(path)))
    g_problems.pending.push_back({L"IDS_FILE_NOT_READ", {Shown(path)}, r.error});
  return r;
}

int WriteWizardIni(const WizardFile& file, const wchar_t* section,
                   std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
  // Written into, a damaged file would lose what it holds.
  if (IniFileDamaged(file.name)) ReadWizardIni(file);
  IniBatch batch{std::wstring_view(file.name)};
  for (const auto& [key, value] : values) WritePrivateProfileString(section, key, value.c_str(), file.name);
  return batch.Commit() ? 0 : (IniWriteError() != 0 ? IniWriteError() : EIO);
}

void NoteIfNotSaved(const WizardFile& file, int error, const wchar_t* textKey, bool always) {
  const std::wstring name = Shown(ResolvePath(file.name));
  if (error == 0) {
    g_problems.notSaved.erase(name);
    return;
  }
  if (!g_problems.notSaved.insert(name).second && !always) return;
  // Another user's link: told once, with whose it is and where it leads.
  if (error == EPERM && NoteForeignLink(ResolvePath(file.name)) && !always) return;
  // Refused because its read failed, which was told with its cause.
  if (!always && UnreadKeptFile(ResolvePath(file.name)) == error) return;
  g_problems.pending.push_back({textKey, {name}, error});
}

void TellFileProblems(QWidget* parent) {
  std::vector<fs::path> shownLogs;
  if (!g_problems.firstTold && !g_problems.bySignal) {
    g_problems.firstTold = true;
    const std::string last = NoticesOfLastRun(kQuitLog, &shownLogs);
    if (!last.empty())
      g_problems.pending.insert(g_problems.pending.begin(), Note{L"IDS_LAST_RUN_NOT_SAVED", {Utf8ToWideKeepingBytes(last)}});
  }
  std::vector<Note> now;
  now.swap(g_problems.pending);
  if (!now.empty()) {
    // The files not saved one line each, with what that means said once.
    std::wstring text, notSaved;
    for (const Note& n : now) {
      if (n.key == kNotSaved) {
        notSaved += Worded(n) + L"\r\n";
        continue;
      }
      if (!text.empty()) text += L"\r\n\r\n";
      text += Worded(n);
    }
    if (!notSaved.empty()) text += (text.empty() ? L"" : L"\r\n\r\n") + notSaved + GetText(L"IDS_NOT_SAVED_KEPT");
    if (g_problems.bySignal) KeepNoticeForNextStart(kQuitLog, WideToUtf8KeepingBytes(text));
    else ShowMessage(parent, text, L"Dozari", MB_OK | MB_ICONWARNING, WideToUtf8(now.front().key));
  }
  ForgetNotices(shownLogs);  // once shown
}

void QuitBySignal() { g_problems.bySignal = true; }

std::wstring WriteErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return GetText(L"IDS_REASON_DISK_FULL");
  return Utf8ToWide(std::strerror(error));
}

void ResetFileProblems() { g_problems = Problems{}; }
