/*
 * Carries notices from one run to the next in text files. A notice is appended to the first
 * candidate file that takes the write, and the next run joins the text of the files it can read.
 * Reading deletes nothing: the paths it collects are handed to ForgetNotices as a separate step,
 * so a notice stays on disk until then.
 */
#include "platform/base/notice_log.h"

#include <system_error>

#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

std::vector<fs::path> NoticeLogs(std::string_view name) {
  std::vector<fs::path> logs{ProgramFolder() / "Setup" / fs::path(name)};
  // This second candidate exists only when XDG_RUNTIME_DIR is set.
  if (fs::path run = RuntimeFileOfProgramFolder(name); !run.empty()) logs.push_back(std::move(run));
  return logs;
}

void KeepNoticeForNextStart(std::string_view name, std::string_view text) {
  const std::string line = std::string(text) + "\n\n";
  for (const fs::path& log : NoticeLogs(name)) {
    const KeptFile old = ReadKeptFile(log, {});
    // A result of 0 means written, so the later candidates are tried only after a failure.
    if (WriteWholeFile(log, old.bytes + line, 0600) == 0) return;
  }
}

std::string NoticesOfLastRun(std::string_view name, std::vector<fs::path>* read) {
  std::string all;
  for (const fs::path& log : NoticeLogs(name)) {
    const KeptFile last = ReadKeptFile(log, [](std::string_view b) { return b.find('\0') == b.npos; });
    if (last.state != KeptFileState::Read) continue;
    std::string text = last.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) all += (all.empty() ? "" : "\n\n") + text;
    // Listed even when the text was blank, so an empty log can be removed too.
    if (read) read->push_back(log);
  }
  return all;
}

void ForgetNotices(const std::vector<fs::path>& logs) {
  std::error_code ec;
  for (const fs::path& log : logs) fs::remove(log, ec);
}
