/*
 * Logs in to the first box found and applies one setting on a background thread, then posts the
 * outcome to the window; Cancel aborts the client before joining, so a blocked call can end.
 */
#include "setup/setup_worker.h"

bool CSetupWorker::Start(CBoxSetupClient& client, HWND notify, std::atomic<int>& progress,
                         Setting setting) {
  if (Running() || client.m_nBoxCount == 0) return false;
  Join();
  // The box is read here, on the page's thread, after the search ended.
  const BOX_LIST_ENTRY box = client.m_Boxes[0];
  m_client = &client;
  m_done = false;
  m_outcome = 0;
  client.ResetAbort();
  // client and progress are captured by reference and must outlive the thread; box is a copy.
  m_thread = std::thread([this, &client, notify, &progress, setting = std::move(setting), box] {
    progress += 10;
    const DozariLogin& login = client.Settings().factoryLogin;
    UINT outcome = WM_SETUP_LOGIN_FAILED;
    if (client.ConnectAndLogin(box.rtspPort, box.shortId, login.user, login.password, box.lanAddress,
                               box.adapterAddress)) {
      progress += 10;
      outcome = setting(client) ? WM_SETUP_ACCEPTED : WM_SETUP_REFUSED;
    }
    // Stored before m_done and before the message, so the window's handler finds it set.
    m_outcome = outcome;
    m_done = true;
    PostMessage(notify, outcome, 0, 0);
  });
  return true;
}

void CSetupWorker::Cancel() {
  if (!m_thread.joinable()) return;
  m_client->Abort();
  m_thread.join();
  m_client->ResetAbort();
}

void CSetupWorker::Join() {
  if (m_thread.joinable()) m_thread.join();
}
