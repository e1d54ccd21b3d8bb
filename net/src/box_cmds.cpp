/*
 * Sends the recording-task (RC), box-file (DL) and playback (PB) requests and turns the box's
 * replies into manager events. A sender has the body built for its command and passes it to the
 * command channel; a command of 0 from the builder means nothing is sent. The constructor
 * registers one reply handler per family with the channel. Each handler matches a reply to its
 * pending request by sequence number through TakeAnswered, then picks the event from the request's
 * command and the reply's status. Reply data is copied into members first, and the events point at
 * those copies.
 */
#include "box_cmds.h"

#include <algorithm>
#include <cstring>

#include "box_bodies.h"
#include "net/TZ_NET_Manager.h"
#include "net/events.h"
#include "platform/base/log.h"

namespace {

// The task result is the four bytes at 100 in the payload, so a reply needs at least 104 bytes to
// carry one.
constexpr std::size_t kResultOffset = 100;
// This offset and the next count from the start of the header's body, not of the payload.
constexpr std::size_t kDLSizeOffset = 38;
constexpr std::size_t kDLReasonOffset = 50;

std::uint32_t GetU32(const std::uint8_t* p, std::size_t off) { return WireLoadU32(p + off); }

}  // namespace

TZ_NET_BoxCmds::TZ_NET_BoxCmds(TZ_NET_Manager* manager, TZ_NET_Cmd* channel)
    : mgr_(manager),
      ch_(channel),
      tasks_(new std::uint8_t[BOX_TASK_TABLE_MAX]()),
      listBuf_(new std::uint8_t[BOX_FILE_LIST_MAX]()) {
  // The three handlers capture `this`, so the channel must deliver no more replies once this
  // object is gone.
  ch_->SetFamilyHandler(DUD_FAMILY_RC, [this](const std::uint8_t* p, std::uint32_t l,
                                              const DUD_HEADER& h, TZ_NET_Cmd&) { OnHandleRCCmd(p, l, h); });
  ch_->SetFamilyHandler(DUD_FAMILY_DL, [this](const std::uint8_t* p, std::uint32_t l,
                                              const DUD_HEADER& h, TZ_NET_Cmd&) { OnHandleDLCmd(p, l, h); });
  ch_->SetFamilyHandler(DUD_FAMILY_PB, [this](const std::uint8_t* p, std::uint32_t l,
                                              const DUD_HEADER& h, TZ_NET_Cmd&) { OnHandlePBCmd(p, l, h); });
}

// The event's data points into this object and is overwritten by a later reply of the same kind.
// Where data is null, len may carry a value instead of a size, such as a task id, a file size or a
// reason.
void TZ_NET_BoxCmds::Raise(std::uint8_t family, std::uint32_t subcode, void* data, int len) {
  mgr_->RaiseEvent(static_cast<int>(NetEvtFamilyCode(family)), static_cast<int>(subcode),
                   static_cast<char*>(data), len);
}

// Looks the request up before taking it, so a reply of the wrong family leaves it pending. Returns
// the command of the stored request, not the one in the reply, and 0 when there is nothing to act
// on.
DUD_CMD TZ_NET_BoxCmds::TakeAnswered(std::uint8_t family, const DUD_HEADER& h) {
  const auto pending = ch_->FindPending(h.seq);
  // A number that belongs to another family's request is left to that
  // request's own reply or time-out.
  if (!pending || DudFamily(pending->cmd) != family) return 0;
  // The reply to a move to the next recording is not acted on; the request
  // ends with its time-out, silently.
  if (pending->cmd == DUD_PB_CMD05) return 0;
  // The entry can be gone by now, for instance if it timed out since the lookup; the reply is then
  // dropped.
  const auto entry = ch_->TakePending(h.seq);
  return entry ? entry->header.cmd : 0;
}

// ---- senders ---------------------------------------------------------------------

bool TZ_NET_BoxCmds::SendRC(const rc_cmd& cmd) {
  std::uint8_t payload[DUD_RC_BODY_SIZE];
  const DUD_CMD code = BoxBuildRCBody(cmd, payload);
  if (!code) return false;
  // The answer to a warning travels as a four-byte body without a payload, and is sent without the
  // reply time-out that the requests below and in the other senders get.
  if (code == DUD_RC_WARN_ANSWER) {
    std::uint8_t body[4];
    std::memcpy(body, &cmd.answer, 4);
    return ch_->SendCommand(code, body, sizeof body, nullptr, 0, false);
  }
  // RC requests carry their data as payload with no body; DL and PB requests do the reverse.
  return ch_->SendCommand(code, nullptr, 0, payload, sizeof payload, true, ch_->ReplyTimeoutFor(code));
}

