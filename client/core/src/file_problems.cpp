#include "core/file_problems.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>

#include "core/lang_text.h"
#include "core/log.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"

namespace {

struct Damaged {
  std::string key;
  std::wstring file, keptAs;
};
struct Problems {
  std::vector<Damaged> pending;
  bool folderChecked = false;  // at the first telling
  bool folderTold = false;
  std::set<std::wstring> notSaved;  // told, and not written since
};
std::mutex g_lock;
Problems g_problems;

std::wstring Shown(const std::filesystem::path& p) { return WideFromPath(p); }

// The system's reason a file cannot be made in the folder; empty when one can.
std::wstring WriteProblemIn(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return {};  // made when first needed
  std::string probe = (folder / ".write-test-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return Utf8ToWide(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

}  // namespace

std::filesystem::path KeepDamagedFile(const std::filesystem::path& file, const char* textKey) {
  std::filesystem::path kept = file;
  kept += ".bad";
  std::error_code ec;
  std::filesystem::rename(file, kept, ec);
  if (ec) kept.clear();
  std::lock_guard lk(g_lock);
  // Worded when told: the language is not known yet while the settings load.
  g_problems.pending.push_back({textKey, Shown(file), kept.empty() ? Shown(file) : Shown(kept)});
  return kept;
}

std::wstring ProgramFolderWriteProblem() {
  const std::filesystem::path root = ProgramFolder();
  for (const std::filesystem::path& folder : {root, root / "Setup", root / "UserData"}) {
    const std::wstring why = WriteProblemIn(folder);
    if (!why.empty()) return Shown(folder) + L": " + why;
  }
  return {};
}

bool TellIfNotSaved(QWidget* parent, const std::filesystem::path& file, bool written, int error) {
  const std::wstring name = Shown(file);
  {
    std::lock_guard lk(g_lock);
    if (written) {
      g_problems.notSaved.erase(name);
      return true;
    }
    if (!g_problems.notSaved.insert(name).second) return false;
  }
  const std::string why = std::strerror(error != 0 ? error : EIO);
  WriteLogLine(("Could not write " + file.string() + ": " + why + "\n").c_str());
  {
    // The folder's fault, told already with its reason, covers its files.
    std::lock_guard lk(g_lock);
    const std::string root = ProgramFolder().string();
    const bool inside = file.string().compare(0, root.size(), root) == 0;
    if (inside && g_problems.folderTold && !ProgramFolderWriteProblem().empty()) return false;
  }
  ShowMessage(parent ? parent : QApplication::activeWindow(), LangTextWith("TZ_S_FILE_NOT_SAVED", {name, Utf8ToWide(why)}),
              L"Message", MB_OK | MB_ICONWARNING, "TZ_S_FILE_NOT_SAVED");
  return false;
}

void TellFileProblems(QWidget* parent) {
  std::vector<Damaged> now;
  bool checkFolder = false;
  {
    std::lock_guard lk(g_lock);
    now.swap(g_problems.pending);
    checkFolder = !g_problems.folderChecked;
    g_problems.folderChecked = true;
  }
  if (!parent) parent = QApplication::activeWindow();
  for (const Damaged& d : now)
    ShowMessage(parent, LangTextWith(d.key.c_str(), {d.file, d.keptAs}), L"Message", MB_OK | MB_ICONWARNING, d.key);
  if (checkFolder) TellFolderProblem(parent);
}

bool TellFolderProblem(QWidget* parent) {
  const std::wstring problem = ProgramFolderWriteProblem();
  if (problem.empty()) return false;
  {
    std::lock_guard lk(g_lock);
    if (g_problems.folderTold) return true;
    g_problems.folderTold = true;
  }
  ShowMessage(parent, LangTextWith("TZ_S_FOLDER_NOT_WRITABLE", {problem}), L"Message", MB_OK | MB_ICONWARNING,
              "TZ_S_FOLDER_NOT_WRITABLE");
  return true;
}

std::wstring WriteErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return LangText("TZ_S_REASON_DISK_FULL");
  return Utf8ToWide(std::strerror(error));
}

bool IsCutShortMp4(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  // The top-level boxes, each a 32-bit size (1: a 64-bit one follows, 0:
  // up to the end of the file) and a four-letter type.
  std::uint64_t at = 0;
  for (bool first = true;; first = false) {
    if (at == size) return true;  // ended without an index
    unsigned char head[16];
    if (size - at < 8 || !in.seekg(static_cast<std::streamoff>(at)) || !in.read(reinterpret_cast<char*>(head), 8))
      return !first;
    const std::string type(reinterpret_cast<char*>(head) + 4, 4);
    if (first && type != "ftyp") return false;  // not begun as an MP4
    if (type == "moov") return false;
    std::uint64_t box = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    std::uint64_t headLen = 8;
    if (box == 1) {
      if (size - at < 16 || !in.read(reinterpret_cast<char*>(head) + 8, 8)) return true;
      box = 0;
      for (int i = 8; i < 16; ++i) box = (box << 8) | head[i];
      headLen = 16;
    }
    if (box == 0) return true;  // the data runs to the end, no index behind it
    if (box < headLen || box > size - at) return true;
    at += box;
  }
}

std::wstring FolderWriteProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return WriteErrorText(ec.value());
  std::string probe = (folder / ".write-test-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return WriteErrorText(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

void ResetFileProblems() {
  std::lock_guard lk(g_lock);
  g_problems = Problems{};
}
