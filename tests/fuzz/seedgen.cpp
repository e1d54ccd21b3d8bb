// Writes fuzz seeds made of what the program really meets: the simulated
// box's replies to each request a reply target numbers (every record kind),
// its A/V frames of the generated media, its LAN reply, the simulated relay
// server's answers, and the files the
// program itself writes (remembered logins, channel tables) or ships (skin,
// texts). Run by hand after a change to a format; the output is committed:
//   build/tests-bin/corvane_fuzz_seeds tests/fuzz/corpus
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/user_record.h"
#include "net/avlive.h"
#include "net/dud.h"
#include "net/lan.h"
#include "platform/base/paths.h"
#include "sim/av_server.h"
#include "sim/box_firmware.h"
#include "sim/lan_responder.h"
#include "sim/relay_server.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path g_out;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_out / target);
  std::ofstream(g_out / target / ("sim_" + name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Encode(const boxsim::SimReply& r, const DUD_HEADER& request) {
  DUD_HEADER h = DudMakeHeader(r.cmd ? r.cmd : request.cmd, r.seq ? *r.seq : request.seq);
  h.status = r.status;
  h.userMask = r.userMask;
  std::memcpy(h.body, r.body.data(), DUD_BODY_SIZE);
  h.payloadLen = static_cast<std::uint32_t>(r.payload.size());
  Bytes out(reinterpret_cast<const std::uint8_t*>(&h), reinterpret_cast<const std::uint8_t*>(&h) + sizeof h);
  out.insert(out.end(), r.payload.begin(), r.payload.end());
  return out;
}

// A request as the client sends it; the login carries a body the box reads.
boxsim::SimFrame Request(DUD_CMD cmd, std::uint32_t seq) {
  boxsim::SimFrame f;
  f.header = DudMakeHeader(cmd, seq);
  if (cmd == DUD_LOGIN) {
    f.payload.assign(112, 0);
    f.payload[88] = 1;  // the constant 1 the box checks
    std::memcpy(f.header.body, f.payload.data(), f.payload.size());
    f.header.payloadLen = 112;
  }
  return f;
}

// The replies to requests numbered 1.. in the order of `cmds`, each behind
// a chunk byte (199: chunks of 200 bytes): one seed per request and one
// with them all.
void Replies(const std::string& target, boxsim::BoxFirmware& fw, const std::vector<std::pair<DUD_CMD, const char*>>& cmds) {
  const boxsim::CmdScript script = fw.Script();
  Bytes all{199};
  std::uint32_t seq = 1;
  for (const auto& [cmd, name] : cmds) {
    const boxsim::SimFrame req = Request(cmd, seq++);
    Bytes one{199};
    for (const boxsim::SimReply& r : script(req)) {
      if (r.silence) continue;
      const Bytes b = Encode(r, req.header);
      one.insert(one.end(), b.begin(), b.end());
    }
    if (one.size() == 1) continue;
    Write(target, name, one);
    all.insert(all.end(), one.begin() + 1, one.end());
  }
  Write(target, "all_replies", all);
}

// The bodies the library hands to the client's event call: a reply's
// payload, or its inline body when it has none.
void EventSeeds(boxsim::BoxFirmware& fw) {
  const boxsim::CmdScript script = fw.Script();
  const std::vector<std::pair<DUD_CMD, const char*>> cmds = {
      {DUD_LOGIN, "login"},         {DUD_TV_SCAN, "scan"},          {DUD_TV_GET_TABLE, "channel_table"},
      {DUD_RC_CMD02, "clock"},      {DUD_OTHER_GET_BOX_INFO, "box_info"}, {DUD_OTHER_SET_AV_FORMAT, "av_format"}};
  std::uint32_t seq = 1;
  for (const auto& [cmd, name] : cmds) {
    const boxsim::SimFrame req = Request(cmd, seq++);
    int k = 0;
    for (const boxsim::SimReply& r : script(req)) {
      if (r.silence) continue;
      const Bytes body = r.payload.empty() ? Bytes(r.body.begin(), r.body.begin() + DUD_BODY_SIZE) : r.payload;
      Write("fuzz_event_records", std::string(name) + "_" + std::to_string(k++), body);
    }
  }
}

void AvSeeds() {
  const auto video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideoCif));
  const auto audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  if (video.size() < 2 || audio.empty()) return;
  auto frame = [](std::uint8_t type, const Bytes& data, bool last, std::uint32_t ts) {
    boxsim::AvFrameSpec s;
    s.type = type;
    s.timestamp = ts;
    s.lastPiece = last;
    return boxsim::AvBuildFrame(s, data.data(), static_cast<std::uint32_t>(data.size()), 12, 2, 4);
  };
  auto add = [](Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); };
  // Live: the first picture in two pieces, the next whole, audio between.
  Bytes live{250};
  const Bytes& idr = video[0];
  add(live, frame(15, Bytes(idr.begin(), idr.begin() + idr.size() / 2), false, 40));
  add(live, frame(15, Bytes(idr.begin() + idr.size() / 2, idr.end()), true, 40));
  add(live, frame(10, audio[0], true, 40));
  add(live, frame(15, video[1], true, 80));
  add(live, frame(10, audio[1 % audio.size()], true, 72));
  Write("fuzz_av_stream", "live", live);
  // A box file played live: begin, its frames, end.
  Bytes fileLive{250};
  add(fileLive, frame(27, {}, true, 0));
  add(fileLive, frame(31, video[0], true, 40));
  add(fileLive, frame(26, audio[0], true, 40));
  add(fileLive, frame(30, {}, true, 0));
  Write("fuzz_av_stream", "file_live", fileLive);
  // A box file transferred: the information, two pieces, the end.
  Bytes transfer{250};
  Bytes info(33, 0);
  std::memcpy(info.data() + 1, "CH12_202612240800_00.tzd", 24);
  add(transfer, frame(11, info, true, 0));
  add(transfer, frame(13, Bytes(3000, 0x5A), true, 0));
  add(transfer, frame(13, Bytes(100, 0xA5), true, 0));
  add(transfer, frame(14, {}, true, 0));
  Write("fuzz_av_stream", "transfer", transfer);
}

