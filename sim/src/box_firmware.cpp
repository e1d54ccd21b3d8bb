/*
 * Plays the box's command side: Script hands out a callback that turns each command frame into a
 * list of replies, where an empty list means silence. Answer tries the sources in a fixed order:
 * answers set by a test, then the ir, setup, settings, store and tv parts, then its own switch,
 * with DefaultCmdReply last. m_ guards the scripted state and the logs and is held through the
 * whole of Answer. Logins and channel changes are also passed to the A/V server when there is one.
 */
#include "sim/box_firmware.h"

#include <cstring>

#include "net/wire.h"
#include "sim/av_server.h"

namespace boxsim {
namespace {

// memcpy allows an unaligned offset; off + 4 must stay within the body.
std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, h.body + off, 4);
  return v;
}

void PutU32(std::array<std::uint8_t, DUD_BODY_SIZE>& b, std::size_t off, std::uint32_t v) {
  WireStoreU32(b.data() + off, v);
}

}  // namespace

// Bytes not named here stay 0. Answer depends on two of these places: it overwrites byte 72 with
// the tv part's country and hands byte 71 to the A/V server.
std::array<std::uint8_t, DUD_BODY_SIZE> MakeLoginReplyBody(std::uint8_t userType, std::uint8_t source,
                                                           std::uint8_t resolution) {
  std::array<std::uint8_t, DUD_BODY_SIZE> b{};
  b[1] = userType;
  b[69] = source;
  b[71] = resolution;
  b[72] = 7;    // country
  b[86] = 1;    // automatic port mapping
  b[88] = 1;    // UPnP on
  b[108] = 1;   // signal
  return b;
}

// A payload of any size but 112 returns false with out untouched. The fields are read in sequence,
// so the skips matter: user starts at byte 2, password at 35, channelId at 76 and one at 88.
bool ParseLoginBody(const SimFrame& f, LoginBody& out) {
  if (f.payload.size() != 112) return false;
  WireReader r(f.payload.data(), f.payload.size());
  r.U8();
  out.relayValue = r.U8();
  out.user = r.Text(33);
  out.password = r.Text(33);
  out.notLan = r.U8();
  out.source = r.U8();
  out.clientKind = r.U8();
  out.quality = r.U8();
  r.Skip(4);
  out.channelId = r.U32();
  out.channelFreq = r.U32();
  r.Skip(3);
  out.boxFull = r.U8();
  out.one = r.U32();
  out.bodyMatchesPayload = std::memcmp(f.header.body, f.payload.data(), 112) == 0;
  return r.Ok();
}

CmdScript BoxFirmware::Script() {
  // The callback holds a bare this, so the firmware must outlive whoever runs the script.
  return [this](const SimFrame& f) { return Answer(f); };
}

void BoxFirmware::Reset() {
  std::lock_guard lk(m_);
  login_ = {};
  loginSet_ = false;
  answers_.clear();
  irTable_.clear();
  scan_.clear();
  uploadChunk_ = uploadGapMs_ = 0;
  logins_.clear();
  keepAlives_.clear();
  irAnnounced_.clear();
  passwords_.clear();
  settings.Reset();
  store.Reset();
  setup.Reset();
  ir.Reset();
  tv.Reset();
}

void BoxFirmware::SetLogin(const LoginAnswer& a) {
  std::lock_guard lk(m_);
  login_ = a;
  // Tells a login answer set by a test from the initial one; without it Answer would replace the
  // test's reply body with the default.
  loginSet_ = true;
}

// Replaces an earlier answer for the same command and stays until ClearAnswers or Reset. It comes
// before the switch, so a fixed answer to DUD_LOGIN also keeps that login out of Logins.
void BoxFirmware::SetAnswer(DUD_CMD cmd, std::uint32_t status, bool silence,
                            std::vector<std::uint8_t> payload) {
  std::lock_guard lk(m_);
  answers_[cmd] = Fixed{status, silence, std::move(payload)};
}

void BoxFirmware::ClearAnswers() {
  std::lock_guard lk(m_);
  answers_.clear();
}

void BoxFirmware::SetChannelTable(std::vector<std::uint8_t> payload) { tv.SetTable(std::move(payload)); }

void BoxFirmware::SetIrTable(std::vector<std::uint8_t> table) {
  std::lock_guard lk(m_);
  irTable_ = std::move(table);
}

void BoxFirmware::SetScan(std::vector<ScanStep> steps) {
  std::lock_guard lk(m_);
  scan_ = std::move(steps);
}

void BoxFirmware::SetUploadPacing(int chunk, int gapMs) {
  std::lock_guard lk(m_);
  uploadChunk_ = chunk;
  uploadGapMs_ = gapMs;
}

std::vector<LoginBody> BoxFirmware::Logins() const {
  std::lock_guard lk(m_);
  return logins_;
}

std::vector<std::string> BoxFirmware::PasswordChanges() const {
  std::lock_guard lk(m_);
  return passwords_;
}

std::vector<std::chrono::steady_clock::time_point> BoxFirmware::KeepAlives() const {
  std::lock_guard lk(m_);
  return keepAlives_;
}

std::vector<std::uint32_t> BoxFirmware::IrAnnouncements() const {
  std::lock_guard lk(m_);
  return irAnnounced_;
}

