#include "core/file_problems.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>

#include "core/app.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "platform/base/file_replace.h"
#include "platform/base/ini.h"
#include "platform/base/notice_log.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"

namespace fs = std::filesystem;

namespace {

// Worded when told: the language is not known yet while the settings load.
struct Note {
  std::string key;
  std::vector<std::wstring> values;
};
struct Problems {
  std::vector<Note> pending;
  bool firstTold = false;  // the last run's log and the folder looked at
  bool folderTold = false;
  int scopes = 0;
  std::set<std::wstring> notSaved;  // told, and not written since
  std::set<fs::path> closed;         // folders told as not to be entered
  std::set<fs::path> foreignLinks;   // other users' links told
};
std::mutex g_lock;
Problems g_problems;

std::wstring Shown(const fs::path& p) { return WideFromPath(p); }

std::wstring Worded(const Note& n) {
  return WithValues(LangText(n.key.c_str()), n.values);
}

constexpr std::string_view kQuitLog = "unsaved.log";
constexpr std::string_view kNotSaved = "TZ_S_FILE_NOT_SAVED";

bool Quitting() { return theApp.m_bQuitRequested || !QApplication::instance(); }

// Another user's link on `file`'s way: noted once a run, naming its owner
// and where it leads. True when there is one.
bool NoteForeignLink(const fs::path& file) {
  const auto link = ForeignLinkOn(file);
  if (!link) return false;
  {
    std::lock_guard lk(g_lock);
    if (!g_problems.foreignLinks.insert(link->link.lexically_normal()).second) return true;
  }
  NoteFileProblem("TZ_S_FOREIGN_LINK",
                  {Shown(link->link), Utf8ToWideKeepingBytes(UserName(link->owner)), Shown(link->target)});
  return true;
}

}  // namespace

fs::path QuitNoticeLog() { return NoticeLogs(kQuitLog).front(); }

void NoteFileProblem(const char* textKey, std::initializer_list<std::wstring> values) {
  std::lock_guard lk(g_lock);
  g_problems.pending.push_back({textKey, values});
}

fs::path KeepDamagedFile(const fs::path& file, const char* textKey) {
  const fs::path kept = KeepAside(file);
  NoteFileProblem(textKey, {Shown(file), kept.empty() ? Shown(file) : Shown(kept)});
  return kept;
}

KeptFile ReadKept(const fs::path& file, const KeptFileCheck& whole, const char* textKey) {
  // A file that stays unreadable (read again later in the run) is told once.
  const bool noted = UnreadKeptFile(file) != 0;
  KeptFile r = ReadKeptFile(file, whole);
  if (r.state == KeptFileState::Unreadable && noted) return r;
  if (r.state == KeptFileState::KeptAside)
    NoteFileProblem(textKey, {Shown(file), r.keptAs.empty() ? Shown(file) : Shown(r.keptAs)});
  else if (r.state == KeptFileState::Unreadable && !r.closedFolder.empty()) {
    // One notice for the folder, not one for each file in it.
    bool first = false;
    {
      std::lock_guard lk(g_lock);
      first = g_problems.closed.insert(r.closedFolder.lexically_normal()).second;
    }
    if (first) NoteFileProblem("TZ_S_FOLDER_NOT_READ", {Shown(file), Shown(r.closedFolder), WriteErrorText(r.error)});
  }
  else if (r.state == KeptFileState::Unreadable && !(r.error == EPERM && NoteForeignLink(file)))
    NoteFileProblem("TZ_S_FILE_NOT_READ", {Shown(file), WriteErrorText(r.error)});
  return r;
}

KeptFile ReadKeptIni(const fs::path& file, const char* textKey) {
  return ReadKept(file, [](std::string_view bytes) { return !IniTextDamaged(bytes); }, textKey);
}

namespace {

// The first of the program's folders that cannot take a file, and why.
int ProgramFolderRefusal(fs::path* which) {
  const fs::path root = ProgramFolder();
  std::error_code ec;
  for (const fs::path& folder : {root, root / "Setup", root / "UserData"}) {
    if (!fs::is_directory(folder, ec)) continue;  // made when first needed
    if (const int why = FolderRefusal(folder)) {
      *which = folder;
      return why;
    }
  }
  return 0;
}

}  // namespace

std::wstring ProgramFolderWriteProblem() {
  fs::path folder;
  const int why = ProgramFolderRefusal(&folder);
  return why == 0 ? std::wstring() : Shown(folder) + L": " + WriteErrorText(why);
}

