// One client per program folder: two clients on one folder would share its
// files and fight over one box link. The first start holds a lock file in
// the folder for as long as it runs; a later start hands its box (the ID the
// setup wizard left in property.ini) to the running client and ends.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/file_read.h"

class TZ_UI_ClientLock {
 public:
  // Where the lock is held.
  enum class Place {
    Folder,   // the program folder's own, Setup\client.lock
    Runtime,  // none could be made there: one of the folder's own in the
              // user's run-time folder, which keeps out this user's clients
    None,     // neither: nothing tells whether another client runs
  };

  TZ_UI_ClientLock() = default;
  ~TZ_UI_ClientLock();
  TZ_UI_ClientLock(const TZ_UI_ClientLock&) = delete;
  TZ_UI_ClientLock& operator=(const TZ_UI_ClientLock&) = delete;

  // Takes the program folder's lock (Setup\client.lock); false while another
  // client holds it, and false with error() when the lock file is there but
  // cannot be opened or locked (a folder in its place, another user's file
  // this one may not read, another user's link: foreignLink()) or the Setup
  // folder cannot be entered (closedFolder()): nothing then tells whether
  // another client runs. Where
  // there is no lock file and none can be made (a read-only Setup folder),
  // the lock is taken in the user's run-time folder instead; where that
  // cannot be had either, the start goes on with none (place() None), and
  // must then clear nothing another client may use.
  bool Take();
  // Why the lock could not be taken (an errno value); 0 when another client
  // holds it.
  int error() const { return error_; }
  // The folder on the lock file's way that cannot be entered (error()
  // EACCES); empty when none.
  const std::filesystem::path& closedFolder() const { return closed_; }
  // The link of another user's in the lock file's place (error() EPERM);
  // none when there is none. Nothing is opened or made through it.
  const std::optional<ForeignLink>& foreignLink() const { return foreign_; }
  // The lock file taken, or the one that could not be taken (empty for
  // None).
  const std::filesystem::path& where() const { return where_; }
  // Once taken: where, and why the folder's own could not be made (an errno
  // value; 0 for Folder).
  Place place() const { return place_; }
  int folderError() const { return folderError_; }
  static std::filesystem::path File();

 private:
  bool Lock(int fd, const std::filesystem::path& file, Place place);
  bool TakeElsewhere();
  bool taken_ = false;
  int fd_ = -1;
  int error_ = 0;
  int folderError_ = 0;
  Place place_ = Place::Folder;
  std::filesystem::path where_, closed_;
  std::optional<ForeignLink> foreign_;
};

// From a later start: hands the box ID (may be empty) to the running client
// and waits up to waitMs for it to take it; false when it did not.
bool HandOverToRunningClient(const std::wstring& boxId, int waitMs = 5000);

// In the running client: calls take(ID) on the UI thread for every hand-over
// (one left before the watch began included) while owner lives.
void WatchHandOvers(QObject* owner, std::function<void(const std::wstring&)> take);
