// One client per program folder: two clients on one folder would share its
// files and fight over one box link. The first start holds a lock file in
// the folder for as long as it runs; a later start hands its box (the ID the
// setup wizard left in property.ini) to the running client and ends.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class TZ_UI_ClientLock {
 public:
  TZ_UI_ClientLock() = default;
  ~TZ_UI_ClientLock();
  TZ_UI_ClientLock(const TZ_UI_ClientLock&) = delete;
  TZ_UI_ClientLock& operator=(const TZ_UI_ClientLock&) = delete;

  // Takes the program folder's lock (Setup\client.lock); false while another
  // client holds it. A folder where no lock file can be made is not locked.
  bool Take();

 private:
  int fd_ = -1;
};

// From a later start: hands the box ID (may be empty) to the running client
// and waits up to waitMs for it to take it; false when it did not.
bool HandOverToRunningClient(const std::wstring& boxId, int waitMs = 5000);

// In the running client: calls take(ID) on the UI thread for every hand-over
// (one left before the watch began included) while owner lives.
void WatchHandOvers(QObject* owner, std::function<void(const std::wstring&)> take);
