/*
 * Finds a box through the relay servers by chaining three kinds of UDP exchange, and sends the
 * notice of a failed link. BoxQuery, Register and ServerQuery each fill a RelayExchange and
 * translate its outcome into a code; RelayLink decides from those codes which server pair to ask
 * next. It works on its own copy of m_link and writes it back as servers change, so a later
 * RelayFailureNotice reaches the register servers tried last. RelaySetLink must therefore come
 * before RelayLink, as Link does it.
 */
#include "configure.h"
#include "platform/base/log.h"
#include "platform/net/socket.h"
#include "relay.h"
#include "relay_exchange.h"

namespace {
constexpr const char* kNoServer = "0.0.0.0";
}

// Gives 1 when found and -1 when nothing usable came, which includes a request that could not be
// built and a missing local port. A refusal ends the exchange at once, so after one from the first
// server the second is not asked.
TZ_NET_Relay::BoxQueryResult TZ_NET_Relay::BoxQuery(const std::string& server1,
                                                   const std::string& server2,
                                                   const std::string& id, std::uint32_t kind,
                                                   int offset1, int offset2) {
  BoxQueryResult result;
  // One unset address is enough to skip the query without sending. An empty name is not caught
  // here; its tries merely run into their waits.
  if (server1 == kNoServer || server2 == kNoServer) return result;
  RelayRequest req;
  req.packet = RelayPacket::BoxQuery;
  req.id = id;
  req.kind = kind;
  RelayExchange ex;
  if (!BuildRelayRequest(req, ex.request)) return result;
  ex.name = "BoxQuery";
  ex.servers[0] = server1;
  ex.servers[1] = server2;
  ex.port = m_settings.boxQueryPort;
  ex.spread = m_settings.boxQuerySpread;
  ex.localOffset1 = offset1;
  ex.localOffset2 = offset2;
  ex.bindAddress = m_settings.bindAddress;
  ex.waitUs = m_settings.boxQueryWaitUs;
  ex.tries = m_settings.tries;
  ex.switchAfter = m_settings.switchAfterTries;
  ex.timeoutSleepMs = m_settings.timeoutSleepMs;

  RelayReply reply;
  const RelayRun run = RunRelayExchange(
      ex, [this] { return Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        RelayReply r;
        if (!ParseRelayReply(RelayPacket::BoxQuery, data, len, r)) return RelayVerdict::Ignore;
        // A found reply without server text counts as no answer: the try
        // waits its time for another.
        if (r.code == RELAY_BOX_FOUND && r.serverText.empty()) return RelayVerdict::Ignore;
        const bool found = r.code == RELAY_BOX_FOUND;
        const bool refused = r.code == RELAY_BOX_REFUSED_69 || r.code == RELAY_BOX_REFUSED_6A ||
                             r.code == RELAY_BOX_REFUSED_6B;
        // An unknown code uses up this try and leads straight to the next one, without the timeout
        // sleep.
        if (!found && !refused) return RelayVerdict::NextTry;
        reply = r;
        return RelayVerdict::Done;
      },
      m_cancel);
  if (run == RelayRun::Cancelled) {
    result.code = RELAY_RESULT_CANCELLED;
    return result;
  }
  if (run != RelayRun::Answered) return result;
  result.reply = reply;
  if (reply.code == RELAY_BOX_FOUND) {
    result.code = 1;
  } else if (ex.answeredBy == 0) {
    result.code = reply.code == RELAY_BOX_REFUSED_69 ? -2 : reply.code == RELAY_BOX_REFUSED_6A ? -3 : -4;
  }
  return result;
}

