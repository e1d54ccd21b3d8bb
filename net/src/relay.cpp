/*
 * Finds a box through lookup servers and afterwards reports the login's outcome to them.
 * RelaySetLookup checks and stores the inputs, RelayLookup asks the servers and, if need be, gets
 * new ones from the resolve servers, and a found reply opens the way for RelayNotify. Exchanges
 * work on copies of the lookup state, so m_stateMutex is not held during network waits. Notices
 * run on their own threads with their own stop flag; Cancel reaches the lookup only.
 */
#include "relay.h"

#include <chrono>

#include "net/boxid.h"
#include "platform/base/log.h"
#include "relay_exchange.h"
#include "relay_ids.h"

namespace {

constexpr const char* kNoServer = "0.0.0.0";
constexpr std::size_t kPasswordMax = CMS_PASSWORD_MAX_BYTES;

// Statuses that settle a lookup, good or bad. CMS_ACK_WAIT is handled before this is asked, and
// others lead to another try.
bool CmsStatusEnds(int status) {
  switch (status) {
    case CMS_ACK_FOUND:
    case CMS_ACK_REFUSED:
    case CMS_ACK_REFUSED_16:
    case CMS_ACK_DISABLED:
    case CMS_ACK_PASSWORD:
    case CMS_ACK_NO_FREE:
    case CMS_ACK_NO_SERVER:
    case CMS_ACK_REFUSED_1C:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The clock is mixed in because the standard lets random_device be deterministic, in which case
// its draws alone could repeat between runs.
TZ_NET_Relay::TZ_NET_Relay(const TZ_NET_RelaySettings& settings) : m_settings(settings) {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(),
                     static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
  m_random.seed(seed);
}

TZ_NET_Relay::~TZ_NET_Relay() {
  // Cancel does not stop notices, so JoinNotices must follow: their threads use this object and
  // must end before its members go.
  Cancel();
  JoinNotices(m_settings.noticeJoinMs);
}

int TZ_NET_Relay::Draw() {
  // Lookup and notice threads draw from the same generator, which is not thread-safe by itself.
  // Results run from 0 to 32767.
  std::lock_guard lk(m_randomMutex);
  return static_cast<int>(m_random() % 32768u);
}

// ---- lookup -------------------------------------------------------------------

int TZ_NET_Relay::RelaySetLookup(const std::string& resolve2, const std::string& password,
                                 const std::string& resolve1, const std::string& mainLookup,
                                 const std::string& boxId, const std::string& backLookup) {
  // Built aside and moved in whole, so even a refused call replaces the earlier lookup together
  // with its found mark and notice marks.
  LookupState s;
  s.mainServer = mainLookup;
  s.backServer = backLookup;
  s.resolve1 = resolve1;
  s.resolve2 = resolve2;
  if (!RelayBlockIds(boxId, s.block1, s.block2)) {
    TraceLine("[Error]RelaySetLookup: the box ID is not six symbols of the alphabet");
    // The refusal is stored as well as returned, so RelayLookup gives the same code later without
    // sending anything.
    s.refused = CMS_ACK_BAD_ID;
  } else if (password.size() > kPasswordMax) {
    TraceLine("[Error]RelaySetLookup: the password is longer than %zu bytes", kPasswordMax);
    s.refused = CMS_ACK_BAD_PASSWORD;
  } else {
    s.fullId = BoxIdCheckSymbols(std::string_view(boxId).substr(0, BOX_ID_SHORT_SYMBOLS));
    s.password = password;
  }
  const int result = s.refused ? s.refused : 1;
  std::lock_guard lk(m_stateMutex);
  m_lookup = std::move(s);
  return result;
}

int TZ_NET_Relay::LinkCmsServer(const LookupState& state, CmsReply& reply) {
  // One placeholder address is enough to skip the exchange, and the result sends RelayLookup on to
  // the resolve step.
  if (state.mainServer == kNoServer || state.backServer == kNoServer) return CMS_ACK_NO_SERVER;
  CmsRequest req;
  req.code = CMS_REQ_LOOKUP;
  req.blockId = state.block1;
  req.fullId = state.fullId;
  req.password = state.password;
  CmsPacket packet;
  if (!BuildCmsRequest(req, packet)) return CMS_ACK_BAD_PASSWORD;

  RelayExchange ex;
  ex.name = "LinkCmsServer";
  ex.servers[0] = state.mainServer;
  ex.servers[1] = state.backServer;
  ex.port = m_settings.lookupPort;
  ex.localOffset1 = 9;
  ex.localOffset2 = 18;
  ex.bindAddress = m_settings.bindAddress;
  ex.waitUs = m_settings.lookupWaitUs;
  ex.tries = m_settings.tries;
  ex.switchAfter = m_settings.switchAfterTries;
  ex.keepServerAfterWait = true;
  ex.timeoutSleepMs = m_settings.timeoutSleepMs;
  ex.serverWaitMs = m_settings.serverWaitMs;
  ex.readLimit = CMS_LOOKUP_PACKET_SIZE;
  ex.request.assign(packet.begin(), packet.end());

  // Tracks the latest reply that parsed. If tries run out after a wait reply and then silence, the
  // result is CMS_ACK_WAIT; if an unlisted status came after the wait, it is CMS_ACK_NO_SERVER.
  bool lastAskedToWait = false;
  int status = 0;
  const RelayRun run = RunRelayExchange(
      ex, [this] { return Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        CmsReply r;
        // A datagram that does not parse neither ends the try nor changes lastAskedToWait.
        if (!ParseCmsReply(data, len, r)) return RelayVerdict::Ignore;
        lastAskedToWait = r.status == CMS_ACK_WAIT;
        if (lastAskedToWait) return RelayVerdict::Wait;
        if (!CmsStatusEnds(r.status)) return RelayVerdict::NextTry;
        // Status and reply are set only by a settling answer, so the caller's reply stays
        // untouched on every other outcome.
        status = r.status;
        reply = r;
        return RelayVerdict::Done;
      },
      m_cancel);
  switch (run) {
    case RelayRun::Answered: return status;
    case RelayRun::NoSocket: return CMS_ACK_NO_PORT;
    case RelayRun::Cancelled: return RELAY_RESULT_CANCELLED;
    case RelayRun::TriesOut: break;
  }
  return lastAskedToWait ? CMS_ACK_WAIT : CMS_ACK_NO_SERVER;
}

// Returns a status code; the four output arguments are written only when it is CMS_ACK_FOUND.
int TZ_NET_Relay::RelayLookup(std::string& passwordText, unsigned& port, std::string& address,
                              unsigned& relayValue) {
  LookupState state;
  {
    std::lock_guard lk(m_stateMutex);
    // Work goes on with a copy, so other threads can read the state while the exchange waits on
    // the network.
    state = m_lookup;
  }
  if (state.refused) return state.refused;

  auto handOut = [&](const CmsReply& r) {
    passwordText = r.passwordText;
    port = r.port;
    address = r.address;
    relayValue = r.relayValue;
    std::lock_guard lk(m_stateMutex);
    m_lookup.found = true;
    m_lookup.reply = r;
    // The servers that led to the answer are kept with it, since notices are sent to the stored
    // pair.
    m_lookup.mainServer = state.mainServer;
    m_lookup.backServer = state.backServer;
  };

  CmsReply reply;
  int status = LinkCmsServer(state, reply);
  if (status == CMS_ACK_FOUND) {
    handOut(reply);
    return status;
  }
  // Only a refusal or the lack of a server is worth asking for other servers; a wrong password, a
  // wait or a cancel goes straight back to the caller.
  if (status != CMS_ACK_REFUSED && status != CMS_ACK_NO_SERVER) return status;

  // Resolve step: new lookup servers from the resolve servers.
  const BoxQueryResult first =
      BoxQuery(state.resolve1, state.resolve2, state.block1, RELAY_KIND_61, 13, 28);
  if (first.code == RELAY_RESULT_CANCELLED) return RELAY_RESULT_CANCELLED;
  // Without a main server there is nothing to try, whereas a failed second query below just lets
  // the main address serve as backup too.
  if (first.code != 1) return CMS_ACK_NO_SERVER;
  const std::string newMain = first.reply.address;
  const BoxQueryResult second =
      BoxQuery(state.resolve1, state.resolve2, state.block2, RELAY_KIND_61, 13, 28);
  if (second.code == RELAY_RESULT_CANCELLED) return RELAY_RESULT_CANCELLED;
  const std::string newBack =
      second.code == 1 ? second.reply.address : newMain;
  // The same pair would only repeat the failed exchange. The comparison minds the order, so A and
  // B coming back as B and A is tried again.
  if (newMain == state.mainServer && newBack == state.backServer) return CMS_ACK_NO_SERVER;
  state.mainServer = newMain;
  state.backServer = newBack;
  {
    std::lock_guard lk(m_stateMutex);
    // Stored before the second attempt, so RelayGetServers reports the new pair even if that
    // attempt fails.
    m_lookup.mainServer = newMain;
    m_lookup.backServer = newBack;
  }
  // Its status is final; there is no second resolve round.
  status = LinkCmsServer(state, reply);
  if (status == CMS_ACK_FOUND) handOut(reply);
  return status;
}

void TZ_NET_Relay::RelayGetServers(std::string& mainServer, std::string& backServer) const {
  std::lock_guard lk(m_stateMutex);
  mainServer = m_lookup.mainServer;
  backServer = m_lookup.backServer;
}

int TZ_NET_Relay::GetChgTvChid(int index) const {
  // 0 stands both for an index out of range and for a lookup that has not found the box.
  if (index < 0 || index >= CMS_CHANNEL_COUNT) return 0;
  std::lock_guard lk(m_stateMutex);
  return m_lookup.found ? static_cast<int>(m_lookup.reply.channels[static_cast<std::size_t>(index)]) : 0;
}

// ---- notices ----------------------------------------------------------------------

int TZ_NET_Relay::RelayNotify(int value) {
  // 1 reports an accepted login, 2 a logout and any other value a failed login. After one found
  // lookup, the calls 1, 1, 2 send two notices: the repeated 1 is dropped, and a later 3 would be
  // too, as accepted and failed exclude each other. The result is 1 whether or not a notice goes
  // out.
  LookupState copy;
  std::uint32_t code;
  {
    std::lock_guard lk(m_stateMutex);
    LookupState& s = m_lookup;
    bool send = s.found;
    if (value == 1) {
      code = CMS_REQ_LOGIN_ACCEPTED;
      send = send && !s.accepted && !s.failed;
      // Marked under the lock before sending, so two callers at once cannot both send; a notice
      // that gets no answer does not clear the mark.
      if (send) s.accepted = true;
    } else if (value == 2) {
      code = CMS_REQ_LOGGED_OUT;
      send = send && s.accepted && !s.loggedOut;
      if (send) s.loggedOut = true;
    } else {
      code = CMS_REQ_LOGIN_FAILED;
      send = send && !s.failed && !s.accepted;
      if (send) s.failed = true;
    }
    if (!send) return 1;
    copy = s;
  }
  const std::shared_ptr<NoticeFlags> flags =
      StartNotice([this, copy = std::move(copy), code](const std::atomic<bool>& stop,
                                                       const std::function<void()>& tried) {
        RunLookupNotice(this, copy, code, stop, tried);
      });
  // The pause lets the notice leave before the caller goes on (a logout
  // closes the link next); its first datagram out, it has done its work.
  std::unique_lock lk(m_noticeMutex);
  // Returns early once the first try is made, the notice ends or a stop is set; a negative pause
  // counts as 0.
  m_noticeCv.wait_for(lk, std::chrono::milliseconds(std::max(m_settings.noticePauseMs, 0)),
                      [&] { return flags->tried.load() || flags->done.load() || m_noticeStop.load(); });
  return 1;
}

// Runs on the notice thread with its own copy of the lookup state, so a new RelaySetLookup cannot
// alter a notice under way.
void TZ_NET_Relay::RunLookupNotice(TZ_NET_Relay* self, LookupState state, std::uint32_t code,
                                   const std::atomic<bool>& stop, const std::function<void()>& tried) {
  const TZ_NET_RelaySettings& set = self->m_settings;
  // Leaving early is no hang for RelayNotify: StartNotice marks the notice done as soon as the
  // body returns.
  if (state.mainServer == kNoServer || state.backServer == kNoServer || set.lookupPort == 0) return;
  CmsRequest req;
  req.code = code;
  req.blockId = state.block1;
  req.fullId = state.fullId;
  req.password = state.password;
  // Text and relay value are handed back from the found reply, one reason why a notice needs a
  // successful lookup first.
  req.text = state.reply.text;
  req.relayValue = state.reply.relayValue;
  CmsPacket packet;
  if (!BuildCmsRequest(req, packet)) return;

  RelayExchange ex;
  ex.name = "RelayNotify";
  ex.servers[0] = state.mainServer;
  ex.servers[1] = state.backServer;
  ex.port = set.lookupPort;
  ex.localOffset1 = 11;
  ex.localOffset2 = 24;
  ex.bindAddress = set.bindAddress;
  ex.waitUs = set.noticeWaitUs;
  ex.tries = set.tries;
  ex.switchAfter = set.switchAfterTries;
  ex.timeoutSleepMs = set.timeoutSleepMs;
  ex.readLimit = CMS_LOOKUP_PACKET_SIZE;
  ex.request.assign(packet.begin(), packet.end());
  // Passes the first try on to StartNotice, which wakes the caller pausing in RelayNotify.
  ex.onTry = tried;
  RunRelayExchange(
      ex, [self] { return self->Draw(); },
      [&](const std::uint8_t* data, std::size_t len) {
        CmsReply r;
        if (!ParseCmsReply(data, len, r)) return RelayVerdict::Ignore;
        // Unlike the lookup, a notice has no final refusal: any parsed status but CMS_ACK_FOUND
        // leads to the next try.
        return r.status == CMS_ACK_FOUND ? RelayVerdict::Done : RelayVerdict::NextTry;
      },
      stop);
}

std::shared_ptr<TZ_NET_Relay::NoticeFlags> TZ_NET_Relay::StartNotice(NoticeBody body) {
  auto flags = std::make_shared<NoticeFlags>();
  std::lock_guard lk(m_noticeMutex);
  // Forget notices that have ended.
  for (auto it = m_notices.begin(); it != m_notices.end();) {
    if (it->flags->done.load()) {
      // Joining with m_noticeMutex held cannot deadlock: the thread set done under this mutex and
      // only notifies after releasing it.
      it->thread.join();
      it = m_notices.erase(it);
    } else {
      ++it;
    }
  }
  Notice n;
  n.flags = flags;
  // The mutex is still held here, so the thread cannot mark a flag before its notice is in the
  // list.
  n.thread = std::thread([this, body = std::move(body), flags] {
    auto mark = [this](std::atomic<bool>& flag) {
      {
        // Storing under the mutex keeps a waiter from testing the flag, missing the change and
        // then sleeping through the notify.
        std::lock_guard lk(m_noticeMutex);
        flag.store(true);
      }
      m_noticeCv.notify_all();
    };
    body(m_noticeStop, [&] {
      // Later tries find the flag set and skip the lock and the notify.
      if (!flags->tried.load()) mark(flags->tried);
    });
    mark(flags->done);
  });
  m_notices.push_back(std::move(n));
  return flags;
}

// Gives running notices up to boundMs to end by themselves, then tells the rest to stop and waits
// for their threads without a limit.
void TZ_NET_Relay::JoinNotices(int boundMs) {
  std::vector<Notice> notices;
  {
    std::unique_lock lk(m_noticeMutex);
    m_noticeCv.wait_for(lk, std::chrono::milliseconds(std::max(boundMs, 0)), [&] {
      for (const auto& n : m_notices)
        if (!n.flags->done.load()) return false;
      return true;
    });
    // The threads are moved out so they can be joined with the mutex free; each needs it to mark
    // itself done, and joining under it would deadlock.
    notices.swap(m_notices);
    m_noticeStop = true;
  }
  for (auto& n : notices)
    if (n.thread.joinable()) n.thread.join();
  std::lock_guard lk(m_noticeMutex);
  // Cleared only after the joins, so the old notices see the stop while later ones can run again.
  m_noticeStop = false;
}

int TZ_NET_Relay::NoticesRunning() const {
  std::lock_guard lk(m_noticeMutex);
  int running = 0;
  // Notices that have ended but await their join in the list are not counted.
  for (const auto& n : m_notices)
    if (!n.flags->done.load()) ++running;
  return running;
}

// The flag stays set until ResetCancel, so lookups started in between are cancelled as well.
void TZ_NET_Relay::Cancel() { m_cancel = true; }
void TZ_NET_Relay::ResetCancel() { m_cancel = false; }
