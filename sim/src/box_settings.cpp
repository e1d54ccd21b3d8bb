/*
 * Plays the settings side of a simulated box: Answer takes a command frame, logs the request,
 * changes the simulated state and returns the replies to send. State and logs share the mutex m_,
 * and the getters hand out copies made under it. A firmware update takes two steps: the reply to
 * the announcement says how many raw bytes are to follow, and OnImage then checks them and may set
 * off a restart through a hook. The chunk check itself uses no shared state, so LastFirmware can
 * repeat it on the uploads kept by the command server.
 */
#include "sim/box_settings.h"

#include <algorithm>
#include <cstring>

#include "net/upload.h"
#include "net/wire.h"
#include "platform/base/text.h"
#include "sim/av_server.h"

namespace boxsim {
namespace {

constexpr std::uint32_t kMaxPort = 65535;

std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  WireReader r(h.body, sizeof h.body);
  r.Seek(off);
  return r.U32();
}

void PutU32(std::array<std::uint8_t, DUD_BODY_SIZE>& b, std::size_t off, std::uint32_t v) {
  WireStoreU32(b.data() + off, v);
}

// A text into a 16-byte field of the block, cut to leave its terminator.
void PutField(std::vector<std::uint8_t>& block, std::size_t off, const std::string& text,
              std::size_t width = 16) {
  std::memset(block.data() + off, 0, width);
  std::memcpy(block.data() + off, text.data(), std::min(text.size(), width - 1));
}

SimReply Status(std::uint32_t status) {
  SimReply r;
  r.status = status;
  return r;
}

}  // namespace

// Maps a request's letter to the index used for source_ and signal_. An unknown letter gives -1,
// which OnSource must turn away before it indexes signal_.
int SourceFromLetter(std::uint8_t letter) {
  switch (letter) {
    case 'C': return 0;
    case 'S': return 1;
    case 'T': return 2;
    case 'D': return 3;
    default: return -1;
  }
}

// This is 64-bit FNV-1a: the byte is mixed in before the multiplication, and overflow wraps by
// design of the hash. With len 0 the result is the starting value.
std::uint64_t FirmwareHash(const std::uint8_t* data, std::size_t len) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < len; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Unpacks a chunked upload into the plain image and stops at the first broken rule, leaving the
// reason in error and ok false. A chunk is a 16-bit mark, a 16-bit length and that many data
// bytes. An image of two full chunks plus 10 bytes must arrive as full, full, 10. What was
// unpacked before a failure stays in the result.
FirmwareCheck CheckFirmwareUpload(const std::vector<std::uint8_t>& wire, std::uint32_t announced) {
  FirmwareCheck c;
  c.announced = announced;
  WireReader r(wire.data(), wire.size());
  while (r.Left() > 0) {
    const std::uint16_t mark = r.U16();
    const std::uint16_t n = r.U16();
    // One check covers both reads of the head, so an upload ending after one to three head bytes
    // is caught here.
    if (!r.Ok()) {
      c.error = "cut chunk head";
      return c;
    }
    // Mark and length are stored before they are judged, so a rejected head can still be seen in
    // the result.
    c.chunkMarks.push_back(mark);
    c.chunkLens.push_back(n);
    if (mark != UPLOAD_CHUNK_MARK) {
      c.error = "chunk head mark " + std::to_string(mark);
      return c;
    }
    if (n == 0 || n > UPLOAD_CHUNK_DATA_MAX) {
      c.error = "chunk length " + std::to_string(n);
      return c;
    }
    const std::size_t at = c.image.size();
    c.image.resize(at + n);
    if (!r.Bytes(c.image.data() + at, n)) {
      c.error = "chunk data cut";
      return c;
    }
    // A chunk below the maximum size is accepted just as the final one, so bytes left after it are
    // an error.
    if (n < UPLOAD_CHUNK_DATA_MAX && r.Left() > 0) {
      c.error = "short chunk before the last";
      return c;
    }
  }
  // The chunks can be sound and still add up to the wrong size, so the total is compared with the
  // announcement before the hash is taken.
  if (c.image.size() != announced) {
    c.error = "image of " + std::to_string(c.image.size()) + " bytes, " +
              std::to_string(announced) + " announced";
    return c;
  }
  c.hash = FirmwareHash(c.image.data(), c.image.size());
  c.ok = true;
  return c;
}

