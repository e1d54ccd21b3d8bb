#include "core/box_download.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/receivers.h"
#include "core/testing.h"
#include "net/event_records.h"
#include "net/events.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

TZ_UI_DownloadWriter g_download;

// The download the user started; guarded by g_downloadLock, which the A/V
// thread takes for each file frame.
struct DownloadSession {
  bool running = false;
  std::filesystem::path folder;
  std::string expected;                        // the requested piece; empty: none
  std::vector<std::filesystem::path> created;  // files this download wrote
};
std::mutex g_downloadLock;
DownloadSession g_session;
std::atomic<std::uint64_t> g_droppedFileFrames{0};

// The dialog hears why: the system's error number when this PC could not
// write the piece, 0 when the transfer itself was lost.
void FailDownload(int error) {
  PostMessage(ReceiverWindow(TZ_UI_Receiver::DownloadDialog), TZ_UI_MSG_DL_END_FAILED,
              static_cast<WPARAM>(error), 0);
}

void DropFileFrame() { g_droppedFileFrames.fetch_add(1, std::memory_order_relaxed); }

void HandleFileEvent(std::uint32_t subcode, const char* data, int len) {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  switch (subcode) {
    case NET_EVT_STATE_FILE_BEGIN: {
      g_download.Abort();  // a piece left open is not complete
      const std::string name =
          data && len > 0 ? ReadField(data, static_cast<std::size_t>(std::min(len, 32))) : std::string();
      if (!g_session.running || g_session.expected.empty() || name != g_session.expected) {
        DropFileFrame();
        return;
      }
      g_session.expected.clear();  // one begin per request
      if (!g_download.Begin(g_session.folder, data, len, g_session.created)) {
        FailDownload(g_download.LastError());
        return;
      }
      g_session.created.push_back(g_download.Path());
      return;
    }
    case NET_EVT_STATE_FILE_BLOCK:
      if (!data || !g_download.IsOpen()) {  // unasked, refused or failed: drop
        DropFileFrame();
        return;
      }
      if (!g_download.Write(data, kDownloadBlockSize)) {
        FailDownload(g_download.LastError());
        return;
      }
      g_nDownloadReceived = static_cast<std::uint32_t>(len);
      return;
    case NET_EVT_STATE_FILE_END:
      if (!data && len < 0) {
        // The library gave up on the transfer: what arrived is not the file.
        if (!g_download.IsOpen()) {
          DropFileFrame();
          return;
        }
        g_download.Abort();
        FailDownload(0);
        return;
      }
      if (!g_download.IsOpen()) {
        DropFileFrame();
        return;
      }
      if (data) {
        if (len > 0 && !g_download.Write(data, static_cast<std::size_t>(len))) FailDownload(g_download.LastError());
        return;
      }
      if (g_download.Close()) PostMessage(ReceiverWindow(TZ_UI_Receiver::DownloadDialog), TZ_UI_MSG_DL_FILE_DONE, 0, 0);
      else FailDownload(g_download.LastError());  // the last of it never reached the disk
      return;
    default: return;
  }
}

// Same folder, compared by what it is on disk.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

void HandleBoxFileFrame(std::uint32_t subcode, const char* data, int len) { HandleFileEvent(subcode, data, len); }


FileNameProblem NameProblem(const std::wstring& name) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) return FileNameProblem::Bad;
  for (wchar_t ch : name)
    // Every control character: C0, DEL and C1 (U+0085, the next line, among them).
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == L'/' || ch == L'\\') return FileNameProblem::Bad;
  if (PathFromWide(name).native().size() > NAME_MAX) return FileNameProblem::TooLong;
  return FileNameProblem::None;
}

std::filesystem::path DownloadFileName(const std::string& boxName) {
  std::wstring name;
  if (!TryAnsiToWide(boxName, name)) name = Utf8ToWideKeepingBytes(boxName);  // its bytes as they came
  if (name.empty() || name.front() == L'.' || NameProblem(name) != FileNameProblem::None) return {};
  return PathFromWide(name);
}

TZ_UI_DownloadWriter::~TZ_UI_DownloadWriter() { Close(); }

