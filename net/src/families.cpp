/*
 * Turns requests for the login, TV, IR and account families into numbered messages, and the box's
 * replies into events. A request that awaits a reply sits in the channel's pending list; the
 * family's handler, run on the parse thread, claims it there by sequence number and stops if the
 * reply timer got it first. A scan keeps its entry through many replies, while the other requests
 * end with one. Sending an IR table takes two steps: an announcement, then the raw bytes, sent
 * from the handler of the announcement's reply while other senders wait.
 */
#include "families.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "net/event_records.h"
#include "net/TZ_NET_Manager.h"
#include "net/events.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/text.h"

namespace {

constexpr std::uint32_t kIrPieceBytes = 1440;
constexpr std::size_t kRmNameBytes = 68;
constexpr std::size_t kAccountTextBytes = 33;
// One selector byte and four text fields: 1 + 4 * 33 = 133.
constexpr std::size_t kPasswordBodyBytes = 133;
constexpr std::uint32_t kMaxChannels = 128;
constexpr std::uint32_t kChannelTableNameBytes = 32;
constexpr std::uint32_t kChannelRecordBytes = 40;
constexpr std::uint8_t kStateFamily = 0x09;  // NET_EVT_STATE
constexpr DUD_CMD kAccountEndOnly1 = 0x0401003F;
constexpr DUD_CMD kAccountEndOnly2 = 0x0404003F;

// The stores go through a volatile pointer so the compiler must keep them; a plain memset on a
// buffer that is not read again may be removed, leaving the password in memory.
void Wipe(void* p, std::size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

void PutU32(std::uint8_t* body, std::size_t off, std::uint32_t v) { WireStoreU32(body + off, v); }
std::uint32_t GetU32(const std::uint8_t* body, std::size_t off) { return WireLoadU32(body + off); }

}  // namespace

// The fields lie back to back, so their order here is the wire layout: user name at 2, password at
// 35, the network byte at 68, the last channel at 76 and its frequency at 80. SendLogout fills
// bytes of the same layout by index, so moving a field here means changing it there too. False
// means a field did not fit.
bool DudBuildLoginBody(const LOGIN_PM& pm, int netStat, std::uint8_t (&out)[DUD_LOGIN_BODY_SIZE]) {
  std::memset(out, 0, sizeof out);
  WireWriter w(out, sizeof out);
  w.U8(0);
  w.U8(pm.relayLookup == 1 ? static_cast<std::uint8_t>(pm.relayValue & 0xFF) : 0);
  std::string user = ReadField(pm.userName, sizeof pm.userName);
  std::string password = ReadField(pm.password, sizeof pm.password);
  w.Text(user, 33);
  w.Text(password, 33);
  // The password now also stands in out, which the caller has to wipe after sending.
  Wipe(password.data(), password.size());
  w.U8(netStat == NET_STAT_LAN ? 0 : 1);
  w.U8(static_cast<std::uint8_t>(pm.videoSource & 0xFF));
  w.U8(1);
  w.U8(static_cast<std::uint8_t>(pm.videoQuality & 0xFF));
  w.Zeros(4);
  w.U32(pm.lastChannelId);
  w.U32(pm.lastChannelFreq);
  w.Zeros(3);
  w.U8(static_cast<std::uint8_t>(pm.boxFullResend & 0xFF));
  w.U32(1);
  return w.Ok();
}

// The handlers capture this, so the object must stay alive for as long as the channel may call
// them. Both IR buffers have the largest permitted size from the start, so the checks against
// IR_TABLE_MAX_BYTES elsewhere are what keep copies within them.
TZ_NET_CmdFamilies::TZ_NET_CmdFamilies(TZ_NET_Manager* manager, TZ_NET_Cmd* channel)
    : mgr_(manager),
      ch_(channel),
      irTable_(new std::uint8_t[IR_TABLE_MAX_BYTES]()),
      irUpload_(new std::uint8_t[IR_TABLE_MAX_BYTES]()) {
  std::memset(loginBody_, 0, sizeof loginBody_);
  std::memset(refusal_, 0, sizeof refusal_);
  std::memset(scanBody_, 0, sizeof scanBody_);
  ch_->SetFamilyHandler(DUD_FAMILY_LOGIN, [this](const std::uint8_t* p, std::uint32_t l,
                                                 const DUD_HEADER& h, TZ_NET_Cmd&) { OnLogin(p, l, h); });
  ch_->SetFamilyHandler(DUD_FAMILY_TV, [this](const std::uint8_t* p, std::uint32_t l,
                                              const DUD_HEADER& h, TZ_NET_Cmd&) { OnTV(p, l, h); });
  ch_->SetFamilyHandler(DUD_FAMILY_RM, [this](const std::uint8_t* p, std::uint32_t l,
                                              const DUD_HEADER& h, TZ_NET_Cmd&) { OnRM(p, l, h); });
  ch_->SetFamilyHandler(DUD_FAMILY_ACCOUNT,
                        [this](const std::uint8_t* p, std::uint32_t l, const DUD_HEADER& h,
                               TZ_NET_Cmd&) { OnAccount(p, l, h); });
}

// len is not always a byte count. Events without data use it for a number, such as the user mask
// or an error code, and the channel table event packs two values into it.
void TZ_NET_CmdFamilies::Raise(std::uint8_t family, std::uint32_t subcode, void* data, int len) {
  mgr_->RaiseEvent(static_cast<int>(NetEvtFamilyCode(family)), static_cast<int>(subcode),
                   static_cast<char*>(data), len);
}

void TZ_NET_CmdFamilies::Denied(std::uint8_t family) {
  Raise(family, NET_EVT_PERMISSION_DENIED);
}

// ---- login ---------------------------------------------------------------------

bool TZ_NET_CmdFamilies::SendLogin(const LOGIN_PM& pm) {
  // Set before the request goes out, because OnLogin reads it on the parse thread to decide
  // whether the owner hears of the result.
  ch_->m_relayLookup = pm.relayLookup == 1 ? 1 : 0;
  std::uint8_t body[DUD_LOGIN_BODY_SIZE];
  bool ok = DudBuildLoginBody(pm, mgr_->NetGetNetStat(), body);
  // The same bytes go out twice, as the inline body and as the payload.
  if (ok)
    ok = ch_->SendCommand(DUD_LOGIN, body, sizeof body, body, sizeof body, true,
                          ch_->ReplyTimeoutFor(DUD_LOGIN));
  // Reached on failure too, so the password does not stay on the stack when building or sending
  // fails.
  Wipe(body, sizeof body);
  return ok;
}

bool TZ_NET_CmdFamilies::SendLogout() {
  // An accepted login sets the count back to 0. A second logout before that finds it at 1 and
  // skips the notice.
  if (ch_->m_relayLookup == 1 && ch_->m_logoutNotices < 1) {
    if (ch_->Owner()) ch_->Owner()->RelayNotify(2);
    ++ch_->m_logoutNotices;
  }
  std::uint8_t body[DUD_LOGIN_BODY_SIZE] = {};
  body[1] = mgr_->NetGetUserType() != 0 ? 1 : 0;
  body[68] = mgr_->NetGetNetStat() == NET_STAT_LAN ? 0 : 1;
  body[70] = 1;
  // Sent without a pending entry, so nothing times out if the box stays silent, and OnLogin drops
  // a reply by its command.
  return ch_->SendCommand(DUD_LOGOUT, body, sizeof body, nullptr, 0, false);
}

void TZ_NET_CmdFamilies::OnLogin(const std::uint8_t*, std::uint32_t, const DUD_HEADER& h) {
  if (h.cmd != DUD_LOGIN) return;  // a logout reply is ignored
  // Null means that the time-out already answered this login or that the number is unknown; a late
  // reply must then change no state.
  if (!ch_->TakePending(h.seq)) return;
  const bool relay = ch_->m_relayLookup == 1;
  switch (h.status) {
    case DUD_STATUS_LOGIN_OK: {
      ch_->m_logoutNotices = 0;
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(1);
      // Copied into a member so that the event's data points at storage that outlasts this call.
      std::memcpy(loginBody_, h.body, sizeof loginBody_);
      NET_LOGIN_REPLY reply;
      NetRead(loginBody_, sizeof loginBody_, reply);  // 128 bytes: always readable
      // User type, resolution, source and login state are all set before the login event goes out,
      // so a listener that queries the manager from the event finds them in place.
      mgr_->NetSetUserType(reply.userType == 0 ? 0 : 1);
      // Only codes the rest of the library can read are stored.
      const int resolution = reply.resolution;
      const int source = reply.videoSource;
      if (resolution >= 0 && resolution <= 9) mgr_->NetSetCurResolution(static_cast<unsigned>(resolution));
      if (source >= 0 && source <= 3) mgr_->NetSetCurVideoSourceState(static_cast<unsigned>(source));
      TraceLine("====================Video Source is:==================%d", source);
      Raise(kStateFamily, NET_EVT_STATE_USER_MASK, nullptr, h.userMask);
      mgr_->SetLoggedIn(true);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_OK, loginBody_, static_cast<int>(sizeof loginBody_));
      return;
    }
    case DUD_STATUS_LOGIN_REFUSED1:
    case DUD_STATUS_LOGIN_REFUSED2:
      // In the refusal cases the error is set and the relay owner told before the event is raised.
      // The event carries the same error code in its length argument.
      mgr_->NetSetNetError(NET_ERROR_LOGIN_REFUSED);
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(-1);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, NET_ERROR_LOGIN_REFUSED);
      return;
    case DUD_STATUS_REFUSED_TEXT:
      mgr_->NetSetNetError(NET_ERROR_LOGIN_TEXT);
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(-1);
      // Of the refusals, this one alone passes the reply body on, as the event's data.
      std::memcpy(refusal_, h.body, sizeof refusal_);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_FAIL, refusal_, NET_ERROR_LOGIN_TEXT);
      return;
    case DUD_STATUS_REFUSED:
      mgr_->NetSetNetError(NET_ERROR_LOGIN_206);
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(-1);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, NET_ERROR_LOGIN_206);
      return;
    case DUD_STATUS_REFUSED3:
    case DUD_STATUS_REFUSED4:
      mgr_->NetSetNetError(NET_ERROR_LOGIN_207);
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(-1);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, NET_ERROR_LOGIN_207);
      return;
    default:
      // An unlisted status leaves the manager's error as it was and reports code 0.
      if (relay && ch_->Owner()) ch_->Owner()->RelayNotify(-1);
      Raise(DUD_FAMILY_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, 0);
      return;
  }
}

