// One client per program folder: two clients on one folder would share its
// files and fight over one box link. The first start holds a lock file in
// the folder for as long as it runs; a later start hands its box (the ID the
// setup wizard left in property.ini) to the running client and ends.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <string>

class TZ_UI_ClientLock {
 public:
  TZ_UI_ClientLock() = default;
  ~TZ_UI_ClientLock();
  TZ_UI_ClientLock(const TZ_UI_ClientLock&) = delete;
  TZ_UI_ClientLock& operator=(const TZ_UI_ClientLock&) = delete;

  // Takes the program folder's lock (Setup\client.lock); false while another
  // client holds it, and false with error() when the lock file is there but
  // cannot be opened or locked (a folder in its place, another user's file
  // this one may not read): nothing then tells whether another client runs.
  // Where there is no lock file and none can be made (a folder that takes
  // no file), nothing is locked: no client holds it, and no start there
  // can clear files either.
  bool Take();
  // Why the lock could not be taken (an errno value); 0 when another client
  // holds it.
  int error() const { return error_; }
  static std::filesystem::path File();

 private:
  int fd_ = -1;
  int error_ = 0;
};

// From a later start: hands the box ID (may be empty) to the running client
// and waits up to waitMs for it to take it; false when it did not.
bool HandOverToRunningClient(const std::wstring& boxId, int waitMs = 5000);

// In the running client: calls take(ID) on the UI thread for every hand-over
// (one left before the watch began included) while owner lives.
void WatchHandOvers(QObject* owner, std::function<void(const std::wstring&)> take);
