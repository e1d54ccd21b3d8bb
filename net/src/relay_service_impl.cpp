// The manager's relay steps handed to a relay client of its own.
#include "relay.h"
#include "relay_service.h"

namespace {

class RelayClientService : public TZ_NET_RelayService {
 public:
  explicit RelayClientService(const TZ_NET_RelaySettings& settings) : relay_(settings) {}

  // Works in two steps: the set-up hands the servers to the relay client, then RelayLookup fills
  // the outs. RelaySetLookup takes them in another order than the array, servers[3], [2], [0],
  // [1], with password and box ID in between; all are strings, so the compiler would not notice a
  // swap.
  int Lookup(const std::string& boxId, const std::string& password, const std::string servers[4],
             std::string& passwordText, std::string& address, unsigned& port,
             unsigned& relayValue) override {
    // servers: main lookup, backup lookup, resolve 1, resolve 2.
    const int setUp = relay_.RelaySetLookup(servers[3], password, servers[2], servers[0], boxId,
                                            servers[1]);
    // A set-up result other than 1 becomes the lookup's status, and the outs stay as the caller
    // left them.
    if (setUp != 1) return setUp;
    return relay_.RelayLookup(passwordText, port, address, relayValue);
  }
  void LookupServers(std::string& mainServer, std::string& backServer) override {
    relay_.RelayGetServers(mainServer, backServer);
  }
  void Notify(int outcome) override { relay_.RelayNotify(outcome); }
  int Link(const std::string& fullId, const TZ_NET_RelayHosts& hosts, std::string& address,
           unsigned& port) override {
    return relay_.Link(fullId, hosts, address, port);
  }
  void LinkFailureNotice() override { relay_.RelayFailureNotice(); }
  int GetChgTvChid(int index) override { return relay_.GetChgTvChid(index); }
  void Cancel() override { relay_.Cancel(); }
  void ResetCancel() override { relay_.ResetCancel(); }

 private:
  TZ_NET_Relay relay_;
};

}  // namespace

// The caller owns the service, and with it a relay client shared with no other service.
std::unique_ptr<TZ_NET_RelayService> MakeRelayService(const TZ_NET_RelaySettings& settings) {
  return std::make_unique<RelayClientService>(settings);
}