// The fields lie at fixed offsets: the 32-byte text at 64 ends where the one at 96 begins, and 308
// + 160 = 468, 468 + 160 = 628, 628 + 80 = 708. OnNetSetting and OnImage patch this same layout,
// so an offset changed here must change there too.
std::vector<std::uint8_t> DefaultBoxInfo() {
  std::vector<std::uint8_t> b(SIM_BOX_INFO_SIZE, 0);
  PutField(b, 32, "127.0.0.1");
  PutField(b, 48, "255.0.0.0");
  PutField(b, 64, "00:1A:2B:3C:4D:5E", 32);
  PutField(b, 96, "127.0.0.254");
  PutField(b, 112, "127.0.0.53");
  const std::uint32_t automatic = 2;
  // Offset 144 holds the network mode as a raw 32-bit number, the same place OnNetSetting writes
  // the mode it accepts.
  std::memcpy(b.data() + 144, &automatic, 4);
  PutField(b, 308, "Linux 2.6.18-sim", 160);
  PutField(b, 468, "ENC 1.0.4", 160);
  PutField(b, 628, "CORVANE-SIM 2.1", 80);
  PutField(b, 708, "2012-03-14 10:00:00", 32);
  return b;
}

// Restores the starting state and empties the logs. The restart hook is not touched, so it stays
// installed across a reset.
void BoxSettings::Reset() {
  std::lock_guard lk(m_);
  // Source 2 is the one selected by the letter T.
  source_ = 2;
  held_ = 0;
  std::fill(std::begin(signal_), std::end(signal_), true);
  info_ = DefaultBoxInfo();
  updateChunk_ = updateGapMs_ = updateReplyDelayMs_ = 0;
  restart_ = {};
  restarts_ = 0;
  sources_.clear();
  ports_.clear();
  formats_.clear();
  pictures_.clear();
  netSettings_.clear();
  updates_.clear();
}

// Reason 1 refuses a source change unless the request forces it, reason 2 refuses it even then,
// and 0 lets it through. A successful change sets the reason back to 0.
void BoxSettings::SetSourceHeld(std::uint32_t reason) {
  std::lock_guard lk(m_);
  held_ = reason;
}

void BoxSettings::SetSignal(int source, bool present) {
  std::lock_guard lk(m_);
  // signal_ is indexed by source 0 to 3; any other number is ignored rather than written outside
  // the array.
  if (source >= 0 && source < 4) signal_[source] = present;
}

// A block of any length is taken and sent back as it is. The code that later patches fields grows
// a short block to SIM_BOX_INFO_SIZE first.
void BoxSettings::SetBoxInfo(std::vector<std::uint8_t> block) {
  std::lock_guard lk(m_);
  info_ = std::move(block);
}

// The values are copied into the reply when an update is announced, so a change here affects the
// next announcement and not an upload already under way.
void BoxSettings::SetUpdatePacing(int chunk, int gapMs) {
  std::lock_guard lk(m_);
  updateChunk_ = chunk;
  updateGapMs_ = gapMs;
}

void BoxSettings::SetUpdateReplyDelay(int ms) {
  std::lock_guard lk(m_);
  updateReplyDelayMs_ = ms;
}

void BoxSettings::SetRestart(const FirmwareRestart& restart) {
  std::lock_guard lk(m_);
  restart_ = restart;
}

void BoxSettings::SetRestartHook(std::function<void(int)> hook) {
  std::lock_guard lk(m_);
  restartHook_ = std::move(hook);
}

int BoxSettings::Restarts() const {
  std::lock_guard lk(m_);
  return restarts_;
}

// Runs once the raw bytes after an update reply are in. When restarts are switched on it writes
// the new version text, if one is set, counts the restart and calls the hook.
void BoxSettings::OnImage(const RawUpload& up, std::uint32_t announced) {
  // Only a whole image with sound chunks is installed; anything else leaves
  // the box running as it was.
  if (!up.complete || !CheckFirmwareUpload(up.bytes, announced).ok) return;
  std::function<void(int)> hook;
  int downMs = 0;
  {
    std::lock_guard lk(m_);
    if (!restart_.on) return;
    if (!restart_.projectVersion.empty()) {
      if (info_.size() < SIM_BOX_INFO_SIZE) info_.resize(SIM_BOX_INFO_SIZE, 0);
      PutField(info_, 628, restart_.projectVersion, 80);
    }
    ++restarts_;
    // The hook is copied under the lock and called after it is released, so it may call back into
    // this object without blocking on m_.
    hook = restartHook_;
    downMs = restart_.downMs;
  }
  if (hook) hook(downMs);
}