// Every reply that parses ends the exchange, whatever its code, and that code is returned as it
// is. Accepting, redirecting and refusing are sorted out by RelayLink, which also reads the
// addresses in reply.
int TZ_NET_Relay::Register(const LinkState& state, RelayReply& reply) {
  RelayRequest req;
  req.packet = RelayPacket::Register;
  req.id = state.boxId;
  RelayExchange ex;
  if (!BuildRelayRequest(req, ex.request)) return RELAY_RESULT_NO_ANSWER;
  ex.name = "Register";
  ex.servers[0] = state.mainRegister;
  ex.servers[1] = state.backRegister;
  ex.port = m_settings.registerPort;
  ex.spread = m_settings.registerSpread;
  ex.localOffset1 = 9;
  ex.localOffset2 = 18;
  ex.bindAddress = m_settings.bindAddress;
  ex.waitUs = m_settings.registerWaitUs;
  ex.tries = m_settings.tries;
  ex.switchAfter = m_settings.switchAfterTries;
  ex.timeoutSleepMs = m_settings.timeoutSleepMs;
  const RelayRun run = RunRelayExchange(
      ex, [this] { return Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        RelayReply r;
        if (!ParseRelayReply(RelayPacket::Register, data, len, r)) return RelayVerdict::Ignore;
        reply = r;
        return RelayVerdict::Done;
      },
      m_cancel);
  switch (run) {
    case RelayRun::Answered: return reply.code;
    case RelayRun::Cancelled: return RELAY_RESULT_CANCELLED;
    case RelayRun::NoSocket: return RELAY_RESULT_NO_PORT;
    case RelayRun::TriesOut: break;
  }
  return RELAY_RESULT_NO_ANSWER;
}

// The outs are written only when 1 is returned. A missing local port also gives -1, so RelayLink
// reports it as no answer, unlike the same failure in Register.
int TZ_NET_Relay::ServerQuery(LinkState& state, std::string& mainServer, std::string& backServer) {
  // The first server is kept in its dotted form.
  in_addr ip{};
  // This changes the caller's state, which reaches m_link with the caller's next write-back. When
  // the name does not resolve it stays as it is, and the exchange tries to resolve it again.
  if (pnet::ResolveIPv4(state.serverQuery1, &ip)) state.serverQuery1 = pnet::FormatIPv4(ip);

  RelayRequest req;
  req.packet = RelayPacket::ServerQuery;
  req.id = state.boxId;
  RelayExchange ex;
  if (!BuildRelayRequest(req, ex.request)) return -1;
  ex.name = "ServerQuery";
  ex.servers[0] = state.serverQuery1;
  ex.servers[1] = state.serverQuery2;
  ex.port = m_settings.serverQueryPort;
  ex.spread = m_settings.serverQuerySpread;
  ex.localOffset1 = 27;
  ex.localOffset2 = 54;
  ex.bindAddress = m_settings.bindAddress;
  ex.waitUs = m_settings.serverQueryWaitUs;
  ex.tries = m_settings.tries;
  ex.switchAfter = m_settings.switchAfterTries;
  ex.timeoutSleepMs = m_settings.timeoutSleepMs;
  ex.pauseBeforeBindMs = m_settings.serverQueryPauseMs;
  RelayReply reply;
  const RelayRun run = RunRelayExchange(
      ex, [this] { return Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        RelayReply r;
        if (!ParseRelayReply(RelayPacket::ServerQuery, data, len, r)) return RelayVerdict::Ignore;
        // Any code besides these two asks for another try, so reply holds either a found or a
        // refused answer once the run is Answered.
        if (r.code != RELAY_SQ_FOUND && r.code != RELAY_SQ_REFUSED) return RelayVerdict::NextTry;
        reply = r;
        return RelayVerdict::Done;
      },
      m_cancel);
  if (run == RelayRun::Cancelled) return RELAY_RESULT_CANCELLED;
  if (run != RelayRun::Answered) return -1;
  if (reply.code == RELAY_SQ_REFUSED) return 0;
  mainServer = reply.address;
  backServer = reply.address2;
  return 1;
}

void TZ_NET_Relay::RelaySetLink(const std::string& mainRegister, const std::string& backRegister,
                                const std::string& serverQuery1, const std::string& serverQuery2,
                                const std::string& mainBoxQuery, const std::string& backBoxQuery,
                                const std::string& boxId, const std::string& boxId2) {
  // A fresh LinkState also resets relayValue to 0 and empties lastServerText. It is filled before
  // the lock is taken, which then covers only the move.
  LinkState s;
  s.mainRegister = mainRegister;
  s.backRegister = backRegister;
  s.serverQuery1 = serverQuery1;
  s.serverQuery2 = serverQuery2;
  s.mainBoxQuery = mainBoxQuery;
  s.backBoxQuery = backBoxQuery;
  s.boxId = boxId;
  s.boxId2 = boxId2;
  std::lock_guard lk(m_stateMutex);
  m_link = std::move(s);
}

