/*
 * Finds the program folder and turns paths written with either slash and in any ASCII case into
 * paths on disk. The folder is an override set at run time, else CORVANE_PROGRAM_DIR, else the
 * folder of the executable, and relative paths and the runtime file name are built on it. An
 * override has to be set before paths are resolved, since results already handed out keep the old
 * folder.
 */
#include "platform/base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "fold.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::optional<fs::path> g_override;

fs::path ExecutableFolder() {
  // Worked out once, so a later change of the working directory does not move the fallback.
  static const fs::path folder = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path(ec);
    return exe.parent_path();
  }();
  return folder;
}

// The entry of dir whose name equals name ignoring ASCII case: the exact
// spelling when it exists, else the first match in name order.
std::optional<std::string> MatchEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // The status of the link itself is asked for, so a link whose target is gone still counts as an
  // exact match.
  if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Directory order is unspecified; keeping the smallest spelling makes the choice stable. Of
    // "Readme" and "README", the second wins.
    if (corvane_base::IEquals(entry, name) && (!best || entry < *best)) best = std::move(entry);
  }
  return best;
}

}  // namespace

fs::path PathFromWide(std::wstring_view text) { return fs::path(WideToUtf8KeepingBytes(text)); }

std::wstring WideFromPath(const fs::path& path) { return Utf8ToWideKeepingBytes(path.native()); }

fs::path ProgramFolder() {
  {
    std::lock_guard lk(g_mutex);
    if (g_override) return *g_override;
  }
  const char* env = std::getenv("CORVANE_PROGRAM_DIR");
  if (env && *env) return fs::path(env);
  return ExecutableFolder();
}

void SetProgramFolder(const fs::path& folder) {
  std::lock_guard lk(g_mutex);
  if (folder.empty())
    g_override.reset();
  else
    g_override = folder;
}

fs::path RuntimeFileOfProgramFolder(std::string_view name) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return {};
  const fs::path own(name);
  // The hash of the program folder keeps two installations apart: "a.txt" becomes "corvane-a-",
  // the hash, then ".txt".
  return fs::path(run) / ("corvane-" + own.stem().string() + "-" +
                          std::to_string(std::hash<std::string>{}(ProgramFolder().string())) +
                          own.extension().string());
}

fs::path ResolvePath(std::string_view p) {
  std::string s(p);
  for (char& c : s)
    if (c == '\\') c = '/';
  fs::path cur = (!s.empty() && s.front() == '/') ? fs::path("/") : ProgramFolder();
  std::size_t pos = 0;
  while (pos <= s.size()) {
    std::size_t next = s.find('/', pos);
    if (next == std::string::npos) next = s.size();
    const std::string comp = s.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // The root has no relative part, so ".." stops there: "/a/../../b" gives "/b".
      if (cur.has_relative_path()) cur = cur.parent_path();
      continue;
    }
    // A component missing on disk keeps its given case.
    if (auto m = MatchEntry(cur, comp))
      cur /= *m;
    else
      cur /= comp;
  }
  return cur;
}

fs::path ResolvePath(std::wstring_view p) { return ResolvePath(PathFromWide(p).native()); }

std::wstring HostFolder(std::wstring_view programFolder) {
  if (programFolder.empty()) return {};
  std::wstring host = WideFromPath(ResolvePath(programFolder));
  // The root already ends in a slash and does not get a second one.
  if (host.empty() || host.back() != L'/') host += L'/';
  return host;
}

bool SetCurrentDirectoryToProgramFolder() {
  std::error_code ec;
  fs::current_path(ProgramFolder(), ec);
  return !ec;
}
