// The relay client: finds a box on the Internet through the relay servers.
//
// Lookup (relay IDs, UDP 3513): asks the lookup servers for the box's
// address, RTSP port and login data; when they refuse or cannot be reached,
// a resolve step asks the resolve servers (IP1, IP2) for new lookup servers
// and tries once more. Notices later tell the lookup servers how the login
// ended.
// Link (the last way of the link strategy): a box query, else register
// passes that follow redirections and server queries, then a box query to
// the servers the register reply named. Changed servers are remembered in
// configure.ini.
//
// Every exchange uses its own UDP socket, bound to a fresh random local port
// (no address reuse) and connected to the server it asks, so only that
// server's datagrams reach it: the replies carry nothing that ties them to
// their request.
// The lookup and the link run on the caller's thread (the login thread);
// notices run on short threads of their own, each on a copy of the state.
//
// The owner of the link (the manager) holds one relay client: its
// TZ_NET_Owner::RelayLink, RelayLinkFailureNotice and RelayNotify hand over
// to Link, RelayFailureNotice and RelayNotify; a login calls ResetCancel
// before its thread starts, a tear-down calls Cancel. Notices outlive a
// tear-down: they end by themselves after their tries, or are stopped when
// the relay client goes.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/relay_packets.h"
#include "owner.h"
#include "relay_settings.h"

class TZ_NET_Relay {
 public:
  explicit TZ_NET_Relay(const TZ_NET_RelaySettings& settings = {});
  // Gives running notices up to noticeJoinMs to end, then stops and joins
  // them.
  ~TZ_NET_Relay();
  TZ_NET_Relay(const TZ_NET_Relay&) = delete;
  TZ_NET_Relay& operator=(const TZ_NET_Relay&) = delete;

  // ---- lookup -------------------------------------------------------------

  // Clears the lookup state and keeps the servers, the box ID and the
  // password. Returns 1, or CMS_ACK_BAD_ID (fewer than six symbols, or a
  // symbol outside the alphabet) or CMS_ACK_BAD_PASSWORD (longer than 11
  // characters); a refused set-up makes RelayLookup return that code
  // without sending anything.
  int RelaySetLookup(const std::string& resolve2, const std::string& password,
                     const std::string& resolve1, const std::string& mainLookup,
                     const std::string& boxId, const std::string& backLookup);
  // The lookup; returns a CMS_ACK status. On CMS_ACK_FOUND the outs hold the
  // reply's password-field text, RTSP port, address text and relay value.
  // CMS_ACK_NO_PORT when no local port could be bound; -5 when cancelled.
  int RelayLookup(std::string& passwordText, unsigned& port, std::string& address,
                  unsigned& relayValue);
  // The lookup servers now in use (the login writes them to MainQhubIP and
  // BackQhubIP after a found lookup).
  void RelayGetServers(std::string& mainServer, std::string& backServer) const;
  // Tells the lookup servers how the login went: 1 accepted, 2 logged out,
  // anything else failed. Sent only after a found lookup, each outcome at most
  // once per lookup, the logout only after an acceptance. Starts the notice
  // thread and returns 1 once its first try has gone out (at most after the
  // notice pause), so the notice leaves before whatever the caller does next
  // and no caller waits longer than that.
  int RelayNotify(int value);
  // Entry index (0 to 255) of the found reply's channel-id table; 0 outside
  // that range or before a found lookup.
  int GetChgTvChid(int index) const;

  // ---- link ---------------------------------------------------------------

  // Clears the link state and keeps the servers and the box ID.
  void RelaySetLink(const std::string& mainRegister, const std::string& backRegister,
                    const std::string& serverQuery1, const std::string& serverQuery2,
                    const std::string& mainBoxQuery, const std::string& backBoxQuery,
                    const std::string& boxId, const std::string& boxId2);
  // 1 with the box's address text, RTSP port, kind and relay value;
  // else the result code (RELAY_RESULT_*, a register refusal code).
  int RelayLink(unsigned& port, std::string& address, unsigned& kind, unsigned& relayValue);
  // Starts the failure-notice thread for the current link state.
  void RelayFailureNotice();
  // The link strategy's step: RelaySetLink with the host roles, then RelayLink.
  int Link(const std::string& fullId, const TZ_NET_RelayHosts& hosts, std::string& address,
           unsigned& port);

  // ---- tear-down ------------------------------------------------------------

  // Makes a lookup or link in progress on another thread give up soon (it
  // returns RELAY_RESULT_CANCELLED). Stays in force until ResetCancel.
  void Cancel();
  void ResetCancel();
  // Waits up to boundMs for running notices to end by themselves, then makes
  // the rest stop and joins them all.
  void JoinNotices(int boundMs);
  int NoticesRunning() const;

  const TZ_NET_RelaySettings& Settings() const { return m_settings; }

 private:
  struct LookupState {
    std::string mainServer, backServer, resolve1, resolve2;
    std::string fullId, block1, block2, password;
    int refused = 0;
    bool found = false;
    CmsReply reply;
    bool accepted = false, failed = false, loggedOut = false;
  };
  struct LinkState {
    std::string mainRegister, backRegister, serverQuery1, serverQuery2;
    std::string mainBoxQuery, backBoxQuery, boxId, boxId2;
    std::uint32_t relayValue = 0;
    std::string lastServerText;
  };
  struct NoticeFlags {
    std::atomic<bool> tried{false};  // its first try has gone out
    std::atomic<bool> done{false};
  };
  struct Notice {
    std::thread thread;
    std::shared_ptr<NoticeFlags> flags;
  };
  using NoticeBody = std::function<void(const std::atomic<bool>& stop, const std::function<void()>& tried)>;
  struct BoxQueryResult {
    int code = -1;  // 1 found; -2/-3/-4 refused by the first server; -1 otherwise
    RelayReply reply;
  };

  int LinkCmsServer(const LookupState& state, CmsReply& reply);
  BoxQueryResult BoxQuery(const std::string& server1, const std::string& server2,
                          const std::string& id, std::uint32_t kind, int offset1, int offset2);
  int Register(const LinkState& state, RelayReply& reply);
  // 1 found (main, backup), 0 refused, -1 no answer, RELAY_RESULT_CANCELLED.
  int ServerQuery(LinkState& state, std::string& mainServer, std::string& backServer);
  std::shared_ptr<NoticeFlags> StartNotice(NoticeBody body);
  static void RunLookupNotice(TZ_NET_Relay* self, LookupState state, std::uint32_t code,
                              const std::atomic<bool>& stop, const std::function<void()>& tried);
  static void RunFailureNotice(TZ_NET_Relay* self, LinkState state, const std::atomic<bool>& stop,
                               const std::function<void()>& tried);

  int Draw();

  TZ_NET_RelaySettings m_settings;
  mutable std::mutex m_stateMutex;
  LookupState m_lookup;
  LinkState m_link;

  std::mutex m_randomMutex;
  std::mt19937 m_random;  // seeded once

  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_noticeStop{false};
  mutable std::mutex m_noticeMutex;
  std::condition_variable m_noticeCv;
  std::vector<Notice> m_notices;
};