bool TZ_UI_DownloadWriter::Begin(const std::filesystem::path& folder, const char* data, int len,
                                 const std::vector<std::filesystem::path>& replaceable) {
  Close();
  error_ = 0;
  if (!data || len <= 0 || folder.empty()) return false;
  const std::filesystem::path name = DownloadFileName(ReadField(data, static_cast<std::size_t>(len < 32 ? len : 32)));
  if (name.empty()) return false;
  std::filesystem::path p = folder / name;
  // A piece asked for again replaces what this download wrote of it; any
  // other file of the name is left alone.
  replace_ = std::find(replaceable.begin(), replaceable.end(), p) != replaceable.end();
  std::error_code ec;
  if (!replace_ && std::filesystem::exists(std::filesystem::symlink_status(p, ec))) {
    error_ = EEXIST;
    return false;
  }
  // A working file an earlier try of this user's left goes (a link there
  // too); one another running client writes (its lock held), or another
  // user's, stays, and the piece is refused.
  const std::filesystem::path working = WorkingName(p);
  if (const int why = ClearLeftover(working)) {
    error_ = why;
    return false;
  }
  // Made new: nothing that exists is truncated or written through (a link
  // planted under the name included); locked while it is written.
  const int fd = CreateWorkingFile(working, O_WRONLY, 0644);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  fd_ = fd;
  path_ = std::move(p);
  working_ = working;
  return true;
}

bool TZ_UI_DownloadWriter::Write(const char* data, std::size_t len) {
  if (fd_ < 0) return false;
  while (len > 0) {
    const ssize_t n = ::write(fd_, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      Fail();
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TZ_UI_DownloadWriter::Close() {
  if (fd_ < 0) return false;
  // Named while its lock is held: no start takes it for a leftover meanwhile.
  error_ = FinishWorkingFile(fd_, working_, path_, replace_);
  bool ok = error_ == 0;
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(working_, ec);
  }
  // Flushed to the disk already: the close has nothing left to lose.
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  working_.clear();
  return ok;
}

void TZ_UI_DownloadWriter::Abort() {
  if (fd_ >= 0) Fail();
}

void TZ_UI_DownloadWriter::Fail() {
  std::error_code ec;
  std::filesystem::remove(working_, ec);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  working_.clear();
}

TZ_UI_DownloadWriter& BridgeDownloadWriter() { return g_download; }

const char* DownloadFolderProblem(const std::wstring& folder) {
  if (folder.empty()) return "TZ_TRANFILE_NO_FOLDER";
  const std::filesystem::path host = ResolvePath(folder);
  std::error_code ec;
  if (!std::filesystem::is_directory(host, ec)) return "TZ_TRANFILE_NO_FOLDER";
  // The program loads its plug-ins from its own folder: a box never writes there.
  if (SameFolder(host, ProgramFolder())) return "TZ_TRANFILE_PROGRAM_FOLDER";
  return nullptr;
}

bool StartBoxFileDownload(const std::wstring& folder) {
  EndBoxFileDownload();
  if (DownloadFolderProblem(folder)) return false;
  const std::filesystem::path host = ResolvePath(folder);
  std::error_code ec;
  std::lock_guard<std::mutex> lk(g_downloadLock);
  g_session = DownloadSession{};
  g_session.running = true;
  g_session.folder = std::filesystem::canonical(host, ec);
  if (ec) g_session.folder = host;
  return true;
}

bool ExpectBoxFilePiece(const std::string& pieceName) {
  const bool named = !DownloadFileName(pieceName).empty();
  std::lock_guard<std::mutex> lk(g_downloadLock);
  if (g_session.running) g_session.expected = named ? pieceName : std::string();
  return named;
}

void EndBoxFileDownload() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  g_download.Abort();
  g_session = DownloadSession{};
}

bool BoxFileDownloadRunning() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  return g_session.running;
}

std::uint64_t DroppedFileFrames() { return g_droppedFileFrames.load(std::memory_order_relaxed); }

std::filesystem::path DownloadFolder() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  return g_session.folder;
}