void MediaSeeds() {
  const auto video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideoCif));
  const auto audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  if (!video.empty()) {
    const Bytes& au = video[0];
    const auto nals = testmedia::SplitNalUnits(au.data(), au.size());
    for (const auto& n : nals) {
      const std::uint8_t* p = au.data() + n.offset + n.startCode;
      const char* name = n.type == 7 ? "sps" : n.type == 8 ? "pps" : n.type == 5 ? "idr" : n.type == 6 ? "sei" : nullptr;
      if (name) Write("fuzz_mp4_nal", name, Bytes(p, p + std::min<std::size_t>(n.size, 2048)));
    }
    // The same picture with 4-byte lengths in place of start codes (first
    // byte 3: four-byte lengths), as an MP4 sample holds it.
    Bytes sample{3};
    for (const auto& n : nals) {
      const std::uint8_t* p = au.data() + n.offset + n.startCode;
      const auto len = static_cast<std::uint32_t>(n.size);
      for (int s = 24; s >= 0; s -= 8) sample.push_back(static_cast<std::uint8_t>(len >> s));
      sample.insert(sample.end(), p, p + n.size);
    }
    Write("fuzz_avc_config", "sample", sample);
  }
  if (!audio.empty()) Write("fuzz_mp4_nal", "adts", audio[0]);
  // The avcC record of the generated MP4 file.
  const Bytes mp4 = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
  for (std::size_t i = 4; i + 4 <= mp4.size(); ++i) {
    if (std::memcmp(&mp4[i], "avcC", 4) != 0) continue;
    const std::uint32_t box = std::uint32_t(mp4[i - 4]) << 24 | std::uint32_t(mp4[i - 3]) << 16 |
                              std::uint32_t(mp4[i - 2]) << 8 | mp4[i - 1];
    if (box >= 8 && i - 4 + box <= mp4.size()) Write("fuzz_avc_config", "avcc", Bytes(mp4.begin() + i + 4, mp4.begin() + i - 4 + box));
    break;
  }
}