// ---- TV --------------------------------------------------------------------------

bool TZ_NET_CmdFamilies::SendTV(const tv_cmd& cmd) {
  // The body starts zeroed and each case writes just its own fields, so unused offsets go out as
  // 0. An unknown type returns before a sequence number is spent.
  std::uint8_t body[DUD_BODY_SIZE] = {};
  DUD_CMD code = 0;
  const void* payload = nullptr;
  std::uint32_t payloadLen = 0;
  switch (cmd.type) {
    case 0:
      code = DUD_TV_SET_CHANNEL;
      PutU32(body, 0, cmd.freq);
      PutU32(body, 28, cmd.channel_id);
      break;
    case 1: {
      code = DUD_TV_SCAN;
      // With a frequency range the limits go to 16 and 20 and cmd.air is not looked at; without
      // one, cmd.air picks the value at 12 and the limits stay 0.
      const bool range = cmd.freq_mode != 0;
      PutU32(body, 4, range ? 0x46 : 0x43);
      PutU32(body, 8, cmd.region);
      if (range) {
        PutU32(body, 16, cmd.freq_low);
        PutU32(body, 20, cmd.freq_high);
      } else {
        PutU32(body, 12, cmd.air ? 0x41 : 0x43);
      }
      break;
    }
    case 2:
      code = DUD_TV_STOP_SCAN;
      PutU32(body, 8, cmd.region);
      break;
    case 3:
      code = DUD_TV_GET_TABLE;
      break;
    case 4:
      code = DUD_TV_CMD05;
      PutU32(body, 0, cmd.region);
      break;
    case 5:
      code = DUD_TV_PUT_TABLE;
      // A length without data is refused, while a zero length sends the command with no payload,
      // even if a pointer was given.
      if (cmd.table_len && !cmd.table_data) return false;
      payload = cmd.table_len ? cmd.table_data : nullptr;
      payloadLen = cmd.table_len;
      break;
    case 6:
      code = DUD_TV_CMD30;
      PutU32(body, 0, cmd.key_code);
      break;
    default:
      return false;
  }
  // Numbered and sent under the send lock, so the scan's number is known
  // before its first reply can arrive.
  auto lock = ch_->SendLock();
  DUD_HEADER h = DudMakeHeader(code, ch_->NextSequence());
  std::memcpy(h.body, body, sizeof body);
  h.payloadLen = payload ? payloadLen : 0;
  if (code == DUD_TV_SCAN) scanSeq_ = h.seq;
  return ch_->SendRealCmd(&h, h.payloadLen, payload, true, ch_->ReplyTimeoutFor(code));
}