namespace {

// Tells what is noted, in one message; nothing while a user action's scope
// is open (its end tells).
void TellPending(QWidget* parent) {
  std::vector<Note> now;
  {
    std::lock_guard lk(g_lock);
    if (g_problems.scopes > 0) return;
    now.swap(g_problems.pending);
  }
  if (now.empty()) return;
  // Several files of one action: each named with its cause, in one message;
  // the files not saved one line each, with what that means said once.
  std::wstring text, notSaved;
  int unsaved = 0;
  for (const Note& n : now) {
    if (n.key == kNotSaved) {
      notSaved += Worded(n) + L"\r\n";
      ++unsaved;
      continue;
    }
    if (!text.empty()) text += L"\r\n\r\n";
    text += Worded(n);
  }
  if (unsaved > 0) {
    if (!text.empty()) text += L"\r\n\r\n";
    text += notSaved + LangText(unsaved == 1 ? "TZ_S_NOT_SAVED_KEPT" : "TZ_S_NOT_SAVED_KEPT_ALL");
  }
  if (Quitting()) {
    KeepNoticeForNextStart(kQuitLog, WideToUtf8KeepingBytes(text));
    return;
  }
  if (!parent) parent = QApplication::activeWindow();
  ShowMessage(parent, text, L"Message", MB_OK | MB_ICONWARNING, now.front().key);
}

// Whether `file` lies in a folder told as not to be entered.
bool InClosedFolder(const fs::path& file) {
  const fs::path whole = file.lexically_normal();
  std::lock_guard lk(g_lock);
  for (const fs::path& folder : g_problems.closed) {
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), whole.begin(), whole.end());
    if (end == folder.end() && at != whole.end()) return true;
  }
  return false;
}

}  // namespace

bool TellIfNotSaved(QWidget* parent, const fs::path& file, bool written, int error) {
  const std::wstring name = Shown(file);
  {
    std::lock_guard lk(g_lock);
    if (written) {
      g_problems.notSaved.erase(name);
      return true;
    }
    if (!g_problems.notSaved.insert(name).second) return false;
  }
  if (error == 0) error = EIO;
  WriteLogLine(("Could not write " + file.string() + ": " + std::strerror(error) + "\n").c_str());
  // Another user's link: told once, with whose it is and where it leads.
  if (error == EPERM && NoteForeignLink(file)) {
    TellPending(parent);
    return false;
  }
  // Refused because its read failed: that read told it, with its cause and
  // that nothing is saved over it in this run; so was a folder on its way
  // that cannot be entered.
  if (UnreadKeptFile(file) == error || (error == EACCES && InClosedFolder(file))) return false;
  {
    // The folder's fault, told already with its reason, covers its files.
    std::lock_guard lk(g_lock);
    const std::string root = ProgramFolder().string();
    const bool inside = file.string().compare(0, root.size(), root) == 0;
    if (inside && g_problems.folderTold && !ProgramFolderWriteProblem().empty()) return false;
  }
  NoteFileProblem(kNotSaved.data(), {name, WriteErrorText(error)});
  TellPending(parent);
  return false;
}

void TellNotedFileProblems(QWidget* parent) { TellPending(parent); }

void TellFileProblems(QWidget* parent) {
  bool first = false;
  {
    std::lock_guard lk(g_lock);
    first = !g_problems.firstTold && !Quitting();
    g_problems.firstTold = g_problems.firstTold || first;
  }
  std::vector<fs::path> shownLogs;
  if (first) {
    // What the last run could not save as a signal ended it comes first.
    const std::string last = NoticesOfLastRun(kQuitLog, &shownLogs);
    if (!last.empty()) {
      std::lock_guard lk(g_lock);
      g_problems.pending.insert(g_problems.pending.begin(), Note{"TZ_S_LAST_RUN_NOT_SAVED", {Utf8ToWideKeepingBytes(last)}});
    }
    const std::wstring problem = ProgramFolderWriteProblem();
    std::lock_guard lk(g_lock);
    if (!problem.empty() && !g_problems.folderTold) {
      g_problems.folderTold = true;
      // The cause before what it leads to (a lock held elsewhere, files not saved).
      g_problems.pending.insert(g_problems.pending.begin() + (last.empty() ? 0 : 1),
                                Note{"TZ_S_FOLDER_NOT_WRITABLE", {problem}});
    }
  }
  TellPending(parent);
  ForgetNotices(shownLogs);  // once shown
}

bool TellFolderProblem(QWidget* parent) {
  fs::path folder;
  const int why = ProgramFolderRefusal(&folder);
  // A full disk is its caller's to tell, as such.
  if (why == 0 || why == ENOSPC || why == EDQUOT) return false;
  const std::wstring problem = Shown(folder) + L": " + WriteErrorText(why);
  {
    std::lock_guard lk(g_lock);
    if (g_problems.folderTold) return true;
    g_problems.folderTold = true;
  }
  NoteFileProblem("TZ_S_FOLDER_NOT_WRITABLE", {problem});
  TellPending(parent);
  return true;
}

FileNoticeScope::FileNoticeScope(QWidget* parent) : parent_(parent) {
  std::lock_guard lk(g_lock);
  ++g_problems.scopes;
}

FileNoticeScope::~FileNoticeScope() {
  {
    std::lock_guard lk(g_lock);
    --g_problems.scopes;
  }
  TellPending(parent_);
}

std::wstring WriteErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return LangText("TZ_S_REASON_DISK_FULL");
  return Utf8ToWide(std::strerror(error));
}

std::wstring FolderWriteProblem(const fs::path& folder) {
  const int why = FolderRefusal(folder);
  return why == 0 ? std::wstring() : WriteErrorText(why);
}

void ResetFileProblems() {
  std::lock_guard lk(g_lock);
  g_problems = Problems{};
}