std::vector<SimReply> BoxFirmware::Answer(const SimFrame& f) {
  const DUD_CMD cmd = f.header.cmd;
  std::lock_guard lk(m_);
  if (cmd == DUD_OTHER_KEEP_ALIVE) {
    keepAlives_.push_back(std::chrono::steady_clock::now());
    return {};
  }
  if (cmd == DUD_LOGOUT) return {};

  SimReply r;
  // Prepared before the fixed answers are looked up, so that a fixed DUD_STATUS_DONE still takes
  // the upload that follows. The length announced at body offset 68 becomes the count of raw bytes
  // to read.
  if (cmd == DUD_RM_PUT_TABLE) {
    const std::uint32_t len = BodyU32(f.header, 68);
    irAnnounced_.push_back(len);
    r.rawAfter = len;
    r.rawReadChunk = uploadChunk_;
    r.rawReadGapMs = uploadGapMs_;
    // Runs after the upload, outside this call; it touches only ir, which has a lock of its own.
    // An incomplete upload leaves the kept profiles as they were.
    r.onRawDone = [this](const RawUpload& up) {
      if (up.complete) ir.KeepUpload(up.bytes);
    };
  }
  if (auto it = answers_.find(cmd); it != answers_.end()) {
    if (it->second.silence) return {};
    r.status = it->second.status;
    r.payload = it->second.payload;
    if (r.status != DUD_STATUS_DONE) r.rawAfter = 0;  // no upload follows a refusal
    return {r};
  }
  if (auto own = ir.Answer(f)) return *own;
  if (auto own = setup.Answer(f)) return *own;
  if (auto own = settings.Answer(f, av_)) return *own;
  if (auto own = store.Answer(f, av_)) return *own;
  // Steps given to SetScan take the scan away from the tv part; with none set, tv is asked first.
  if (cmd != DUD_TV_SCAN || scan_.empty())
    if (auto own = tv.Answer(f)) return *own;

  switch (cmd) {
    case DUD_LOGIN: {
      LoginBody body;
      const bool parsed = ParseLoginBody(f, body);
      // Logged before the checks, so refused and unanswered logins are counted too.
      logins_.push_back(body);
      LoginAnswer a = login_;
      // Resolution class 4: the 720 x 576 pictures the box streams by default.
      if (!loginSet_) {
        a.body = MakeLoginReplyBody(0, 2, 4);
        a.body[72] = static_cast<std::uint8_t>(tv.Country());
      }
      if (a.silence) return {};
      r.status = a.status;
      r.userMask = a.userMask;
      r.body = a.body;
      // With both empty, any name and password pass. If either is set both must match, so a user
      // with no password set is let in only with an empty one.
      const bool checkCredentials = !a.user.empty() || !a.password.empty();
      // A refusal also clears the reply body, and the stream's resolution changes only on an
      // accepted login.
      if (!parsed || body.one != 1 ||
          (checkCredentials && (body.user != a.user || body.password != a.password))) {
        r.status = DUD_STATUS_LOGIN_REFUSED1;
        r.body = {};
      } else if (av_ && r.status == DUD_STATUS_LOGIN_OK && r.body[71] <= 9) {
        // The stream runs at the resolution the reply names.
        av_->SetResolution(r.body[71]);
      }
      return {r};
    }
    case DUD_TV_SET_CHANNEL:
      // Only the low 16 bits count: 65537 selects channel 1.
      if (av_) av_->SetChannel(static_cast<std::uint16_t>(BodyU32(f.header, 28)));
      return {r};
    case DUD_TV_SCAN: {
      // Each step becomes a reply of its own with its own delay, so one request yields a series of
      // progress reports.
      std::vector<ScanStep> steps = scan_;
      std::vector<SimReply> out;
      for (const ScanStep& s : steps) {
        SimReply step;
        PutU32(step.body, 24, s.state);
        PutU32(step.body, 28, s.number);
        PutU32(step.body, 32, s.freq);
        step.delayMs = s.delayMs;
        out.push_back(step);
      }
      return out;
    }
    case DUD_RM_GET_TABLE:
      // A table set by SetIrTable wins; otherwise the reply is built from the profiles kept at
      // this moment.
      r.payload = irTable_.empty() ? ir.Table() : irTable_;
      return {r};
    case DUD_ACCOUNT_CMD02:
      r.payload = {1, 0, 0, 0};
      return {r};
    case DUD_ACCOUNT_SET_PASSWORD: {
      // Form 0: form byte, the account name and the new password in 33-byte
      // fields. The account's password is replaced, so the old one fails at
      // the next login.
      constexpr std::size_t kText = 33;
      const auto& p = f.payload;
      // At least 67 bytes are needed: the form byte and two 33-byte fields.
      if (p.size() < 1 + 2 * kText || p[0] != 0) {
        r.status = DUD_STATUS_REFUSED;
        return {r};
      }
      auto text = [&](std::size_t at) {
        // Cuts the field at its first NUL; a field without one is kept at its full 33 bytes.
        std::string t(reinterpret_cast<const char*>(p.data() + at), kText);
        return t.substr(0, t.find('\0'));
      };
      const std::string user = text(1);
      // While no account name is set, any name is accepted and becomes the account.
      if (!login_.user.empty() && user != login_.user) {
        r.status = DUD_STATUS_REFUSED;
        return {r};
      }
      // From now on logins are checked against the account and its new password.
      login_.user = user;
      // loginSet_ stays as it is, so a box on its default login still sends the default body but
      // now checks these credentials.
      login_.password = text(1 + kText);
      passwords_.push_back(login_.password);
      return {r};
    }
    case DUD_RM_PUT_TABLE:
      return {r};  // then the table, outside the framing
    default:
      return DefaultCmdReply(f);
  }
}

}  // namespace boxsim