int BoxSettings::Source() const {
  std::lock_guard lk(m_);
  return source_;
}
std::vector<std::uint8_t> BoxSettings::BoxInfo() const {
  std::lock_guard lk(m_);
  return info_;
}
std::vector<SourceRequest> BoxSettings::SourceRequests() const {
  std::lock_guard lk(m_);
  return sources_;
}
std::vector<PortRequest> BoxSettings::PortRequests() const {
  std::lock_guard lk(m_);
  return ports_;
}
std::vector<std::array<std::uint32_t, 7>> BoxSettings::FormatRequests() const {
  std::lock_guard lk(m_);
  return formats_;
}
std::vector<std::array<std::int32_t, 4>> BoxSettings::PictureRequests() const {
  std::lock_guard lk(m_);
  return pictures_;
}
bool ReadNetSetting(const std::vector<std::uint8_t>& record, NetSettingView& out) {
  // The size must match exactly, and on a mismatch out is left untouched. Past this point the
  // fixed offsets below need no further range checks.
  if (record.size() != SIM_NET_SETTING_SIZE) return false;
  // The box keeps a text's bytes as they came: it knows no PC's code page.
  auto text = [&record](std::size_t off, std::size_t width) {
    return ReadField(reinterpret_cast<const char*>(record.data() + off), width);
  };
  WireReader r(record.data(), record.size());
  out.mode = r.U32();
  out.account = text(4, 32);
  out.password = text(36, 32);
  out.address = text(68, 16);
  out.mask = text(84, 16);
  out.gateway = text(100, 16);
  out.dns = text(116, 16);
  // The chosen Wi-Fi entry: name at +8, security at +40, password at +88.
  out.wifiName = text(148 + 8, 32);
  out.wifiSecurity = text(148 + 40, 48);
  out.wifiPassword = text(148 + 88, 64);
  return true;
}

std::vector<std::vector<std::uint8_t>> BoxSettings::NetSettings() const {
  std::lock_guard lk(m_);
  return netSettings_;
}
std::vector<std::uint32_t> BoxSettings::UpdateAnnouncements() const {
  std::lock_guard lk(m_);
  return updates_;
}

// Returns an empty optional for a command that is not handled here, which differs from a refusal:
// that is a reply with DUD_STATUS_DONE_SPECIAL.
std::optional<std::vector<SimReply>> BoxSettings::Answer(const SimFrame& f, AvServer* av) {
  const DUD_HEADER& h = f.header;
  switch (h.cmd) {
    case DUD_OTHER_SET_SOURCE:
      return OnSource(f, av);
    case DUD_OTHER_SET_PORT: {
      PortRequest p{BodyU32(h, 0), BodyU32(h, 4), BodyU32(h, 8), BodyU32(h, 12), BodyU32(h, 16)};
      std::lock_guard lk(m_);
      // The request is logged before the ports are judged, so refused ones show up in PortRequests
      // as well. A port of 65535 passes and 65536 is refused.
      ports_.push_back(p);
      const bool ok = p.cmdPort <= kMaxPort && p.rtspPort <= kMaxPort && p.avPort <= kMaxPort;
      return std::vector<SimReply>{Status(ok ? DUD_STATUS_DONE : DUD_STATUS_DONE_SPECIAL)};
    }
    case DUD_OTHER_SET_AV_FORMAT: {
      std::array<std::uint32_t, 7> v{};
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = BodyU32(h, 4 * i);
      {
        std::lock_guard lk(m_);
        formats_.push_back(v);
      }
      SimReply r;
      // The box takes a new resolution when told to, and says so.
      if (v[4] == 1) {
        if (av) av->SetResolution(static_cast<std::uint8_t>(v[3]));
        PutU32(r.body, 16, 1);
      }
      return std::vector<SimReply>{r};
    }
    case DUD_OTHER_SET_VP_PARAM: {
      std::array<std::int32_t, 4> v{};
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int32_t>(BodyU32(h, 4 * i));
      std::lock_guard lk(m_);
      pictures_.push_back(v);
      return std::vector<SimReply>{SimReply{}};
    }
    case DUD_OTHER_GET_BOX_INFO: {
      SimReply r;
      std::lock_guard lk(m_);
      r.payload = info_;
      return std::vector<SimReply>{r};
    }
    case DUD_OTHER_BOX_NET_SETTING:
      return OnNetSetting(f);
    case DUD_OTHER_UPDATE: {
      const std::uint32_t len = BodyU32(h, 0);
      std::lock_guard lk(m_);
      // A refused length is logged too, and LastFirmware takes the newest entry as the announced
      // size.
      updates_.push_back(len);
      if (len == 0 || len >= UPDATE_IMAGE_MAX_BYTES)
        return std::vector<SimReply>{Status(DUD_STATUS_DONE_SPECIAL)};
      SimReply r;
      r.delayMs = updateReplyDelayMs_;
      // The wire count is worked out from the image length by UploadWireBytes, since the chunk
      // heads travel along with the image.
      r.rawAfter = static_cast<std::uint32_t>(UploadWireBytes(len));
      r.rawReadChunk = updateChunk_;
      r.rawReadGapMs = updateGapMs_;
      // The callback captures this object and the announced length, so the object must outlive any
      // upload still waiting to finish.
      r.onRawDone = [this, len](const RawUpload& up) { OnImage(up, len); };
      return std::vector<SimReply>{r};
    }
    default:
      return std::nullopt;
  }
}