bool TZ_NET_BoxCmds::SendDL(const dl_cmd& cmd) {
  std::uint8_t body[DUD_BODY_SIZE];
  const DUD_CMD code = BoxBuildDLBody(cmd, body);
  if (!code) return false;
  return ch_->SendCommand(code, body, sizeof body, nullptr, 0, true, ch_->ReplyTimeoutFor(code));
}

bool TZ_NET_BoxCmds::SendPB(const pb_cmd& cmd) {
  std::uint8_t body[DUD_BODY_SIZE];
  const DUD_CMD code = BoxBuildPBBody(cmd, body);
  if (!code) return false;
  if (code == DUD_PB_LIVE_BEGIN) return SndBoxPlayLiveBeginCmd(body);
  if (code == DUD_PB_REQUEST_FILE) {
    // One byte longer than the name field and zeroed, so a name that fills the field without a NUL
    // still ends properly in the log.
    char name[sizeof cmd.file.name + 1] = {};
    std::memcpy(name, cmd.file.name, sizeof cmd.file.name);
    TraceLine("******************* send request box file = %s", name);
  }
  return ch_->SendCommand(code, body, sizeof body, nullptr, 0, true, ch_->ReplyTimeoutFor(code));
}

// Taking the body as a reference to an array keeps `sizeof body` at DUD_BODY_SIZE; with a pointer
// it would be the pointer's size.
bool TZ_NET_BoxCmds::SndBoxPlayLiveBeginCmd(const std::uint8_t (&body)[DUD_BODY_SIZE]) {
  TraceLine("----TZ_NET_Cmd::SndBoxPlayLiveBeginCmd");
  return ch_->SendCommand(DUD_PB_LIVE_BEGIN, body, sizeof body, nullptr, 0, true,
                          ch_->ReplyTimeoutFor(DUD_PB_LIVE_BEGIN));
}

// ---- reply handlers ------------------------------------------------------------------

