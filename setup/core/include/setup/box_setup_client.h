// The wizard's own box client: finds the boxes on the PC's networks with the
// list-all LAN search (on a thread of its own, reporting to a window by
// posted messages), links to one box and logs in, and sends the set-up
// commands the pages need, each a blocking request followed, where the
// command has one, by a blocking read of its reply. Everything but the
// search runs on the UI thread.
//
// Threads: the search thread writes m_Adapters, m_Boxes and m_TempAddr and
// posts WM_SEARCH_PROGRESS / WM_SEARCH_DONE; the UI thread reads the box
// list after WM_SEARCH_DONE and starts no search while one runs. Close and a
// new StartSearch stop a running search by a flag and a wakeable wait and
// join it. The static address and PPPoE pages link and send from a worker
// thread (setup_worker.h) while the UI thread leaves the client alone; the
// UI thread's only call meanwhile is Abort, which shuts the link's sockets
// down under a lock so the worker's waits end at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/port_report.h"
#include "platform/net/socket.h"
#include "platform/ui/window.h"
#include "setup/net_info.h"
#include "setup/settings.h"
#include "setup/setup_wire.h"

class TZ_NET_Linking;

// Posted to the search's window, wParam and lParam 0.
constexpr UINT WM_SEARCH_DONE = 2024;
constexpr UINT WM_SEARCH_PROGRESS = 2025;

constexpr int SETUP_MAX_ADAPTERS = 10;
constexpr int SETUP_MAX_BOXES = 10;

// One adapter of the PC (in memory).
struct ADAPTER_ENTRY {
  char deviceName[128];   // "\Device\NPF_" and the adapter's name
  char description[128];
  char address[16];       // first address, dotted
  char mask[16];
  char gateway[16];       // first gateway
  std::uint32_t ifIndex;
};

// One box the search found, from its LAN_SEARCH_REPLY (in memory).
struct BOX_LIST_ENTRY {
  char shortId[16];          // the six identifying symbols
  char text[16];             // the reply's name text (not shown)
  char lanAddress[16];       // the reply's sender, dotted
  char mac[18];
  std::uint32_t rtspPort;
  std::uint32_t httpPort;    // not used
  std::uint32_t ifIndex;     // of the adapter that heard it
  char adapterAddress[16];   // that adapter's address, or the temporary address
};

class CBoxSetupClient : public TZ_NET_PortReport {
 public:
  // netInfo: the PC's adapters; null takes the system's (or the loopback
  // stand-in when the settings ask for it).
  explicit CBoxSetupClient(const DozariSettings& settings = {},
                           std::shared_ptr<SetupNetInfo> netInfo = nullptr);
  ~CBoxSetupClient() override;
  CBoxSetupClient(const CBoxSetupClient&) = delete;
  CBoxSetupClient& operator=(const CBoxSetupClient&) = delete;

  // The operations the pages call are virtual, so a page test can put a
  // fake box behind them.

  // --- search ---
  // Removes the temporary addresses of the previous search and starts the
  // search thread, which reports to notifyWnd. The caller clears the box
  // list first (ClearBoxes).
  virtual void StartSearch(HWND notifyWnd);
  void ClearBoxes();

  // --- login ---
  // Links to the box at lanAddress:rtspPort and logs in with user and
  // password. 1 when both succeeded, and m_strLinkedId then holds shortId;
  // after a refused login m_nLastStatus holds the reply's status. The
  // device linked to must have the MAC that the search's answer from
  // lanAddress (heard at adapterAddress) gave, else nothing goes to it
  // after the connects and m_bPeerChanged is set (a box on loopback has no
  // MAC to hold to).
  virtual int ConnectAndLogin(unsigned rtspPort, const std::string& shortId, const std::string& user,
                              const std::string& password, const std::string& lanAddress,
                              const std::string& adapterAddress);
  bool Login(const std::string& user, const std::string& password);

  // --- commands (over m_hCmdSock) ---
  virtual bool SendBoxNetSetting(const std::uint8_t* record);  // 300 bytes; false without one
  virtual bool SendSetPort(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t e);
  virtual bool GetBoxInfo();
  // True when sent (the box answers nothing).
  virtual bool SendHelpInfo(std::uint32_t service, std::uint32_t noAccount, const std::string& id,
                            const std::string& account, const std::string& password,
                            const std::string& phone);
  virtual bool GetHelpInfo();
  virtual bool GetWifiList();
  virtual bool GetChannelRegion();
  virtual bool SendChannelRegion(std::uint32_t region, std::uint32_t op);
  // The static address and the PPPoE account go out as a network setting
  // record (mode 1 with the four addresses, mode 0 with account and
  // password); true when the box answered it with 200 or 203 within the
  // wait. False at once without a link or when a text does not fit its
  // field. No record carries a dynamic-DNS account: that setter waits as
  // the others do and never reports acceptance.
  virtual bool SetStaticAddress(const std::string& address, const std::string& mask,
                                const std::string& gateway, const std::string& dns);
  virtual bool SetPPPoEAccount(const std::string& account, const std::string& password);
  virtual bool SetDDNSAccount(const std::string& domain, const std::string& user,
                              const std::string& password);
  // True when the next message on the command connection, within the wait,
  // has status 200.
  bool WaitAccepted();