void FileSeeds(const fs::path& bin) {
  const fs::path work = fs::temp_directory_path() / ("corvane-seedgen-" + std::to_string(::getpid()));
  fs::create_directories(work / "Setup");
  SetProgramFolder(work);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  TZ_UI_UserRecord rec;
  rec.m_current.m_strID = L"HAmy2F7";
  rec.m_current.m_strUser = L"admin";
  rec.m_current.m_strPassword = L"s3cret";
  rec.m_current.m_bRemember = 1;
  rec.m_current.m_dwIP = 0x7F000001;
  rec.m_bShowAlias = 1;
  TZ_UI_UserInfo other = rec.m_current;
  other.m_strID = L"mi0012";
  other.m_strAlias = L"Living room";
  other.m_bRemember = 0;
  rec.m_users = {rec.m_current, other};
  if (rec.Save()) Write("fuzz_user_record", "two_logins", read(work / "Setup" / "userec.urc"));

  TZ_UI_Config cfg;
  cfg.m_strTableName = L"Box table";
  cfg.m_arrChannels.resize(3);
  const wchar_t* names[] = {L"News", L"Film ", L"Kinder-Kanal"};
  for (int i = 0; i < 3; ++i) {
    cfg.m_arrChannels[i].name = names[i];
    cfg.m_arrChannels[i].id = 10 + i;
    cfg.m_arrChannels[i].freq = 1234 + 8 * i;
    cfg.m_arrChannels[i].isFav = i == 1;
  }
  if (cfg.SaveChannelTable(L".\\Setup\\box.tlb") == 0) Write("fuzz_channel_table", "three_channels", read(work / "Setup" / "box.tlb"));

  // The shipped skin, once for each loader the target picks by its first byte.
  const Bytes skin = read(bin / "skins" / "skin.ini");
  if (!skin.empty())
    for (std::uint8_t k = 0; k < 8; ++k) {
      Bytes b{k};
      b.insert(b.end(), skin.begin(), skin.end());
      Write("fuzz_skin", "skin_" + std::to_string(k), b);
    }
  // The shipped texts of the keys the target asks for, each with a second
  // language holding a line break.
  const Bytes lang = read(bin / "Setup" / "Language.ini");
  const std::string text(lang.begin(), lang.end());
  std::string excerpt;
  for (const char* key : {"TZ_S_FORCE_LOGOUT_MSG", "TZ_S_LINK_SHUTDOWN"}) {
    const auto at = text.find(std::string("[") + key + "]");
    if (at == std::string::npos) continue;
    const auto line = text.find('\n', at);
    const auto lineEnd = line == std::string::npos ? std::string::npos : text.find('\n', line + 1);
    if (lineEnd == std::string::npos) continue;
    excerpt += text.substr(at, lineEnd + 1 - at) + "Deutsch=Zeile eins||Zeile zwei\r\n\r\n";
  }
  if (!excerpt.empty()) Write("fuzz_language", "shipped_texts", Bytes(excerpt.begin(), excerpt.end()));
  std::error_code ec;
  fs::remove_all(work, ec);
}

