// Box-file downloads: the writer that puts the box's file frames on disk, and
// the download the user started, which says which frames it may write.
// The frames arrive on the network library's A/V thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr std::size_t kDownloadBlockSize = 1048576;

// Why a name cannot be given to a file inside a chosen folder: it is empty,
// holds a separator (/ or \), "..", or a control character (Bad), or it
// is longer than a file's name may be (TooLong: 255 bytes as this PC names
// files, about 85 Chinese characters).
enum class FileNameProblem { None, Bad, TooLong };
FileNameProblem NameProblem(const std::wstring& name);
// True for a name that may be created inside the download folder.
inline bool IsSafeDownloadName(const std::wstring& name) { return NameProblem(name) == FileNameProblem::None; }

// The file name a box's file is written under, from its name's bytes: the
// name read in the code page in use, as this PC names files (UTF-8); a name
// that is not valid in the code page keeps its bytes as they came. Empty
// for a name that cannot be a file's here (NameProblem), and for a hidden
// name (a leading "."), which would reach programs that read their settings
// from such files in the folder.
std::filesystem::path DownloadFileName(const std::string& boxName);

class TZ_UI_DownloadWriter {
 public:
  ~TZ_UI_DownloadWriter();
  // Closes a file left open, then creates folder/name from the name the 32
  // data bytes begin with (DownloadFileName). The file must not exist, unless
  // it is in `replaceable` (a piece this download wrote before and asks for
  // again).
  // It is written under a working name, locked while written, and gets its
  // own at Close, whole; a working file of another running download there
  // (EBUSY) or another user's (EPERM) refuses the piece.
  // False (and nothing created) for a refused name or a file that cannot be
  // created.
  bool Begin(const std::filesystem::path& folder, const char* data, int len,
             const std::vector<std::filesystem::path>& replaceable = {});
  // Appends; false (file closed and removed) on a write error or with no file.
  bool Write(const char* data, std::size_t len);
  // Closes the file, gives it its name and forgets it; false when none was
  // open or it could not be finished (nothing is left then).
  bool Close();
  // Closes and removes a file being written (a transfer that failed).
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  // The system's error number of the last create, write or close that
  // failed (0: none since Begin).
  int LastError() const { return error_; }

 private:
  void Fail();
  int fd_ = -1;
  int error_ = 0;
  bool replace_ = false;
  std::filesystem::path path_, working_;
};

// A download the user started. File frames are written only while one runs,
// only for the piece it asked for last and only into its folder; every other
// file frame is dropped and counted. Called on the UI thread by the transfer
// dialogs; the frames arrive on the library's A/V thread.
//
// Starts a download into `folder` (a program-relative or absolute Windows
// path, as the dialogs keep it). False, and nothing runs, for an empty
// folder, one that is not an existing folder, or the program's own folder.
bool StartBoxFileDownload(const std::wstring& folder);
// Why a download may not go into `folder`: the key of the text that tells
// the user (its %s takes the folder), or nullptr when it may.
const char* DownloadFolderProblem(const std::wstring& folder);
// The piece the download requests next: the name its file-begin frame must
// carry, byte for byte (the piece's name as the box's file list gives it).
// False, and no piece is expected, for a name no file can be given here
// (DownloadFileName): the dialog then does not ask for it.
bool ExpectBoxFilePiece(const std::string& pieceName);
// Ends the download; a piece still being written is removed.
void EndBoxFileDownload();
bool BoxFileDownloadRunning();
// File frames dropped because no running download asked for them.
std::uint64_t DroppedFileFrames();

// The running download's folder as a host path (empty when none runs).
std::filesystem::path DownloadFolder();

// A file frame (NET_EVT_STATE_FILE_BEGIN / _BLOCK / _END) from the library's
// A/V thread: written when the running download asked for it, else dropped.
// A piece that fails posts TZ_UI_MSG_DL_END_FAILED to the download dialog
// with, in wParam, the system's error number when this PC could not create
// or write its file, 0 when the transfer was lost.
void HandleBoxFileFrame(std::uint32_t subcode, const char* data, int len);
