// The two libraries as a test watches them: every call is kept in order with
// its arguments as text, the commands as sent and the bytes they point at;
// answers are the quiet ones of NullLibraries unless the test sets them.
// The box-file worker asks from its own thread, so all of it is under one
// lock.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/null_libraries.h"

// Overrides turn their arguments into text with N or W and pass them to Note, which stores the
// call and picks the answer. Commands and logins are also copied whole into a vector for their
// type. A test sets answers or query fields first, runs the code, then reads copies back through
// the accessors, so what it holds does not change when more calls arrive.
class RecordingLibraries : public NullLibraries {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> args;
    // Copied while the call runs, because the sender may free or reuse its buffer once the call
    // returns.
    std::vector<std::uint8_t> bytes;  // what a command or upload points at
    // "Name" or "Name(a,b)".
    std::string Text() const {
      std::string s = name;
      // The first argument brings the opening bracket and later ones a comma: SetSound with 50 and
      // 0 reads "SetSound(50,0)". A call without arguments stays a bare name, with no brackets.
      for (std::size_t i = 0; i < args.size(); ++i) s += (i ? "," : "(") + args[i];
      return args.empty() ? s : s + ")";
    }
  };

  // ---- what was asked
  std::vector<Call> CallsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lk(lock_);
    // Filled under the lock and returned by value, so the caller can walk it while other threads
    // go on adding calls.
    std::vector<Call> out;
    for (const Call& c : calls_)
      if (c.name == name) out.push_back(c);
    return out;
  }
  // Every call as Call::Text, in order.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lk(lock_);
    std::vector<std::string> out;
    for (const Call& c : calls_) out.push_back(c.Text());
    return out;
  }
  std::size_t Count(const std::string& name) const { return CallsOf(name).size(); }
  // The first argument of every call of that name (texts as UTF-8).
  std::vector<std::string> FirstArgs(const std::string& name) const {
    std::vector<std::string> out;
    // A call without arguments still adds an empty text, so positions here match those in CallsOf.
    for (const Call& c : CallsOf(name)) out.push_back(c.args.empty() ? std::string() : c.args.front());
    return out;
  }
  // The first argument of every call of that name as a wide text.
  std::vector<std::wstring> TextsOf(const std::string& name) const {
    std::vector<std::wstring> out;
    for (const std::string& a : FirstArgs(name)) out.push_back(QString::fromStdString(a).toStdWString());
    return out;
  }
  // The arguments of every call of that name as numbers (a text reads as 0).
  std::vector<std::vector<long>> NumbersOf(const std::string& name) const {
    std::vector<std::vector<long>> out;
    for (const Call& c : CallsOf(name)) {
      std::vector<long> n;
      // Parsing stops at the first character that is not part of a number, so a text that opens
      // with digits, such as "7.ts", reads as 7.
      for (const std::string& a : c.args) n.push_back(std::strtol(a.c_str(), nullptr, 10));
      out.push_back(n);
    }
    return out;
  }
  // The commands as sent (pointers in them are the sender's; the bytes are
  // in the call's record).
  std::vector<tv_cmd> TvCmds() const { return Locked(tv_); }
  std::vector<rm_cmd> RmCmds() const { return Locked(rm_); }
  std::vector<dl_cmd> DlCmds() const { return Locked(dl_); }
  std::vector<pb_cmd> PbCmds() const { return Locked(pb_); }
  std::vector<rc_cmd> RcCmds() const { return Locked(rc_); }
  std::vector<account_cmd> AccountCmds() const { return Locked(account_); }
  std::vector<LOGIN_PM> Logins() const { return Locked(logins_); }
  // Forgets every call and command.
  void Clear() {
    // Answers and query fields stay set, so a test can clear the calls of its setup and keep the
    // behaviour it arranged.
    std::lock_guard<std::mutex> lk(lock_);
    calls_.clear();
    tv_.clear(), rm_.clear(), dl_.clear(), pb_.clear(), rc_.clear(), account_.clear(), logins_.clear();
  }

  // ---- answers
  // The result of every later call of that name (a bool call answers
  // result != 0).
  void Answer(const std::string& name, long result) {
    std::lock_guard<std::mutex> lk(lock_);
    // The name must match the text the override passes to Note; another spelling is stored but
    // never found. Setting a name again replaces its earlier answer. For a numeric query, this
    // answer wins over the field below.
    answers_[name] = result;
  }
  void ForgetAnswers() {
    std::lock_guard<std::mutex> lk(lock_);
    // Calls fall back to their quiet values, and numeric queries to the fields below.
    answers_.clear();
  }
  // What the queries read.
  int directConnect = 0;
  std::wstring rtspIp;
  unsigned rtspPort = 0;
  unsigned resolution = 0;
  unsigned videoSource = 2;
  int netStat = 0x1030;
  std::wstring peerAddress, peerMac;
  std::function<int(int)> channelIds;  // GetChgTvChid; empty: the id itself
  int avSourceType = 0;
  int avState = 0;
  double duration = 0, position = 0;
  // What FileCheck answers; none: the file is not read (a failure).
  std::optional<AV_FileCheck> fileCheck;
  unsigned tsPos = 0, tsSize = 0;
  int netFileMs = 0;  // SetNetFileDuration writes it
  // Called after each call is kept, outside the lock, with its name.
  std::function<void(const std::string&)> onCall;

  // ---- network library
  void SetDirectConnet(int direct, unsigned linkType) override { Note("SetDirectConnet", {N(direct), N(linkType)}); }
  int GetDirectConnet() override { return static_cast<int>(Note("GetDirectConnet", {}, directConnect)); }
  bool NetLogin(const LOGIN_PM& pm) override {
    {
      std::lock_guard<std::mutex> lk(lock_);
      // The login is kept here only; the call's own record has no arguments, so a test reads the
      // details through Logins. It is stored before Note runs, so onCall can already see it.
      logins_.push_back(pm);
    }
    return Note("NetLogin", {}, 1) != 0;
  }
  bool NetPlayLive() override { return Note("NetPlayLive", {}, 1) != 0; }
  bool NetTearDown() override { return Note("NetTearDown", {}, 1) != 0; }
  std::wstring GetRtspIp() override {
    // The result of Note is ignored, as an answer is a number and cannot stand for a text. Only
    // rtspIp decides what is returned.
    Note("GetRtspIp", {});
    return rtspIp;
  }
  unsigned GetRtspPort() override { return static_cast<unsigned>(Note("GetRtspPort", {}, rtspPort)); }
  unsigned NetGetCurResolution() override { return static_cast<unsigned>(Note("NetGetCurResolution", {}, resolution)); }
  void NetSetCurResolution(unsigned code) override { Note("NetSetCurResolution", {N(code)}); }
  unsigned NetGetCurVideoSourceState() override {
    return static_cast<unsigned>(Note("NetGetCurVideoSourceState", {}, videoSource));
  }
  void NetSetNetStat(int stat) override { Note("NetSetNetStat", {N(stat)}); }
  int NetGetNetStat() override { return static_cast<int>(Note("NetGetNetStat", {}, netStat)); }
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac) override {
    Note("SetKnownPeer", {W(address), W(mac)});
  }
  void GetLinkPeer(std::wstring& address, std::wstring& mac) override {
    Note("GetLinkPeer", {});
    address = peerAddress;
    mac = peerMac;
  }
  int GetChgTvChid(int id) override {
    // Runs before the call is recorded and without the lock held, so the function may itself query
    // this object. The record keeps the id asked for, not the mapped one, and a number set through
    // Answer overrides the mapping.
    const int mapped = channelIds ? channelIds(id) : id;
    return static_cast<int>(Note("GetChgTvChid", {N(id)}, mapped));
  }
  bool NetSndTVCmd(tv_cmd& cmd) override {
    // The struct copy made by Keep holds only the sender's pointer, so the table's contents are
    // copied separately for the call's record.
    std::vector<std::uint8_t> bytes = Bytes(cmd.table_data, cmd.table_len);
    Keep(tv_, cmd);
    // Comparing with 0 turns the numeric answer into the bool result: Answer("NetSndTVCmd", 0)
    // makes the send fail, though the command is still recorded.
    return Note("NetSndTVCmd", {N(cmd.type), N(cmd.freq), N(cmd.channel_id)}, 1, std::move(bytes)) != 0;
  }
  bool NetSndRMCmd(rm_cmd& cmd) override {
    std::vector<std::uint8_t> bytes = Bytes(cmd.table_data, cmd.table_len);
    Keep(rm_, cmd);
    return Note("NetSndRMCmd", {N(cmd.type), N(cmd.key_no)}, 1, std::move(bytes)) != 0;
  }
  bool NetSndDLCmd(dl_cmd& cmd) override {
    Keep(dl_, cmd);
    // Only the type goes into the call's text; the other fields are found through DlCmds. No bytes
    // are kept for this command.
    return Note("NetSndDLCmd", {N(cmd.type)}) != 0;
  }
  bool NetSndPBCmd(pb_cmd& cmd) override {
    Keep(pb_, cmd);
    return Note("NetSndPBCmd", {N(cmd.type)}) != 0;
  }
  bool NetSndRCCmd(rc_cmd& cmd) override {
    std::vector<std::uint8_t> bytes = Bytes(cmd.data, cmd.data_len);
    Keep(rc_, cmd);
    return Note("NetSndRCCmd", {N(cmd.type)}, 1, std::move(bytes)) != 0;
  }
  bool NetSndAccountCmd(account_cmd& cmd) override {
    Keep(account_, cmd);
    return Note("NetSndAccountCmd", {N(cmd.type)}) != 0;
  }
  bool NetSndOtherGetBoxInfoCmd() override { return Note("NetSndOtherGetBoxInfoCmd", {}) != 0; }
  bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) override {
    return Note("NetSndOtherSetVPParamCmd", {N(brightness), N(hue), N(saturation), N(contrast)}) != 0;
  }
  bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution, bool change,
                                 bool flag) override {
    return Note("NetSndOtherSetAVFormatCmd",
                {N(frameRate), N(bitRate), N(mode), N(resolution), N(change), N(flag)}) != 0;
  }
  bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                             unsigned flag) override {
    return Note("NetSndOtherSetPortCmd", {N(mode), N(cmdPort), N(rtspPort), N(avPort), N(flag)}) != 0;
  }
  bool NetSndOtherSetSourceCmd(char letter, int force) override {
    // Built as a one-character text because N would record the character's code: 'A' would become
    // "65".
    return Note("NetSndOtherSetSourceCmd", {std::string(1, letter), N(force)}) != 0;
  }
  // The bytes kept are the image and the zero the buffer carries after it.
  void CopyUpdateFile(char* data, int len) override {
    // Reads one byte more than len, so the caller's buffer must hold it: a len of 4 keeps 5 bytes.
    // A len of zero or less keeps none.
    Note("CopyUpdateFile", {N(len)}, 0, Bytes(data, len > 0 ? static_cast<std::size_t>(len) + 1 : 0));
  }
  bool NetSndOtherUpdateVSCmd(unsigned length) override { return Note("NetSndOtherUpdateVSCmd", {N(length)}) != 0; }

  // ---- player library
  int Video_Write_RingBuffer(unsigned char*, unsigned len) override {
    // Keeps the length only. The stream data is not copied, so long runs of writes do not pile it
    // up in memory.
    return static_cast<int>(Note("Video_Write_RingBuffer", {N(len)}, 0));
  }
  int Audio_Write_RingBuffer(unsigned char*, unsigned len) override {
    return static_cast<int>(Note("Audio_Write_RingBuffer", {N(len)}, 0));
  }
  long SetResolution(int index, int standard) override { return Note("SetResolution", {N(index), N(standard)}, 0); }
  long ReBuildNetGraph() override { return Note("ReBuildNetGraph", {}, 0); }
  // Records the mode as it came in and leaves the caller's variable unchanged.
  long SetRenderMode(int autoSelect, int& mode) override { return Note("SetRenderMode", {N(autoSelect), N(mode)}, 0); }
  long GetRenderMode(int&, int&) override { return Note("GetRenderMode", {}, 0); }
  long SetTimeShiftState(int on) override { return Note("SetTimeShiftState", {N(on)}, 0); }
  long SetPlayWnd(HWND, HWND) override { return Note("SetPlayWnd", {}, 0); }
  long CreateNetSource() override { return Note("CreateNetSource", {}, 0); }
  long Release() override { return Note("Release", {}, 0); }
  long SetSound(long volume, int mute) override { return Note("SetSound", {N(volume), N(mute)}, 0); }
  long ShowChangeSourceText(const std::wstring& text) override { return Note("ShowChangeSourceText", {W(text)}, 0); }
  long ShowChannelText(const std::wstring& text, int enable) override {
    return Note("ShowChannelText", {W(text), N(enable)}, 0);
  }
  long OnGraphNotify(unsigned wParam, long lParam) override { return Note("OnGraphNotify", {N(wParam), N(lParam)}, 0); }
  long ReSizeWindow(int ratioMode) override { return Note("ReSizeWindow", {N(ratioMode)}, 0); }
  long RePaintVideo(HWND) override { return Note("RePaintVideo", {}, 0); }
  long ChangeSource() override { return Note("ChangeSource", {}, 0); }
  long ChangeChannel() override { return Note("ChangeChannel", {}, 0); }
  // The window's handle as its number, so a test can tell windows apart.
  long ChangeVideoWindow(int ratioMode, HWND video) override {
    return Note("ChangeVideoWindow", {N(ratioMode), N(reinterpret_cast<std::uintptr_t>(video))}, 0);
  }
  int GetAVSourceType() override { return static_cast<int>(Note("GetAVSourceType", {}, avSourceType)); }
  long FileCheck(const std::wstring& path, AV_FileCheck& out) override {
    // The output is written on failure too, with a default value, so nothing stale remains in it.
    // Answer("FileCheck", 0) changes the return code but not this description.
    out = fileCheck ? *fileCheck : AV_FileCheck{};
    return Note("FileCheck", {W(path)}, fileCheck ? 0 : E_FAIL);
  }
  long CreateFileSource(const std::wstring& path) override { return Note("CreateFileSource", {W(path)}, 0); }
  long FilePlay() override { return Note("FilePlay", {}, 0); }
  long FilePause() override { return Note("FilePause", {}, 0); }
  long FileStop() override { return Note("FileStop", {}, 0); }
  long FileGetDuration(double& seconds) override {
    // Set whatever the return code, so a failure arranged through Answer still delivers the
    // number.
    seconds = duration;
    return Note("FileGetDuration", {}, 0);
  }
  long FileGetCurrentPosition(double& seconds) override {
    seconds = position;
    return Note("FileGetCurrentPosition", {}, 0);
  }
  long FileSetCurrentPosition(double seconds) override {
    // The fraction is cut off, not rounded: 12.9 is recorded as "12".
    return Note("FileSetCurrentPosition", {N(static_cast<int>(seconds))}, 0);
  }
  long OpenTimeShift(int on, int netFile) override { return Note("OpenTimeShift", {N(on), N(netFile)}, 0); }
  long TimeShiftPlay() override { return Note("TimeShiftPlay", {}, 0); }
  long TimeShiftPasue() override { return Note("TimeShiftPasue", {}, 0); }
  long SetTSPlayPos(unsigned p) override { return Note("SetTSPlayPos", {N(p)}, 0); }
  long GetTSPlayPos(unsigned& p) override {
    p = tsPos;
    return Note("GetTSPlayPos", {}, 0);
  }
  long GetTSBufSize(unsigned& s) override {
    s = tsSize;
    return Note("GetTSBufSize", {}, 0);
  }
  void SetNetFileDuration(int ms) override {
    // Kept so that GetNetFileDuration reports the last value set, as long as no answer is given
    // for that name. Clear does not reset it.
    netFileMs = ms;
    Note("SetNetFileDuration", {N(ms)});
  }
  int GetNetFileDuration() override { return static_cast<int>(Note("GetNetFileDuration", {}, netFileMs)); }
  long GetAVState(int& state) override {
    state = avState;
    return Note("GetAVState", {}, 0);
  }
  void SetRecordPause(int pause) override { Note("SetRecordPause", {N(pause)}); }
  long AVRecord(int on, const std::wstring& path, int split, unsigned minutes) override {
    return Note("AVRecord", {N(on), W(path), N(split), N(minutes)}, 0);
  }
  long AVSnap(const std::wstring& path) override { return Note("AVSnap", {W(path)}, 0); }

 private:
  template <class T>
  static std::string N(T v) {
    // A bool is recorded as "0" or "1".
    return std::to_string(v);
  }
  // Goes through UTF-8, which TextsOf turns back into wide text, so names outside ASCII survive
  // the round trip.
  static std::string W(const std::wstring& s) { return QString::fromStdWString(s).toStdString(); }
  static std::vector<std::uint8_t> Bytes(const void* p, std::size_t len) {
    // A null pointer or a zero length gives an empty copy, so commands without a payload need no
    // check of their own.
    if (!p || !len) return {};
    const auto* b = static_cast<const std::uint8_t*>(p);
    return {b, b + len};
  }
  template <class T>
  void Keep(std::vector<T>& v, const T& cmd) {
    // The lock is released again on return, before the caller goes on to Note. A std::mutex must
    // not be locked twice by one thread, so the two steps cannot be nested.
    std::lock_guard<std::mutex> lk(lock_);
    v.push_back(cmd);
  }
  template <class T>
  std::vector<T> Locked(const std::vector<T>& v) const {
    std::lock_guard<std::mutex> lk(lock_);
    // The copy is made before the guard lets go, so no other thread can add to the vector halfway
    // through.
    return v;
  }
  // Keeps the call; its answer is the test's, else `quiet`.
  long Note(const char* name, std::vector<std::string> args, long quiet = 1, std::vector<std::uint8_t> bytes = {}) {
    long result = quiet;
    {
      std::lock_guard<std::mutex> lk(lock_);
      calls_.push_back({name, std::move(args), std::move(bytes)});
      // Looked up under the same lock that stored the call. The answer stays in the map, so it
      // serves repeated calls and not just the next one.
      if (auto it = answers_.find(name); it != answers_.end()) result = it->second;
    }
    // Runs on the calling thread. With the lock released, the callback can use Calls, Answer or
    // Clear without deadlock. The result is already chosen, so an answer set here takes effect
    // from the next call on.
    if (onCall) onCall(name);
    return result;
  }

  // Mutable because the const accessors have to lock it too.
  mutable std::mutex lock_;
  std::vector<Call> calls_;
  std::map<std::string, long> answers_;
  std::vector<tv_cmd> tv_;
  std::vector<rm_cmd> rm_;
  std::vector<dl_cmd> dl_;
  std::vector<pb_cmd> pb_;
  std::vector<rc_cmd> rc_;
  std::vector<account_cmd> account_;
  std::vector<LOGIN_PM> logins_;
};