// kind goes both ways: its incoming value is sent in both box queries, and a found reply
// overwrites it. The outs are written only on the two paths that return 1.
int TZ_NET_Relay::RelayLink(unsigned& port, std::string& address, unsigned& kind,
                            unsigned& relayValue) {
  // The exchanges can take many seconds, so they run on a copy and the mutex is never held across
  // them.
  LinkState state;
  {
    std::lock_guard lk(m_stateMutex);
    state = m_link;
  }
  // Writes the whole copy back, so a RelaySetLink made while a link is running would be
  // overwritten by the next call of this.
  auto keep = [&] {
    std::lock_guard lk(m_stateMutex);
    m_link = state;
  };

  // 1. The box may be known to the box-query servers already.
  BoxQueryResult found =
      BoxQuery(state.mainBoxQuery, state.backBoxQuery, state.boxId, kind, 27, 54);
  if (found.code == RELAY_RESULT_CANCELLED) return RELAY_RESULT_CANCELLED;
  // Refusals (-2 to -4) and silence (-1) alike fall through to the register passes.
  if (found.code == 1) {
    state.lastServerText = found.reply.serverText;
    keep();
    address = found.reply.address;
    port = found.reply.port;
    kind = found.reply.kind;
    // No register ran in this call, so this is the value already in the state: 0 right after
    // RelaySetLink.
    relayValue = state.relayValue;
    return 1;
  }

  // 2. Register passes.
  bool changed = false, redirected = false;
  // The pair that sent the latest redirection; older ones are not remembered.
  std::string beforeMain, beforeBack;
  RelayReply accepted;
  bool isAccepted = false;
  // Each pass accepts, moves on to another server pair or returns. The pass limit is what ends a
  // chain of servers that keep redirecting to one another.
  for (int pass = 0; pass < m_settings.registerPasses && !isAccepted; ++pass) {
    RelayReply reply;
    const int code = Register(state, reply);
    if (code == RELAY_RESULT_CANCELLED || code == RELAY_RESULT_NO_PORT) return code;
    if (code == RELAY_RESULT_NO_ANSWER) {
      std::string sqMain, sqBack;
      const int sq = ServerQuery(state, sqMain, sqBack);
      if (sq == RELAY_RESULT_CANCELLED) return sq;
      if (sq == 0) return RELAY_RESULT_SQ_REFUSED;
      if (sq < 0) return RELAY_RESULT_NO_ANSWER;
      // The pair just asked was silent, so being given it again offers nothing new to try.
      const bool same = sqMain == state.mainRegister && sqBack == state.backRegister;
      // If A/B redirected to C/D, C/D stays silent and the server query names A/B again, going on
      // would only circle between the two pairs.
      const bool before = redirected && sqMain == beforeMain && sqBack == beforeBack;
      if (same || before || sqMain.empty()) return RELAY_RESULT_NO_ANSWER;
      state.mainRegister = sqMain;
      state.backRegister = sqBack;
      changed = true;
      keep();
      // Pauses before asking the newly named servers; a redirection is followed without this
      // pause.
      if (!RelaySleep(m_settings.registerPassSleepMs, m_cancel)) return RELAY_RESULT_CANCELLED;
    } else if (code == RELAY_REG_ACCEPTED) {
      // Read as signed, so 0 and values from 0x80000000 up are ignored and the earlier value
      // stays.
      if (static_cast<std::int32_t>(reply.relayValue) > 0) state.relayValue = reply.relayValue;
      // Saved only after an acceptance, so a pair that was named but never accepted the box does
      // not reach the file. The 1 goes with the register pair, the 2 further down with the
      // box-query pair.
      if (changed)
        SaveServerAddresses(state.mainRegister.c_str(), state.backRegister.c_str(), 1,
                            m_settings.configureIni);
      accepted = reply;
      isAccepted = true;
      keep();
    } else if (code == RELAY_REG_REDIRECT) {
      // Only the main address is required; an empty backup is taken over, and its tries then pass
      // without a send.
      if (reply.address.empty()) return RELAY_RESULT_NO_ANSWER;
      beforeMain = state.mainRegister;
      beforeBack = state.backRegister;
      redirected = true;
      state.mainRegister = reply.address;
      state.backRegister = reply.address2;
      changed = true;
      // Stored before the new pair is asked, so a failure notice goes there even if the next pass
      // fails.
      keep();
    } else {
      return code;
    }
  }
  // With a limit of 3, for example, three redirections in a row end here without the third target
  // being asked.
  if (!isAccepted) return RELAY_RESULT_PASSES_OUT;

  // 3. The acceptance must name the servers that know the box.
  if (accepted.address.empty() && accepted.address2.empty()) return RELAY_RESULT_NO_ANSWER;

  // 4. Box query to those servers.
  found = BoxQuery(accepted.address, accepted.address2, state.boxId, kind, 27, 54);
  if (found.code == RELAY_RESULT_CANCELLED) return RELAY_RESULT_CANCELLED;
  // Only this refusal is handed on as the server's own code; -3 and -4 share one result below.
  if (found.code == -2) return RELAY_BOX_REFUSED_69;
  if (found.code == -1) return RELAY_RESULT_NO_ANSWER;
  if (found.code != 1) return RELAY_RESULT_NAMED_REFUSED;

  // 5. Found: the named servers become the box-query servers.
  state.lastServerText = found.reply.serverText;
  // In memory this pair lasts until the next RelaySetLink, which Link calls every time; the save
  // below keeps it beyond that.
  state.mainBoxQuery = accepted.address;
  state.backBoxQuery = accepted.address2;
  keep();
  SaveServerAddresses(accepted.address.c_str(), accepted.address2.c_str(), 2, m_settings.configureIni);
  address = found.reply.address;
  port = found.reply.port;
  kind = found.reply.kind;
  relayValue = state.relayValue;
  return 1;
}