// With hold reason 1, a request for S without force gets refusal 1 and the source stays. The same
// request with force 1 clears the hold, selects source 1 and reports signal_[1] at body offset 1.
// An unknown letter with no hold is refused with code 0.
std::vector<SimReply> BoxSettings::OnSource(const SimFrame& f, AvServer* av) {
  const std::uint8_t letter = f.header.body[0];
  const std::uint32_t force = BodyU32(f.header, 5);
  const int source = SourceFromLetter(letter);
  std::lock_guard lk(m_);
  sources_.push_back({letter, force});
  SimReply r;
  std::uint32_t refusal = 0;
  if (held_ == 2) refusal = 2;
  else if (held_ == 1 && force != 1) refusal = 1;
  if (source < 0 || refusal != 0) {
    r.status = DUD_STATUS_DONE_SPECIAL;
    PutU32(r.body, 5, refusal);
    return {r};
  }
  held_ = 0;
  source_ = source;
  // The new source shows in the headers of the frames that follow.
  if (av) av->SetSource(static_cast<std::uint8_t>(source));
  PutU32(r.body, 1, signal_[source] ? 1 : 0);
  return {r};
}

std::vector<SimReply> BoxSettings::OnNetSetting(const SimFrame& f) {
  std::lock_guard lk(m_);
  // The record is kept as received, even when the checks below refuse it.
  netSettings_.push_back(f.payload);
  // BOX_NET_SETTING_RECORD: u32 mode, 32-byte account, 32-byte password,
  // then address, mask, gateway and DNS as 16-byte texts from 68.
  WireReader r(f.payload.data(), f.payload.size());
  const std::uint32_t mode = r.U32();
  r.Seek(68);
  const std::string address = r.Text(16), mask = r.Text(16), gateway = r.Text(16), dns = r.Text(16);
  // The texts above may have been read from a short payload, so nothing is applied until size,
  // reader state and mode have all passed.
  if (f.payload.size() != SIM_NET_SETTING_SIZE || !r.Ok() || mode > 3)
    return {Status(DUD_STATUS_DONE_SPECIAL)};
  if (info_.size() < SIM_BOX_INFO_SIZE) info_.resize(SIM_BOX_INFO_SIZE, 0);
  std::memcpy(info_.data() + 144, &mode, 4);
  // Mode 1 alone brings its own addresses; modes 0, 2 and 3 leave the texts in the info block as
  // they were. The record's consecutive fields land at 32, 48, 96 and 112.
  if (mode == 1) {
    PutField(info_, 32, address);
    PutField(info_, 48, mask);
    PutField(info_, 96, gateway);
    PutField(info_, 112, dns);
  }
  return {SimReply{}};
}

// Judges the newest upload that followed an update command against the newest announced length.
// The length is copied out first, so m_ is not held while the command server is asked.
FirmwareCheck BoxSettings::LastFirmware(const CmdServer& cmd) const {
  std::uint32_t announced = 0;
  {
    std::lock_guard lk(m_);
    if (!updates_.empty()) announced = updates_.back();
  }
  const std::vector<RawUpload> uploads = cmd.RawUploads();
  for (auto it = uploads.rbegin(); it != uploads.rend(); ++it) {
    if (it->afterCmd != DUD_OTHER_UPDATE) continue;
    FirmwareCheck c = CheckFirmwareUpload(it->bytes, announced);
    // Sound bytes are not enough: an upload the server did not mark complete is still reported as
    // failed.
    if (c.ok && !it->complete) {
      c.ok = false;
      c.error = "upload incomplete";
    }
    return c;
  }
  FirmwareCheck none;
  none.announced = announced;
  none.error = "no upload";
  return none;
}

// Sends a message that answers no request, with sequence number 0, and passes on the result of
// Push.
bool BoxSettings::SendUnasked(CmdServer& cmd) {
  SimReply r;
  r.cmd = DUD_OTHER_CMD0F;
  r.seq = 0;
  return cmd.Push(r);
}

}  // namespace boxsim