// The simulated relay server's answers, each behind the byte that picks
// its parser in the fuzz target (0 to 3 the link packets, 4 the lookup).
void RelaySeeds() {
  using boxsim::RelayAnswer;
  using boxsim::RelayRole;
  auto put = [](std::uint8_t pick, RelayRole role, const RelayAnswer& a, const char* name) {
    Bytes b{pick};
    const Bytes wire = boxsim::RelayServer::EncodeAnswer(role, a);
    b.insert(b.end(), wire.begin(), wire.end());
    Write("fuzz_relay_reply", name, b);
  };
  RelayAnswer found = boxsim::CodeAnswer(0xED14);
  found.address = "127.0.0.1";
  found.port = 554;
  found.text = "session-text";
  found.passwordText = "box-pass";
  found.relayValue = 77;
  found.channels = {5, 6, 7};
  put(4, RelayRole::Lookup, found, "lookup_found");
  put(4, RelayRole::Lookup, boxsim::CodeAnswer(0xED1B), "lookup_wait");
  RelayAnswer refusal = boxsim::CodeAnswer(0xED17);
  refusal.size = 12;  // the three fields a reply is judged by, nothing more
  put(4, RelayRole::Lookup, refusal, "lookup_refusal_short");
  RelayAnswer box = boxsim::CodeAnswer(0xDF8067);
  box.text = "srv";
  box.address = "127.0.0.1";
  box.port = 554;
  box.kind = 0xDD8860;
  put(0, RelayRole::BoxQuery, box, "box_query_found");
  RelayAnswer redirect = boxsim::CodeAnswer(0xDF800F);
  redirect.address = "127.0.0.6";
  redirect.address2 = "relay-2.example";
  redirect.relayValue = 9;
  put(1, RelayRole::Register, redirect, "register_redirect");
  RelayAnswer servers = boxsim::CodeAnswer(0xDF8003);
  servers.address = "127.0.0.8";
  servers.address2 = "127.0.0.9";
  put(2, RelayRole::ServerQuery, servers, "server_query_found");
  put(3, RelayRole::FailureNotice, boxsim::CodeAnswer(1), "failure_notice_ack");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane_fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  g_out = argv[1];

  boxsim::BoxFirmware fw;
  fw.SetIrTable(Bytes(512, 0x3C));
  Replies("fuzz_login_replies", fw,
          {{DUD_LOGIN, "login"},               {DUD_TV_SET_CHANNEL, "set_channel"}, {DUD_TV_SCAN, "scan"},
           {DUD_TV_STOP_SCAN, "stop_scan"},    {DUD_TV_GET_TABLE, "channel_table"}, {DUD_TV_CMD05, "tv_cmd05"},
           {DUD_TV_PUT_TABLE, "put_table"},    {DUD_TV_CMD30, "tv_cmd30"},          {DUD_RM_LEARN_BEGIN, "learn_begin"},
           {DUD_RM_LEARN_KEY, "learn_key"},    {DUD_RM_CMD04, "rm_cmd04"},          {DUD_RM_GET_TABLE, "ir_table"},
           {DUD_RM_PUT_TABLE, "ir_put"},       {DUD_ACCOUNT_CMD02, "account_cmd02"},
           {DUD_ACCOUNT_SET_PASSWORD, "set_password"}});
  Replies("fuzz_other_replies", fw,
          {{DUD_OTHER_SET_PORT, "set_port"},
           {DUD_OTHER_UPDATE, "update"},
           {DUD_OTHER_SET_SOURCE, "set_source"},
           {DUD_OTHER_SET_AV_FORMAT, "av_format"},
           {DUD_OTHER_SET_VP_PARAM, "vp_param"},
           {DUD_OTHER_GET_BOX_INFO, "box_info"},
           {DUD_OTHER_BOX_NET_SETTING, "net_setting"}});
  // Recordings on the box's disk for the file list and the playback.
  const Bytes mp4 = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
  std::vector<boxsim::BoxRecording> recs(2);
  recs[0].pieces.push_back({"CH12_202612240800_00.tzd", 1, 0, Bytes(mp4.begin(), mp4.begin() + std::min<std::size_t>(mp4.size(), 4096))});
  recs[1].pieces.push_back({"AV_202612251930_00.tzd", 2, 0, Bytes(100, 1)});
  recs[1].pieces.push_back({"AV_202612251930_01.tzd", 3, 0, Bytes(100, 2)});
  fw.store.SetRecordings(std::move(recs));
  Replies("fuzz_box_replies", fw,
          {{DUD_RC_SET_CLOCK, "set_clock"}, {DUD_RC_CMD02, "rc_cmd02"},   {DUD_RC_GET_TASKS, "tasks"},
           {DUD_RC_ADD_TASK, "add_task"},   {DUD_RC_DEL_TASK, "del_task"}, {DUD_RC_MOD_TASK, "mod_task"},
           {DUD_DL_LIST, "file_list"},      {DUD_DL_REQUEST, "dl_request"}, {DUD_DL_START, "dl_start"},
           {DUD_DL_END, "dl_end"},          {DUD_DL_DELETE, "dl_delete"},  {DUD_PB_REQUEST_FILE, "pb_request"},
           {DUD_PB_LIVE_BEGIN, "pb_live"},  {DUD_PB_STOP, "pb_stop"},      {DUD_PB_CMD04, "pb_seek"},
           {DUD_PB_CMD05, "pb_cmd05"}});

  boxsim::LanBox box;
  box.id = "HAmy2F";
  Write("fuzz_lan_reply", "reply", boxsim::LanResponder::BuildReply(LAN_SEARCH_KIND_FIND, box, "HAmy2F"));
  Write("fuzz_lan_reply", "list_reply", boxsim::LanResponder::BuildReply(LAN_SEARCH_KIND_LIST, box, "HAmy2F"));

  RelaySeeds();
  EventSeeds(fw);
  AvSeeds();
  MediaSeeds();
  FileSeeds(fs::path(CORVANE_BIN_DIR));
  std::printf("seeds written to %s\n", g_out.c_str());
  return 0;
}
