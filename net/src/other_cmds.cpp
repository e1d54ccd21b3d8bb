/*
 * Turns calls into small fixed-layout requests on the command channel and turns the box's replies
 * into manager events. A sender packs its arguments and the channel keeps the request pending;
 * OnOther later matches the reply by sequence number and raises the event for the stored command.
 * A software update takes three steps: CopyUpdateFile stores the image, SendUpdate announces its
 * length, and a reply with status done makes OnOther run UploadImage. Both update steps take the
 * channel's lock before imageMutex_, and keep-alives must be switched on again on each path that
 * ends an update.
 */
#include "other_cmds.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/TZ_NET_Manager.h"
#include "net/events.h"
#include "net/upload.h"
#include "net/wire.h"
#include "platform/base/log.h"

namespace {

constexpr std::uint8_t kStateFamily = 0x09;  // NET_EVT_STATE
constexpr int kChunkPauseMs = 1;             // lets the box write the image as it comes
constexpr std::uint32_t kFormatResultValue = 200;

// Reads through the wire reader because callers pass odd offsets such as 1 and 5, where a plain
// 32-bit load would be misaligned.
std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  WireReader r(h.body, sizeof h.body);
  r.Seek(off);
  return r.U32();
}

// Compares the whole unsigned value before SendSetSource narrows it to a byte: 0x143 would narrow
// to 'C' (0x43) but is rejected here.
bool IsSourceLetter(unsigned s) { return s == 'C' || s == 'S' || s == 'T' || s == 'D'; }

}  // namespace