void TZ_NET_CmdFamilies::OnTV(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h) {
  // Only a look, not a claim: a scan reply may have to leave the entry in the list. The branch
  // below follows the command that was sent, not the one in the reply.
  const auto pending = ch_->FindPending(h.seq);
  if (!pending) return;
  const DUD_CMD cmd = pending->cmd;
  const std::uint32_t status = h.status;

  if (cmd == DUD_TV_SCAN && status == DUD_STATUS_DONE) {
    // States 1 to 3 keep the scan alive: 1 reports progress, 2 a found channel, and 3 merely
    // extends the time-out without an event. Another value, such as 0 or 4, ends the scan.
    const std::uint32_t state = GetU32(h.body, 24);
    if (state >= 1 && state <= 3) {
      // Still scanning: the request stays pending with a fresh time-out.
      if (!ch_->RearmPending(h.seq, ch_->Settings().scanRearmMs)) return;
      if (state == 1) {
        Raise(DUD_FAMILY_TV, NET_EVT_TV_SCAN_PROGRESS);
      } else if (state == 2) {
        // One buffer serves all found channels, so the next one overwrites this one.
        std::memcpy(scanBody_, h.body, sizeof scanBody_);
        TraceLine("TZ_NET_Cmd::OnHandleTVCmd-- get a CHN, Freq:%u, No:%u", GetU32(scanBody_, 32),
                  GetU32(scanBody_, 28));
        Raise(DUD_FAMILY_TV, NET_EVT_TV_SCAN_FOUND, scanBody_, static_cast<int>(sizeof scanBody_));
      }
      return;
    }
    if (!ch_->TakePending(h.seq)) return;
    Raise(DUD_FAMILY_TV, NET_EVT_TV_SCAN_END);
    return;
  }
  // From here the reply is final. Losing the race for the entry means the timer, or a stop that
  // ended the scan, has already dealt with it.
  if (!ch_->TakePending(h.seq)) return;

  switch (cmd) {
    case DUD_TV_SET_CHANNEL:
      if (status == DUD_STATUS_DONE) Raise(DUD_FAMILY_TV, NET_EVT_TV_SET_CHANNEL_OK);
      else if (status == DUD_STATUS_PERMISSION_DENIED) Denied(DUD_FAMILY_TV);
      else Raise(DUD_FAMILY_TV, NET_EVT_TV_SET_CHANNEL_FAIL);
      return;
    case DUD_TV_SCAN:
      // A scan comes here only with a status other than done; the done case was handled above.
      if (status == DUD_STATUS_PERMISSION_DENIED) Denied(DUD_FAMILY_TV);
      else Raise(DUD_FAMILY_TV, NET_EVT_TV_SCAN_END);
      return;
    case DUD_TV_STOP_SCAN: {
      // Ends the scan in progress too, whatever the status; no event.
      const std::uint32_t scan = scanSeq_.exchange(0);
      // The number may belong to a scan that has already ended; it is then no longer in the list
      // and this does nothing. Otherwise dropping the entry also drops its timer, so no time-out
      // follows for the stopped scan.
      if (scan) ch_->TakePending(scan);
      return;
    }
    case DUD_TV_GET_TABLE: {
      // A denied status may still come with a table, which is then delivered like any other; the
      // listener tells the two apart by the status in the event.
      if (status == DUD_STATUS_DONE || status == DUD_STATUS_PERMISSION_DENIED) {
        if (payload && len >= 4) {
          const std::uint32_t count = GetU32(payload, 0);
          // The table must hold its name and every record it counts.
          const std::uint64_t need = 4ull + kChannelTableNameBytes +
                                     static_cast<std::uint64_t>(count) * kChannelRecordBytes;
          // Two channels need 4 + 32 + 2 * 40 = 116 bytes. The sum is made in 64 bits, so a huge
          // count cannot wrap round to a small need.
          if (count <= kMaxChannels && need <= len) {
            // The data starts after the count, at the table's name. The count goes in the upper 16
            // bits and the status in the lower: 3 channels give 0x30000 plus the status. With at
            // most 128 channels the value stays positive.
            Raise(DUD_FAMILY_TV, NET_EVT_TV_TABLE, const_cast<std::uint8_t*>(payload + 4),
                  static_cast<int>((count << 16) | (status & 0xFFFF)));
            return;
          }
        }
      }
      Raise(DUD_FAMILY_TV, NET_EVT_TV_TABLE_END);
      return;
    }
    case DUD_TV_CMD05:
      Raise(DUD_FAMILY_TV, status == DUD_STATUS_DONE ? NET_EVT_TV_CMD05_OK : NET_EVT_TV_CMD05_FAIL);
      return;
    case DUD_TV_PUT_TABLE:
      if (status == DUD_STATUS_DONE) Raise(DUD_FAMILY_TV, NET_EVT_TV_PUT_TABLE_OK);
      else if (status == DUD_STATUS_PERMISSION_DENIED) Denied(DUD_FAMILY_TV);
      else Raise(DUD_FAMILY_TV, NET_EVT_TV_PUT_TABLE_FAIL);
      return;
    case DUD_TV_CMD30:
      // Success is silent; an event is raised only for a denial or another status.
      if (status == DUD_STATUS_DONE) return;
      if (status == DUD_STATUS_PERMISSION_DENIED) Denied(DUD_FAMILY_TV);
      else Raise(DUD_FAMILY_TV, NET_EVT_TV_CMD30_DONE);
      return;
    default:
      return;
  }
}