  // Stops the search, removes the temporary addresses, closes the links.
  virtual bool Close();

  // From another thread: makes a link, login or reply wait in progress on
  // the UI side's worker fail at once (the link's sockets are shut down);
  // in force until ResetAbort.
  void Abort();
  void ResetAbort();

  // The PC's network, as the search sees it.
  SetupNetInfo& NetInfo() const { return *m_netInfo; }
  std::shared_ptr<SetupNetInfo> NetInfoShared() const { return m_netInfo; }

  // The RTSP exchange's report of the box's configured ports.
  int NetSetUICmdPortValue(unsigned port) override;
  int NetSetUIAVPortValue(unsigned port) override;
  int NetSetUIRTSPPortValue(unsigned port) override;

  // --- what the pages read ---
  std::uint32_t m_TempAddr[SETUP_MAX_ADAPTERS] = {};  // 0: none on that adapter
  std::int32_t m_nLastStatus = 0;
  pnet::Socket m_hCmdSock, m_hAVSock;
  ADAPTER_ENTRY m_Adapters[SETUP_MAX_ADAPTERS] = {};
  std::uint32_t m_nAdapterCount = 0;
  BOX_LIST_ENTRY m_Boxes[SETUP_MAX_BOXES] = {};
  std::uint32_t m_nBoxWrite = 0;
  std::uint32_t m_nBoxCount = 0;
  HWND m_hNotifyWnd = nullptr;
  std::uint32_t m_nRtspPort = 0, m_nCmdPort = 0, m_nAVPort = 0;
  std::uint32_t m_nPortMode = 0;   // 1 UPnP, 2 virtual server
  std::int32_t m_nUpnpKind = 0;    // 1 automatic, 0 manual
  BoxInfoBlock m_BoxInfo{};
  HelpInfoRecord m_HelpRecord{};
  std::uint32_t m_nRegion = 0, m_nOperator = 0;
  WifiScanTable m_WifiTable{};
  std::int32_t m_nSetupChoice = 0; // start page: 0 set-up, 1 guide, 2 UPnP, 3 assistance, 4 region
  std::string m_strLinkedId;       // the six symbols of the box logged in to; empty without a login
  // The last ConnectAndLogin found another device than the box the search
  // heard at the address (or no answer from it to hold the device to).
  bool m_bPeerChanged = false;

  const DozariSettings& Settings() const { return m_settings; }

 private:
  // Search thread.
  void SearchThread();
  void LoadAdapters();
  bool SearchAdapter(int i, const std::string& key, const std::string& address, unsigned ifIndex);
  bool SearchAdapterTemp(int i, const std::string& key, const std::string& tempAddress,
                         unsigned ifIndex);
  bool AddTempAddress(int i, unsigned ifIndex);
  void RemoveTempAddress(int i);
  bool IsLocalAddress(int i);
  bool TempSubnetPresent(int i) const;
  std::uint32_t BroadcastAddressOf(unsigned ifIndex) const;
  bool AddBox(const std::uint8_t* data, std::size_t len, const sockaddr_in& from, unsigned ifIndex,
              const std::string& adapterAddress);
  // The MAC of the search's answer from lanAddress heard at adapterAddress,
  // as "aa:bb:cc:dd:ee:ff"; empty for loopback. False when there is none.
  bool SearchedMac(const std::string& lanAddress, const std::string& adapterAddress, std::string& mac) const;
  void Post(UINT msg);
  // Waits that Close cuts short: 1 readable, 0 time-out, -1 error or stopped.
  int SearchWaitReadable(int fd, int ms);
  bool SearchSleep(int ms);  // false when stopped
  void StopSearch();

  // Commands.
  bool Send(const std::vector<std::uint8_t>& message);
  // The awaited reply; m_nLastStatus is 0 first, then the reply's status.
  // A broken connection is closed.
  bool ReadReply(DUD_CMD awaited, int waitMs, SetupReply& reply);
  bool ReadLoginReply();
  bool ReadBoxInfoReply();
  void CloseLink();
  // Sends a network setting record and awaits the box's answer to it.
  bool SendNetSettingAccepted(const BoxNetSetting& setting);

  DozariSettings m_settings;
  std::shared_ptr<SetupNetInfo> m_netInfo;
  std::unique_ptr<TZ_NET_Linking> m_pLink;
  std::thread m_searchThread;
  std::atomic<bool> m_stopSearch{false};
  int m_wakeFd = -1;  // eventfd: written by StopSearch to end the search's waits
  // Abort may come from another thread than the one using the link: the
  // sockets are replaced and closed under this lock, and Abort shuts them
  // down under it, so it never reaches a closed and reused descriptor.
  std::mutex m_sockMutex;
  std::atomic<bool> m_abort{false};
};