bool UploadImageChunks(const std::uint8_t* image, std::uint32_t len, const UploadSendFn& send,
                       const UploadProgressFn& progress, int pauseMs) {
  // An empty image is a success with nothing sent, so a null pointer is refused only together with
  // a length.
  if (len && !image) return false;
  std::uint8_t chunk[UPLOAD_CHUNK_HEAD + UPLOAD_CHUNK_DATA_MAX];
  std::uint32_t done = 0;
  while (done < len) {
    // Each chunk is full except perhaps the last: an image one byte longer than the maximum goes
    // out as two chunks, the second with a single data byte.
    const std::uint32_t n = std::min(len - done, UPLOAD_CHUNK_DATA_MAX);
    WireWriter w(chunk, sizeof chunk);
    w.U16(UPLOAD_CHUNK_MARK);
    // The count covers the data only, not the chunk head, and the cast keeps it whole only while
    // the data maximum fits 16 bits.
    w.U16(static_cast<std::uint16_t>(n));
    w.Bytes(image + done, n);
    const std::size_t total = UPLOAD_CHUNK_HEAD + n;
    std::size_t off = 0;
    // send may take fewer bytes than offered, so the rest of the chunk is offered again until head
    // and data are both out.
    while (off < total) {
      const long sent = send(chunk + off, total - off);
      // Zero counts as failure too; otherwise a sender that makes no headway would keep this loop
      // spinning.
      if (sent <= 0) return false;
      off += std::min<std::size_t>(static_cast<std::size_t>(sent), total - off);
    }
    done += n;
    // Progress is the running total of image bytes, chunk heads excluded, and is reported only
    // once the whole chunk is out.
    if (progress) progress(done);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

// The image buffer is allocated once at full size, so storing an image later needs no allocation.
// The handler captures this, so the object must stay alive as long as the channel can still call
// it.
TZ_NET_OtherCmds::TZ_NET_OtherCmds(TZ_NET_Manager* manager, TZ_NET_Cmd* channel)
    : mgr_(manager), ch_(channel), image_(new std::uint8_t[UPDATE_IMAGE_MAX_BYTES + 1]()) {
  std::memset(boxInfo_, 0, sizeof boxInfo_);
  std::memset(formatResult_, 0, sizeof formatResult_);
  ch_->SetFamilyHandler(DUD_FAMILY_OTHER, [this](const std::uint8_t* p, std::uint32_t l,
                                                 const DUD_HEADER& h, TZ_NET_Cmd&) { OnOther(p, l, h); });
}

// Data is passed on as a bare pointer, so it has to outlive the call if a receiver keeps it. With
// null data, len serves as a plain number, such as the bytes sent so far or the
// NET_UPDATE_BROKE_OFF mark.
void TZ_NET_OtherCmds::Raise(std::uint8_t family, std::uint32_t subcode, void* data, int len) {
  mgr_->RaiseEvent(static_cast<int>(NetEvtFamilyCode(family)), static_cast<int>(subcode),
                   static_cast<char*>(data), len);
}

bool TZ_NET_OtherCmds::SendBody(DUD_CMD code, const void* body, std::size_t bodyLen) {
  return ch_->SendCommand(code, body, bodyLen, nullptr, 0, true, ch_->ReplyTimeoutFor(code));
}

// ---- the image store ------------------------------------------------------------

void TZ_NET_OtherCmds::CopyUpdateFile(const char* data, int len) {
  // A null or empty offer leaves the stored image as it was, unlike an oversized one, which
  // empties the store.
  if (!data || len <= 0) return;
  std::lock_guard lk(imageMutex_);
  // The limit itself is refused, so the longest image accepted is UPDATE_IMAGE_MAX_BYTES - 1
  // bytes.
  if (static_cast<std::uint32_t>(len) >= UPDATE_IMAGE_MAX_BYTES) {
    TraceLine("TZ_NET_Manager::CopyUpdateFile-- image of %d bytes refused", len);
    imageLen_ = 0;
    return;
  }
  // Only the image's own bytes are read; the terminator is ours.
  std::memcpy(image_.get(), data, static_cast<std::size_t>(len));
  image_[static_cast<std::size_t>(len)] = 0;
  imageLen_ = static_cast<std::uint32_t>(len);
}

std::uint32_t TZ_NET_OtherCmds::UpdateImageLen() const {
  std::lock_guard lk(imageMutex_);
  return imageLen_;
}

// ---- senders ------------------------------------------------------------------------

bool TZ_NET_OtherCmds::SendSetPort(unsigned mode, unsigned cmdPort, unsigned rtspPort,
                                   unsigned avPort, unsigned flag) {
  // Five 32-bit values make the 20 bytes; a field added here must grow the array as well.
  std::uint8_t body[20];
  WireWriter w(body, sizeof body);
  w.U32(mode);
  w.U32(cmdPort);
  w.U32(rtspPort);
  w.U32(avPort);
  w.U32(flag);
  return SendBody(DUD_OTHER_SET_PORT, body, sizeof body);
}

bool TZ_NET_OtherCmds::SendUpdate(unsigned length) {
  // The send lock first, as the upload takes them.
  auto sendLock = ch_->SendLock();
  // Held until the request is out, so the image cannot be swapped by another thread between
  // reading its length and announcing it.
  std::lock_guard lk(imageMutex_);
  // The box is told the length of the image that will really follow.
  const std::uint32_t held = imageLen_;
  if (held == 0) {
    TraceLine("TZ_NET_Cmd::SndOtherUpdateVSCmd-- no image to send");
    return false;
  }
  // A mismatch is only logged: with 500 given and 800 held, 800 is announced.
  if (length != held)
    TraceLine("TZ_NET_Cmd::SndOtherUpdateVSCmd-- length %u given, %u held", length, held);
  std::uint8_t body[4];
  WireWriter w(body, sizeof body);
  w.U32(held);
  // Guarded by imageMutex_, under which UploadImage later compares it with the length then held.
  announcedLen_ = held;
  // No keep-alive, nor any other message, may fall into the image's byte stream.
  ch_->AnnounceUpload();
  const bool ok = SendBody(DUD_OTHER_UPDATE, body, sizeof body);
  // No reply will come for an announcement that never went out.
  if (!ok) ch_->m_keepAlive = 1;
  return ok;
}

bool TZ_NET_OtherCmds::SendSetSource(unsigned source, unsigned force) {
  if (!IsSourceLetter(source)) return false;
  // Byte 0 is the letter, bytes 1 to 4 stay zero and bytes 5 to 8 carry force. OnOther reads the
  // reply's values at the same offsets, 1 and 5.
  std::uint8_t body[9] = {};
  WireWriter w(body, sizeof body);
  w.U8(static_cast<std::uint8_t>(source));
  w.Zeros(4);
  w.U32(force);
  return SendBody(DUD_OTHER_SET_SOURCE, body, sizeof body);
}

bool TZ_NET_OtherCmds::SendSetAVFormat(unsigned frameRate, unsigned bitRate, unsigned value,
                                       unsigned resolution, bool resolutionChange, bool flag) {
  if (bitRate == 0)
    TraceLine("=====TZ_NET_Cmd::SndOtherSetAVFormatCmd====autobf = 0,Auto Adjust.\n");
  // The wire order differs from the argument order. Frame rate 0, bit rate 2000, value 7,
  // resolution 12, a resolution change and no flag give 2000, 1, 1, 0, 1, 7, 0.
  std::uint8_t body[DUD_AV_FORMAT_BODY_SIZE];
  WireWriter w(body, sizeof body);
  w.U32(bitRate);
  w.U32(frameRate == 0 ? 1 : frameRate);
  w.U32(bitRate != 0 ? 1 : 0);
  w.U32(resolution < 10 ? resolution : 0);
  w.U32(resolutionChange ? 1 : 0);
  w.U32(value);
  w.U32(flag ? 1 : 0);
  return SendBody(DUD_OTHER_SET_AV_FORMAT, body, sizeof body);
}

bool TZ_NET_OtherCmds::SendSetVPParam(int a, int b, int c, int d) {
  std::uint8_t body[16];
  WireWriter w(body, sizeof body);
  // Negative values travel as two's complement, so -1 goes out as 0xFFFFFFFF.
  for (int v : {a, b, c, d}) w.U32(static_cast<std::uint32_t>(v));
  return SendBody(DUD_OTHER_SET_VP_PARAM, body, sizeof body);
}

bool TZ_NET_OtherCmds::SendGetBoxInfo() { return SendBody(DUD_OTHER_GET_BOX_INFO, nullptr, 0); }

bool TZ_NET_OtherCmds::SendBoxNetSetting(const char* data, unsigned len) {
  if (!data || len == 0) return false;
  // The settings go as payload behind an empty inline body, which is why SendBody, which passes no
  // payload, is not used.
  return ch_->SendCommand(DUD_OTHER_BOX_NET_SETTING, nullptr, 0, data, len, true,
                          ch_->ReplyTimeoutFor(DUD_OTHER_BOX_NET_SETTING));
}

// ---- the upload ------------------------------------------------------------------------

bool TZ_NET_OtherCmds::UploadImage(bool& began) {
  // The send lock is held for the whole upload: no other message, keep-alive
  // included, lands between the chunks (senders wait since the announcement).
  auto sendLock = ch_->UploadLock();
  std::lock_guard lk(imageMutex_);
  // Repeats what the announcement was meant to ensure, and the flag is set back to 1 below whether
  // the upload succeeds, fails or never begins.
  ch_->m_keepAlive = 0;
  bool ok = false;
  began = false;
  if (imageLen_ != announcedLen_) {
    // The box waits for the announced length; another image would not match.
    TraceLine("TZ_NET_Cmd::OnHandleOtherCmd-- image changed after its announcement");
  } else {
    // Set before the first send, so a failure in the very first chunk also counts as begun.
    began = true;
    ok = UploadImageChunks(
        image_.get(), imageLen_,
        [this](const std::uint8_t* d, std::size_t n) -> long {
          // Checked before each send, so an abort takes effect at the next chunk: -1 makes
          // UploadImageChunks give up.
          if (ch_->UploadsAborted()) return -1;
          // SendRaw reports only success or failure, so a chunk is either counted whole or ends
          // the upload.
          return ch_->SendRaw(d, n) ? static_cast<long>(n) : -1;
        },
        [this](std::uint32_t sent) {
          // Raised while both locks are held, with the byte count in the length argument and no
          // data.
          Raise(kStateFamily, NET_EVT_STATE_UPLOAD_PROGRESS, nullptr, static_cast<int>(sent));
        },
        kChunkPauseMs);
    TraceLine("TZ_NET_Cmd::OnHandleOtherCmd-- upload of %u bytes %s", imageLen_,
              ok ? "done" : "failed");
  }
  ch_->m_keepAlive = 1;
  return ok;
}

// ---- replies -----------------------------------------------------------------------------

void TZ_NET_OtherCmds::OnOther(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h) {
  // Handled before the pending lookup, so it needs no matching request and removes none.
  if (h.cmd == DUD_OTHER_CMD0F) {
    Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_CMD0F);
    return;
  }
  // Only a request of this family is answered here; a reply carrying
  // another family's number leaves that request to its own reply or time-out.
  const auto pending = ch_->FindPending(h.seq);
  // The time-out may take the entry between the find and the take, so the code below tests entry,
  // not pending.
  std::unique_ptr<DUD_PENDING> entry;
  if (pending && DudFamily(pending->cmd) == DUD_FAMILY_OTHER) entry = ch_->TakePending(h.seq);
  if (!entry) {
    // An update reply that came after its time-out.
    if (h.cmd == DUD_OTHER_UPDATE) ch_->m_keepAlive = 1;
    return;
  }
  // The stored request decides which event is raised, not the command code in the reply.
  const DUD_CMD cmd = entry->header.cmd;
  const std::uint32_t status = h.status;
  const bool done = status == DUD_STATUS_DONE;
  // A denied picture-value request skips this event and falls through to the default case, which
  // raises nothing.
  if (status == DUD_STATUS_PERMISSION_DENIED && cmd != DUD_OTHER_SET_VP_PARAM) {
    // UploadImage, which would switch keep-alives back on, will not run after a denial.
    if (cmd == DUD_OTHER_UPDATE) ch_->m_keepAlive = 1;
    Raise(DUD_FAMILY_OTHER, NET_EVT_PERMISSION_DENIED);
    return;
  }
  switch (cmd) {
    case DUD_OTHER_SET_PORT:
      Raise(DUD_FAMILY_OTHER, done ? NET_EVT_OTHER_SET_PORT_OK : NET_EVT_OTHER_SET_PORT_FAIL);
      return;
    case DUD_OTHER_UPDATE:
      if (done) {
        bool began = false;
        // Runs on the thread that handles replies, so later replies wait until the upload has
        // ended. On failure, began tells an image that broke off from one that never started.
        if (UploadImage(began)) Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_UPDATE_OK);
        else Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_UPDATE_FAIL, nullptr, began ? NET_UPDATE_BROKE_OFF : 0);
      } else {
        ch_->m_keepAlive = 1;
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_UPDATE_FAIL);
      }
      return;
    case DUD_OTHER_SET_SOURCE:
      if (done)
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_SOURCE_OK, nullptr, BodyU32(h, 1) == 1 ? 1 : 0);
      else
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_SOURCE_FAIL, nullptr, static_cast<int>(BodyU32(h, 5)));
      return;
    case DUD_OTHER_SET_AV_FORMAT:
      if (!done) {
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_AV_FORMAT_FAIL);
      } else if (BodyU32(h, 16) == 1) {
        // Reached when offset 16 of the reply holds 1, the place where the request carries its
        // resolution-change flag. The event then gets a block starting with 200 and otherwise
        // zero; without the flag it gets no data.
        std::memset(formatResult_, 0, sizeof formatResult_);
        WireWriter(formatResult_, sizeof formatResult_).U32(kFormatResultValue);
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_AV_FORMAT_OK, formatResult_,
              static_cast<int>(sizeof formatResult_));
      } else {
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_AV_FORMAT_OK);
      }
      return;
    case DUD_OTHER_GET_BOX_INFO:
      // A reply with status done but no payload is reported as a failure, since there is no
      // information to hand on.
      if (done && payload && len > 0) {
        // A short block is zero-filled: nothing of an earlier reply stays.
        std::memset(boxInfo_, 0, sizeof boxInfo_);
        // A 100-byte reply fills the first 100 bytes and leaves 848 zeros; the event always
        // carries the full block size.
        std::memcpy(boxInfo_, payload, std::min(len, BOX_INFO_BLOCK_SIZE));
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_BOX_INFO, boxInfo_, static_cast<int>(sizeof boxInfo_));
      } else {
        Raise(DUD_FAMILY_OTHER, NET_EVT_OTHER_BOX_INFO_FAIL);
      }
      return;
    case DUD_OTHER_BOX_NET_SETTING:
      Raise(DUD_FAMILY_OTHER,
            done ? NET_EVT_OTHER_NET_SETTING_OK : NET_EVT_OTHER_NET_SETTING_FAIL);
      return;
    default:  // picture values: the reply only ends the request
      return;
  }
}