// ---- IR ----------------------------------------------------------------------------

bool TZ_NET_CmdFamilies::SendRM(const rm_cmd& cmd) {
  static constexpr DUD_CMD kCodes[] = {DUD_RM_LEARN_BEGIN, DUD_RM_LEARN_END, DUD_RM_LEARN_KEY,
                                       DUD_RM_CMD04,       DUD_RM_GET_TABLE, DUD_RM_PUT_TABLE};
  // Must come before the lookup: kCodes has entries for types 0 to 5, in that order.
  if (cmd.type > 5) return false;
  const DUD_CMD code = kCodes[cmd.type];
  std::uint8_t body[DUD_BODY_SIZE] = {};
  // Types 0 to 3 share one layout, the key number at 0 and the name at 4. Types 0 and 1 send 0 as
  // the key number.
  if (cmd.type <= 3) {
    WireWriter w(body, sizeof body);
    w.U32(cmd.type >= 2 ? cmd.key_no : 0);
    // A name longer than its field, or with a character the code page
    // lacks, is refused rather than cut or sent with a '?'.
    std::string name = cmd.remote_name_bytes;
    // A name already given in bytes wins over the wide one. An empty wide name is allowed and is
    // sent as an empty field.
    if (name.empty() && !TryWideToAnsi(cmd.remote_name, name) && !cmd.remote_name.empty()) return false;
    if (!w.Text(name, kRmNameBytes)) return false;
  }
  if (code != DUD_RM_PUT_TABLE)
    return ch_->SendCommand(code, body, sizeof body, nullptr, 0, true, ch_->ReplyTimeoutFor(code));

  // Keeps the copy below within irUpload_ and rules out an announcement with nothing to follow it.
  if (!cmd.table_data || cmd.table_len == 0 || cmd.table_len > IR_TABLE_MAX_BYTES) return false;
  {
    // The caller's buffer may go away after the call.
    std::lock_guard lk(uploadMutex_);
    // uploadMutex_ is released before the send lock is taken. UploadIrTable takes the send lock
    // first and then this mutex, so holding both here would reverse the order and could deadlock.
    std::memcpy(irUpload_.get(), cmd.table_data, cmd.table_len);
    irUploadLen_ = cmd.table_len;
  }
  PutU32(body, 68, cmd.table_len);
  // Announced under the send lock: no message of another thread may come
  // between the announcement and the table.
  auto lock = ch_->SendLock();
  // Comes before the send, since the reply may arrive at once and start the upload. This thread
  // already holds the send lock, so its own SendCommand does not wait for the upload to end.
  ch_->AnnounceUpload();
  const bool ok =
      ch_->SendCommand(code, body, sizeof body, nullptr, 0, true, ch_->ReplyTimeoutFor(code));
  // No reply will come for an announcement that never went out.
  if (!ok) ch_->m_keepAlive = 1;
  return ok;
}