int TZ_NET_Relay::Link(const std::string& fullId, const TZ_NET_RelayHosts& hosts,
                       std::string& address, unsigned& port) {
  RelaySetLink(hosts.mainRegister, hosts.backRegister, hosts.serverQuery1, hosts.serverQuery2,
               hosts.mainBoxQuery, hosts.backBoxQuery, fullId, fullId);
  // A kind of 0 is sent in the box queries. The kind and relay value that come back are dropped
  // here, as the link strategy takes only address and port.
  unsigned kind = 0, relayValue = 0;
  std::string found;
  unsigned foundPort = 0;
  const int result = RelayLink(foundPort, found, kind, relayValue);
  if (result == 1) {
    address = found;
    port = foundPort;
  }
  return result;
}

// The thread gets its own copy of the link state, so a RelaySetLink for the next login cannot
// change the servers or the ID under it. The lambda also holds this, so the relay client must
// outlive the thread.
void TZ_NET_Relay::RelayFailureNotice() {
  LinkState copy;
  {
    std::lock_guard lk(m_stateMutex);
    copy = m_link;
  }
  StartNotice([this, copy = std::move(copy)](const std::atomic<bool>& stop,
                                              const std::function<void()>& tried) {
    RunFailureNotice(this, copy, stop, tried);
  });
}

// Heeds the stop it is handed and not m_cancel, which the link's exchanges use. The outcome of the
// run is dropped: any reply that parses just ends the repeats.
void TZ_NET_Relay::RunFailureNotice(TZ_NET_Relay* self, LinkState state, const std::atomic<bool>& stop,
                                    const std::function<void()>& tried) {
  const TZ_NET_RelaySettings& set = self->m_settings;
  RelayRequest req;
  req.packet = RelayPacket::FailureNotice;
  req.id = state.boxId;
  RelayExchange ex;
  if (!BuildRelayRequest(req, ex.request)) return;
  ex.name = "RelayFailureNotice";
  ex.servers[0] = state.mainRegister;
  ex.servers[1] = state.backRegister;
  ex.port = set.registerPort;
  ex.spread = set.registerSpread;
  ex.localOffset1 = 6;
  ex.localOffset2 = 12;
  ex.bindAddress = set.bindAddress;
  ex.waitUs = set.failureNoticeWaitUs;
  ex.tries = set.tries;
  ex.switchAfter = set.switchAfterTries;
  ex.timeoutSleepMs = set.timeoutSleepMs;
  // Runs after each try, even when the server could not be resolved and nothing was sent.
  ex.onTry = tried;
  RunRelayExchange(
      ex, [self] { return self->Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        RelayReply r;
        return ParseRelayReply(RelayPacket::FailureNotice, data, len, r) ? RelayVerdict::Done
                                                                          : RelayVerdict::Ignore;
      },
      stop);
}