void TZ_NET_BoxCmds::OnHandleRCCmd(const std::uint8_t* payload, std::uint32_t len,
                                   const DUD_HEADER& h) {
  // Tested before TakeAnswered, which would find no pending request for a warning and drop it.
  if (h.cmd == DUD_RC_WARNING) {
    // Unasked, whatever its status: the task about to start.
    std::memcpy(warning_, h.body, sizeof warning_);
    Raise(DUD_FAMILY_RC, NET_EVT_RC_WARNING, warning_, static_cast<int>(sizeof warning_));
    return;
  }
  // From here on `cmd` is what was asked. The request is no longer pending, whatever the status
  // turns out to be.
  const DUD_CMD cmd = TakeAnswered(DUD_FAMILY_RC, h);
  if (!cmd) return;
  const bool done = h.status == DUD_STATUS_DONE;
  const bool hasPayload = payload && len > 0;
  // A result is read only from a payload long enough to carry it.
  const bool hasResult = hasPayload && len >= kResultOffset + 4;
  if (h.status == DUD_STATUS_PERMISSION_DENIED) {
    Raise(DUD_FAMILY_RC, NET_EVT_PERMISSION_DENIED);
    return;
  }
  switch (cmd) {
    case DUD_RC_SET_CLOCK:
    case DUD_RC_CMD02:
      if (done && hasPayload) {
        // A short reply is padded with zeros and a long one cut, so the event can give the full
        // size of clock_ each time.
        std::memset(clock_, 0, sizeof clock_);
        std::memcpy(clock_, payload, std::min<std::size_t>(len, sizeof clock_));
        Raise(DUD_FAMILY_RC, NET_EVT_RC_CLOCK_OK, clock_, static_cast<int>(sizeof clock_));
      } else {
        Raise(DUD_FAMILY_RC, NET_EVT_RC_CLOCK_FAIL);
      }
      return;
    case DUD_RC_GET_TASKS:
      if (done && hasPayload) {
        // A table longer than the buffer is cut to it.
        const std::uint32_t n = std::min<std::uint32_t>(len, BOX_TASK_TABLE_MAX);
        // Cleared first so that no rows of a longer, earlier table remain behind the new one. The
        // event gives n, the bytes copied, not the buffer size.
        std::memset(tasks_.get(), 0, BOX_TASK_TABLE_MAX);
        std::memcpy(tasks_.get(), payload, n);
        Raise(DUD_FAMILY_RC, NET_EVT_RC_TASKS, tasks_.get(), static_cast<int>(n));
      } else {
        Raise(DUD_FAMILY_RC, NET_EVT_RC_TASKS_FAIL);
      }
      return;
    case DUD_RC_ADD_TASK:
      // A reply marked done but shorter than 104 bytes counts as a failure, because there is no
      // task id to report.
      if (done && hasResult)
        Raise(DUD_FAMILY_RC, NET_EVT_RC_ADD_OK, nullptr, static_cast<int>(GetU32(payload, kResultOffset)));
      else
        Raise(DUD_FAMILY_RC, NET_EVT_RC_ADD_FAIL);
      return;
    case DUD_RC_DEL_TASK:
      if (done && hasResult) {
        const std::uint32_t id = GetU32(payload, kResultOffset);
        // The id that stands for all tasks gets an event of its own, so it is not reported as the
        // deletion of a single task.
        if (id == BOX_TASK_ID_ALL) Raise(DUD_FAMILY_RC, NET_EVT_RC_DEL_ALL_OK);
        else Raise(DUD_FAMILY_RC, NET_EVT_RC_DEL_OK, nullptr, static_cast<int>(id));
      } else {
        Raise(DUD_FAMILY_RC, NET_EVT_RC_DEL_FAIL);
      }
      return;
    case DUD_RC_MOD_TASK:
      if (done && hasResult) {
        std::memset(modResult_, 0, sizeof modResult_);
        // Only four bytes come from the reply; the memset clears whatever else modResult_ holds.
        std::memcpy(modResult_, payload + kResultOffset, 4);
        Raise(DUD_FAMILY_RC, NET_EVT_RC_MOD_OK, modResult_, static_cast<int>(sizeof modResult_));
      } else {
        Raise(DUD_FAMILY_RC, NET_EVT_RC_MOD_FAIL);
      }
      return;
    default:
      return;
  }
}