bool TZ_NET_CmdFamilies::UploadIrTable() {
  // The send lock is held for the whole upload: no other message, keep-alive
  // included, lands inside the table's bytes.
  auto lock = ch_->UploadLock();
  // Held to the end, so another SendRM cannot replace the table while its bytes are going out.
  std::lock_guard lk(uploadMutex_);
  ch_->m_keepAlive = 0;
  const std::uint32_t len = irUploadLen_;
  const std::uint8_t* data = irUpload_.get();
  TraceLine("send,g_ir_to_box_len = %u", len);
  if (len) TraceLine("g_ir_to_box_data: %x", data[0]);
  TraceLine("begin send ir table time:%u", static_cast<unsigned>(GetTickCount()));
  std::uint32_t off = 0;
  bool ok = true;
  while (off < len) {
    // A table of 3000 bytes goes out as 1440, 1440 and 120.
    const std::uint32_t piece = std::min(kIrPieceBytes, len - off);
    // SendRaw sends the rest of a piece after a partial send.
    if (ch_->UploadsAborted() || !ch_->SendRaw(data + off, piece)) {
      TraceLine("send ir table error:%d", 0);
      ok = false;
      break;
    }
    off += piece;
    TraceLine("first send len = %u,now count len:%u", piece, off);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TraceLine("end send ir table time:%u", static_cast<unsigned>(GetTickCount()));
  if (ok) TraceLine("send ir table successful,send size:%u", off);
  // Success and failure both pass here. Without it the senders held back by the announcement would
  // go on waiting while the link is up.
  ch_->m_keepAlive = 1;
  return ok;
}

void TZ_NET_CmdFamilies::OnRM(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h) {
  // An IR request has a single reply, so the entry is claimed at once. This also stops the reply
  // timer, which therefore cannot report a time-out during a long upload.
  const auto entry = ch_->TakePending(h.seq);
  if (!entry) return;
  const DUD_CMD cmd = entry->header.cmd;
  const std::uint32_t status = h.status;
  const bool denied = status == DUD_STATUS_PERMISSION_DENIED;
  switch (cmd) {
    case DUD_RM_LEARN_BEGIN:
    case DUD_RM_LEARN_END:
      return;
    case DUD_RM_LEARN_KEY:
      if (denied) Denied(DUD_FAMILY_RM);
      else Raise(DUD_FAMILY_RM, NET_EVT_RM_LEARN_KEY, nullptr, status == DUD_STATUS_DONE ? 1 : 0);
      return;
    case DUD_RM_CMD04:
      if (status == DUD_STATUS_DONE) return;
      if (denied) Denied(DUD_FAMILY_RM);
      else Raise(DUD_FAMILY_RM, NET_EVT_RM_CMD04_DONE);
      return;
    case DUD_RM_GET_TABLE:
      if (denied) {
        Denied(DUD_FAMILY_RM);
      } else if (status == DUD_STATUS_DONE && payload && len > 0 && len <= IR_TABLE_MAX_BYTES) {
        // Clears what a longer earlier table would leave behind the new one.
        std::memset(irTable_.get(), 0, IR_TABLE_MAX_BYTES);
        std::memcpy(irTable_.get(), payload, len);
        Raise(DUD_FAMILY_RM, NET_EVT_RM_TABLE, irTable_.get(), static_cast<int>(len));
      } else {
        Raise(DUD_FAMILY_RM, NET_EVT_RM_TABLE_FAIL);
      }
      return;
    case DUD_RM_PUT_TABLE:
      if (status == DUD_STATUS_DONE) {
        // Sends the whole table on the parse thread, so no further replies are handled until it
        // returns. The send lock is free again by the time the event is raised.
        const bool ok = UploadIrTable();
        Raise(DUD_FAMILY_RM, ok ? NET_EVT_RM_PUT_TABLE_OK : NET_EVT_RM_PUT_TABLE_FAIL);
        return;
      }
      // The box turned the table down, so no upload will set the flag again; senders are let go
      // before the event.
      ch_->m_keepAlive = 1;
      if (denied) Denied(DUD_FAMILY_RM);
      else Raise(DUD_FAMILY_RM, NET_EVT_RM_PUT_TABLE_FAIL);
      return;
    default:
      return;
  }
}

// ---- account -------------------------------------------------------------------------

bool TZ_NET_CmdFamilies::SendAccount(const account_cmd& cmd) {
  if (cmd.type <= 3) return true;  // known, nothing to send
  if (cmd.type == 6)
    return ch_->SendCommand(DUD_ACCOUNT_CMD02, nullptr, 0, nullptr, 0, true,
                            ch_->ReplyTimeoutFor(DUD_ACCOUNT_CMD02));
  if (cmd.type != 4 && cmd.type != 5) return false;
  // At 133 bytes this exceeds the 128 of the inline body, so it travels as payload and the body
  // stays empty.
  std::uint8_t payload[kPasswordBodyBytes] = {};
  WireWriter w(payload, sizeof payload);
  std::string user = WideToAnsi(cmd.user_name);
  std::string password = WideToAnsi(cmd.password);
  w.U8(cmd.type == 4 ? 0 : 1);
  // Type 4 puts the user name at 1 and the password at 34, leaving the rest zero. Type 5 skips 66
  // bytes, so they land at 67 and 100 and end exactly at 133.
  if (cmd.type == 5) w.Zeros(2 * kAccountTextBytes);
  // Texts longer than their fields are refused rather than cut.
  w.Text(user, kAccountTextBytes);
  w.Text(password, kAccountTextBytes);
  Wipe(password.data(), password.size());
  bool ok = w.Ok();
  if (ok)
    ok = ch_->SendCommand(DUD_ACCOUNT_SET_PASSWORD, nullptr, 0, payload, sizeof payload, true,
                          ch_->ReplyTimeoutFor(DUD_ACCOUNT_SET_PASSWORD));
  // Runs whether or not the message was built and sent. The pending entry holds its own copy and
  // wipes it when it is destroyed.
  Wipe(payload, sizeof payload);
  return ok;
}

void TZ_NET_CmdFamilies::OnAccount(const std::uint8_t* payload, std::uint32_t len,
                                   const DUD_HEADER& h) {
  const auto entry = ch_->TakePending(h.seq);
  if (!entry) return;
  const DUD_CMD cmd = entry->header.cmd;
  // For these two codes the reply just ends the request and its timer, with no event.
  if (cmd == kAccountEndOnly1 || cmd == kAccountEndOnly2) return;
  const std::uint32_t status = h.status;
  if (status == DUD_STATUS_PERMISSION_DENIED) {
    // A denial of a command not named here is dropped without an event.
    if (cmd == DUD_ACCOUNT_SET_PASSWORD || cmd == DUD_ACCOUNT_CMD02) Denied(DUD_FAMILY_ACCOUNT);
    return;
  }
  if (cmd == DUD_ACCOUNT_SET_PASSWORD) {
    Raise(DUD_FAMILY_ACCOUNT, status == DUD_STATUS_DONE ? NET_EVT_ACCOUNT_SET_PASSWORD_OK
                                                       : NET_EVT_ACCOUNT_SET_PASSWORD_FAIL);
  } else if (cmd == DUD_ACCOUNT_CMD02) {
    // A done status alone is not enough: without payload bytes the request counts as failed.
    Raise(DUD_FAMILY_ACCOUNT, status == DUD_STATUS_DONE && payload && len
                                  ? NET_EVT_ACCOUNT_CMD02_OK
                                  : NET_EVT_ACCOUNT_CMD02_FAIL);
  }
}