void TZ_NET_BoxCmds::OnHandleDLCmd(const std::uint8_t* payload, std::uint32_t len,
                                   const DUD_HEADER& h) {
  const DUD_CMD cmd = TakeAnswered(DUD_FAMILY_DL, h);
  if (!cmd) return;
  const std::uint32_t status = h.status;
  const bool denied = status == DUD_STATUS_PERMISSION_DENIED;
  switch (cmd) {
    case DUD_DL_LIST: {
      if (denied) {
        Raise(DUD_FAMILY_DL, NET_EVT_PERMISSION_DENIED);
        return;
      }
      if (status == DUD_STATUS_DONE_SPECIAL) {
        // The box's own reason, the first four bytes of the body, goes along in len. The same
        // event without it reports a failed request or an unreadable list.
        Raise(DUD_FAMILY_DL, NET_EVT_DL_LIST_EMPTY, nullptr, static_cast<int>(GetU32(h.body, 0)));
        return;
      }
      if (status != DUD_STATUS_DONE || !payload || len == 0) {
        Raise(DUD_FAMILY_DL, NET_EVT_DL_LIST_EMPTY);
        return;
      }
      // A list longer than the buffer is cut to it; the builder ends at the
      // last whole entry.
      const std::uint32_t n = std::min<std::uint32_t>(len, BOX_FILE_LIST_MAX);
      std::memset(listBuf_.get(), 0, BOX_FILE_LIST_MAX);
      std::memcpy(listBuf_.get(), payload, n);
      // Built apart from folders_, so a reply that cannot be read leaves the current list as it
      // was.
      BOX_FOLDER_LIST built;
      const BOX_LIST_RESULT res = BoxBuildFolderList(listBuf_.get(), n, built);
      if (!res.ok) {
        // Too short for its count: not a list; the previous one stays.
        Raise(DUD_FAMILY_DL, NET_EVT_DL_LIST_EMPTY);
        return;
      }
      if (res.stoppedEarly)
        TraceLine("box file list: stopped after %u entries at a bad entry", res.entries);
      // After the swap `built` holds the previous list and destroys it at the end of this case, so
      // pointers into that list do not outlive this reply. A list that stopped early is still
      // handed on with the entries before the bad one.
      folders_.swap(built);
      Raise(DUD_FAMILY_DL, NET_EVT_DL_LIST, &folders_, 16);
      return;
    }
    case DUD_DL_REQUEST:
      // Done carries the file size and done-special the reason for the refusal, each in len. Other
      // statuses except a denial are a refusal without a reason.
      if (status == DUD_STATUS_DONE)
        Raise(DUD_FAMILY_DL, NET_EVT_DL_FILE_SIZE, nullptr, static_cast<int>(GetU32(h.body, kDLSizeOffset)));
      else if (status == DUD_STATUS_DONE_SPECIAL)
        Raise(DUD_FAMILY_DL, NET_EVT_DL_REFUSED, nullptr, static_cast<int>(GetU32(h.body, kDLReasonOffset)));
      else if (denied)
        Raise(DUD_FAMILY_DL, NET_EVT_PERMISSION_DENIED);
      else
        Raise(DUD_FAMILY_DL, NET_EVT_DL_REFUSED);
      return;
    case DUD_DL_START:
      // Only a denial is reported; a start that succeeds or fails otherwise raises no event here.
      if (denied) Raise(DUD_FAMILY_DL, NET_EVT_PERMISSION_DENIED);
      return;
    case DUD_DL_END:
      // The reverse of the start: a denied end is silent, and each other status gives an OK or a
      // FAIL.
      if (denied) return;
      Raise(DUD_FAMILY_DL, status == DUD_STATUS_DONE ? NET_EVT_DL_END_OK : NET_EVT_DL_END_FAIL);
      return;
    case DUD_DL_DELETE:
      if (denied) Raise(DUD_FAMILY_DL, NET_EVT_PERMISSION_DENIED);
      else Raise(DUD_FAMILY_DL, status == DUD_STATUS_DONE ? NET_EVT_DL_DELETE_OK : NET_EVT_DL_DELETE_FAIL);
      return;
    default:
      return;
  }
}

// PB replies are judged by the header alone; the payload is not looked at.
void TZ_NET_BoxCmds::OnHandlePBCmd(const std::uint8_t*, std::uint32_t, const DUD_HEADER& h) {
  const DUD_CMD cmd = TakeAnswered(DUD_FAMILY_PB, h);
  if (!cmd) return;
  const std::uint32_t status = h.status;
  if (status == DUD_STATUS_PERMISSION_DENIED) {
    Raise(DUD_FAMILY_PB, NET_EVT_PERMISSION_DENIED);
    return;
  }
  const bool done = status == DUD_STATUS_DONE;
  const bool refused = status == DUD_STATUS_DONE_SPECIAL;
  if (cmd == DUD_PB_REQUEST_FILE) {
    if (done || refused) {
      // The body is kept for a refusal as well as for a success, so the receiver gets the box's
      // details in both cases; len is 1 for success and 0 for refusal.
      std::memcpy(pbReply_, h.body, sizeof pbReply_);
      Raise(DUD_FAMILY_PB, done ? NET_EVT_PB_FILE_OK : NET_EVT_PB_FILE_FAIL, pbReply_, done ? 1 : 0);
    } else {
      Raise(DUD_FAMILY_PB, NET_EVT_PB_FILE_FAIL);
    }
    return;
  }
  // The remaining commands differ only in their pair of events, so the switch picks the pair and
  // the status test after it is shared.
  std::uint32_t ok = 0, fail = 0;
  switch (cmd) {
    case DUD_PB_LIVE_BEGIN: ok = NET_EVT_PB_LIVE_OK; fail = NET_EVT_PB_LIVE_FAIL; break;
    case DUD_PB_STOP: ok = NET_EVT_PB_STOP_OK; fail = NET_EVT_PB_STOP_FAIL; break;
    case DUD_PB_CMD04: ok = NET_EVT_PB_CMD04_OK; fail = NET_EVT_PB_CMD04_FAIL; break;
    default: return;
  }
  if (done) Raise(DUD_FAMILY_PB, ok, nullptr, 1);
  else if (refused) Raise(DUD_FAMILY_PB, fail);
  // Any other status ends the request without an event.
}
