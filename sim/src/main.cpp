// corvane-boxsim: the simulated box on loopback, for the demo and for
// trying the client by hand. Prints its ports and serves until stopped.
#include "net/boxid.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <ctime>

#include "platform/base/text.h"
#include "sim/box_names.h"
#include "sim/box_sim.h"
#include "sim/relay_server.h"
#ifdef CORVANE_SIM_MEDIA
#include "testmedia/testmedia.h"
#endif

namespace {

// volatile sig_atomic_t is the kind of object a signal handler may write. main looks at it every
// 100 ms and does the real stopping outside the handler.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Goes to stderr for --help too, so stdout carries nothing but the lines a calling program reads.
void Usage() {
  std::fprintf(stderr,
               "usage: corvane-boxsim [--address 127.x.y.z] [--rtsp-port N] [--cmd-port N]\n"
               "                      [--av-port N] [--lan-port N] [--lan-address 127.255.255.255]\n"
               "                      [--no-lan] [--box-id SIXSYM] [--kind 0|1|2|3]\n"
               "                      [--stream] [--video FILE.h264] [--audio FILE.aac] [--fast]\n"
               "                      [--recordings] [--tasks] [--log-video] [--configured-ports]\n"
               "                      [--record FILE] [--restart-ms N] [--new-version TEXT]\n"
               "                      [--channels N:FREQ,...] [--scan-gap MS]\n"
               "                      [--info-text TEXT] [--piece-name NAME] [--relay 127.x.y.z]\n"
               "                      [--relay-password PW] [--relay-silent-notices]\n"
               "                      [--names utf8|gbk|big5|ff|cut|full|lf|crlf]\n"
               "--stream sends live A/V (the generated test media unless files are given)\n"
               "to each client that opens the A/V connection; --fast as fast as it reads.\n"
               "--recordings keeps two recordings of the test media on the box's disk (12 s a piece).\n"
               "--tasks gives the box two USB disks and three recording tasks.\n"
               "--configured-ports names the box's own ports in the PLAY reply too.\n"
               "--record FILE writes the commands the box received when it stops (a channel\n"
               "table put with its names in hex), then the names of the remotes it keeps in hex.\n"
               "--restart-ms N: after a checked software image the box restarts, taking no\n"
               "connection for N ms, then reports --new-version as its project version.\n"
               "--channels puts channels on air for the box's scans: number and frequency\n"
               "in 1/16 MHz (2:885 is channel 2 at 55.25 MHz); --scan-gap paces a scan's\n"
               "replies (default 250 ms).\n"
               "--info-text TEXT: the box's versions and MAC in its information block read TEXT\n"
               "(a box that sends anything); --piece-name NAME names the first piece of\n"
               "--recordings NAME.\n"
               "--names LABEL: the box names its channel table, channel 1, a Wi-Fi network, a\n"
               "learned remote and the first piece of --recordings with one of its fixed names\n"
               "(sim/box_names.h): gbk is 中央一台 in GBK, for a client whose configure.ini\n"
               "says [Box Texts] CodePage=GBK (gbk and big5 add a remote 中文一台); lf and crlf\n"
               "put a line break in the name.\n"
               "--kind makes the ID one of a box kind: 0 TV only (qxV), 1 TV and AV (qxG),\n"
               "2 AV and CAM (qxK), 3 DVB-T and AV (qxD); kinds 1-3 can change source.\n"
               "--log-video prints a line for each live video frame sent:\n"
               "  video <index in the media> <channel> <CLOCK_MONOTONIC ns>\n"
               "--relay ADDRESS serves the relay service there, at its own ports (3513 for\n"
               "the lookup and its notices, 1339-1342 for box queries): both name the box.\n"
               "Its lookup refuses any other box ID (0xED16) and, with --relay-password,\n"
               "another password (0xED18); --relay-silent-notices leaves the notices of\n"
               "how a login went unanswered.\n"
               "Serves on loopback addresses only. Port 0 picks a free port.\n");
}

// Takes a whole decimal number from 0 to 65535 and changes out only on success: "80x" and "65536"
// are refused, and 0 asks for a free port.
bool ParsePort(const char* s, std::uint16_t& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end || v < 0 || v > 65535) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

// Two disks and three recording tasks (once, daily, weekly) a day ahead.
void ServeTasks(boxsim::BoxSim& sim) {
  // The rows use repeat 1, 2 and 3 for once, daily and weekly. The daily row sets the seven low
  // bits of mask, the weekly one bits 1 and 5. The times are text in the order year, month, day,
  // hour, minute.
  struct Task {
    std::uint8_t id, storage, quality, source, mask, repeat;
    std::uint16_t channel;
    const char *start, *end, *name;
  } const kTasks[] = {
      {1, 1, 1, 2, 0x00, 1, 5, "2026:12:15:20:30", "2026:12:15:21:30", "C05-261215-2030"},
      {2, 1, 4, 0, 0x7F, 2, 0, "2026:12:15:07:00", "2026:12:15:07:30", "AV-261215-0700"},
      {3, 2, 2, 2, 0x22, 3, 12, "2026:12:18:22:15", "2026:12:18:23:00", "C12-261218-2215"},
  };
  std::vector<boxsim::BoxTask> tasks;
  for (const Task& k : kTasks) {
    // Starts zeroed: the copies below leave out the NUL, so the zeros left in each field are what
    // ends its text.
    boxsim::BoxTask t{};
    t[0] = k.id;
    // The start time has bytes 1 to 20 and the end time bytes 21 to 40. A time of 16 characters
    // leaves four zeros behind it.
    std::memcpy(t.data() + 1, k.start, std::strlen(k.start));
    std::memcpy(t.data() + 21, k.end, std::strlen(k.end));
    t[41] = k.storage;
    // The name has bytes 42 to 74, which is 33 bytes including its NUL. A longer name would run
    // into the quality byte at 75.
    std::memcpy(t.data() + 42, k.name, std::strlen(k.name));
    t[75] = k.quality;
    t[76] = k.source;
    // Copied as bytes because offset 77 is not aligned for a 16-bit value; the bytes keep the
    // host's order.
    std::memcpy(t.data() + 77, &k.channel, 2);
    t[83] = k.mask;
    t[85] = k.repeat;
    tasks.push_back(t);
  }
  sim.firmware.store.SetTasks(std::move(tasks));
  // The numbers 1 and 2 here are the ones the tasks above carry in their storage byte, so a disk
  // added or renumbered has to match there.
  sim.firmware.store.SetStorages({{1, "USB-DISK-A", 120000}, {2, "USB-DISK-B", 4000}});
}

// Two recordings on the box's disk: the generated MP4 file as their pieces,
// played as the generated streams.
bool ServeRecordings(boxsim::BoxSim& sim, const std::string& firstPieceName) {
#ifdef CORVANE_SIM_MEDIA
  const auto mp4 = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
  boxsim::AvMedia media;
  media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
  media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  // The MP4 file and the video are required; without audio the recordings are still served.
  if (mp4.empty() || media.video.empty()) {
    std::fprintf(stderr, "corvane-boxsim: no test media for --recordings\n");
    return false;
  }
  // The first recording has one piece and the second has two. The three pieces share the same file
  // bytes and differ in name and number.
  std::vector<boxsim::BoxRecording> recs(2);
  // Named as the box names them: source, then date and time between dashes.
  recs[0].pieces.push_back({"CH12-261224-0800_00.tzd", 1, 0, mp4});
  recs[1].pieces.push_back({"AV-261225-1930_00.tzd", 2, 0, mp4});
  recs[1].pieces.push_back({"AV-261225-1930_01.tzd", 3, 0, mp4});
  // Replaces just the first piece of the first recording, whether the name came from --piece-name
  // or from --names.
  if (!firstPieceName.empty()) recs[0].pieces[0].name = firstPieceName;
  sim.firmware.store.SetRecordings(std::move(recs));
  boxsim::BoxPlayOptions po;
  po.realTime = true;
  po.loops = 4;  // each piece plays for 12 s
  sim.firmware.store.SetPlayMedia(std::move(media), po);
  return true;
#else
  (void)sim, (void)firstPieceName;
  std::fprintf(stderr, "corvane-boxsim: built without the test media; --recordings is not available\n");
  return false;
#endif
}

// One line per command the box received: its code, its payload length and
// the first five words of its inline body; a network setting adds its mode
// and texts.
bool WriteRecord(const boxsim::BoxSim& sim, const std::string& path) {
  // Opening with "w" replaces a record left by an earlier run.
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (const boxsim::SimFrame& fr : sim.cmd.Frames()) {
    std::uint32_t w[5];
    // Copies the first 20 body bytes into aligned words, so the numbers print in the host's byte
    // order.
    std::memcpy(w, fr.header.body, sizeof w);
    std::fprintf(f, "cmd %08X len %zu body %u %u %u %u %u", fr.header.cmd, fr.payload.size(), w[0], w[1], w[2],
                 w[3], w[4]);
    boxsim::NetSettingView v;
    // The texts are added if the payload can be read as a network setting; otherwise the line
    // keeps just its common part.
    if (fr.header.cmd == DUD_OTHER_BOX_NET_SETTING && boxsim::ReadNetSetting(fr.payload, v))
      std::fprintf(f, " mode %u address %s wifi %s", v.mode, v.address.c_str(), v.wifiName.c_str());
    // A channel table put: its name's and its channels' names' bytes.
    if (fr.header.cmd == DUD_TV_PUT_TABLE && fr.payload.size() >= 36) {
      // Names are written in hex because they may hold line breaks or bytes of another code page,
      // which would break the format of one line per command.
      auto field = [&fr](std::size_t at) {
        return HexOfBytes(ReadField(reinterpret_cast<const char*>(fr.payload.data() + at), 32));
      };
      std::fprintf(f, " table %s", field(4).c_str());
      // Walks the records by payload size, not by the table's own count. In 116 bytes there are
      // records at 36 and 76, and a partial record at the end is left out.
      for (std::size_t at = 36; at + 40 <= fr.payload.size(); at += 40) std::fprintf(f, " %s", field(at + 8).c_str());
    }
    std::fprintf(f, "\n");
  }
  // The learned remotes it keeps, by name.
  if (const auto kept = sim.firmware.ir.Kept(); !kept.empty()) {
    // The line is written when at least one remote is kept, so a record without it means there
    // were none.
    std::fprintf(f, "ir");
    for (const auto& [name, keys] : kept) std::fprintf(f, " %s", HexOfBytes(name).c_str());
    std::fprintf(f, "\n");
  }
  // Text still in the buffer is written out by fclose, so a full disk may not show until here.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the ports are printed: whoever reads them may stop us at once.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  boxsim::BoxSimOptions opt;
  bool stream = false, fast = false, recordings = false, tasks = false, logVideo = false, configuredPorts = false;
  // Stays -1 without --kind, which leaves the box ID's own prefix in place.
  int kind = -1;
  std::string videoFile, audioFile, recordFile;
  boxsim::FirmwareRestart restart;
  std::vector<boxsim::OnAirChannel> onAir;
  int scanGapMs = 250;
  std::string infoText, pieceName, relayAddress, relayPassword;
  bool relaySilentNotices = false;
  const boxsim::BoxNames* names = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last matches no branch below, so it ends in the
    // usage text with exit code 2.
    const bool hasValue = i + 1 < argc;
    bool ok = true;
    if (a == "--address" && hasValue) opt.address = argv[++i];
    else if (a == "--rtsp-port" && hasValue) ok = ParsePort(argv[++i], opt.rtspPort);
    else if (a == "--cmd-port" && hasValue) ok = ParsePort(argv[++i], opt.cmdPort);
    else if (a == "--av-port" && hasValue) ok = ParsePort(argv[++i], opt.avPort);
    else if (a == "--lan-port" && hasValue) ok = ParsePort(argv[++i], opt.lanPort);
    else if (a == "--lan-address" && hasValue) opt.lanListenAddress = argv[++i];
    else if (a == "--box-id" && hasValue) opt.boxId = argv[++i];
    else if (a == "--kind" && hasValue) {
      const std::string v = argv[++i];
      // Exactly one digit from 0 to 3, as it becomes the index into kPrefix.
      ok = v.size() == 1 && v[0] >= '0' && v[0] <= '3';
      if (ok) kind = v[0] - '0';
    } else if (a == "--no-lan") opt.lan = false;
    else if (a == "--stream") stream = true;
    else if (a == "--fast") fast = true;
    else if (a == "--recordings") recordings = true;
    else if (a == "--tasks") tasks = true;
    else if (a == "--configured-ports") configuredPorts = true;
    else if (a == "--record" && hasValue) recordFile = argv[++i];
    else if (a == "--log-video") logVideo = true;
    else if (a == "--restart-ms" && hasValue) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      // The whole text has to be a number from 0 to 600000, that is, at most ten minutes. A
      // refused value is still stored below, but the !ok check ends the program before it is used.
      ok = end && !*end && v >= 0 && v <= 600000;
      restart.on = ok;
      restart.downMs = static_cast<int>(v);
    } else if (a == "--new-version" && hasValue) restart.projectVersion = argv[++i];
    else if (a == "--channels" && hasValue) ok = boxsim::ParseOnAirChannels(argv[++i], onAir);
    else if (a == "--scan-gap" && hasValue) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      // At most one minute between replies; 0 sends them without a pause.
      ok = end && !*end && v >= 0 && v <= 60000;
      scanGapMs = static_cast<int>(v);
    }
    else if (a == "--info-text" && hasValue) infoText = argv[++i];
    else if (a == "--relay" && hasValue) relayAddress = argv[++i];
    else if (a == "--relay-password" && hasValue) relayPassword = argv[++i];
    else if (a == "--relay-silent-notices") relaySilentNotices = true;
    else if (a == "--piece-name" && hasValue) pieceName = argv[++i];
    else if (a == "--names" && hasValue) ok = (names = boxsim::FindBoxNames(argv[++i])) != nullptr;
    else if (a == "--video" && hasValue) videoFile = argv[++i];
    else if (a == "--audio" && hasValue) audioFile = argv[++i];
    else {
      Usage();
      // Asking for help is a success, while an unknown option or a missing value gives 2.
      return a == "--help" ? 0 : 2;
    }
    if (!ok) {
      Usage();
      return 2;
    }
  }
  if (kind >= 0) {
    // The client tells a box's kind by the first three symbols of its ID.
    static const char* const kPrefix[] = {"qxV", "qxG", "qxK", "qxD"};
    // Swaps the first three symbols and keeps the rest: kind 2 turns "abcXYZ" into "qxKXYZ". An ID
    // of three symbols or fewer has no rest, so "box" takes its place.
    opt.boxId = std::string(kPrefix[kind]) + (opt.boxId.size() > 3 ? opt.boxId.substr(3) : "box");
  }
  boxsim::BoxSim sim;
  // Started before the settings below because some of them need the ports that were really bound.
  if (!sim.Start(opt)) {
    std::fprintf(stderr, "corvane-boxsim: cannot serve (addresses must be 127.x, ports free)\n");
    return 1;
  }
  // From here to the printing of the ports the box is already serving but its ports are not yet
  // announced, so a client that waits for them finds these settings in place.
  sim.firmware.settings.SetRestart(restart);
  if (!infoText.empty()) {
    // The MAC (64, 32 bytes) and the Linux, encoder, project and build
    // versions (308, 468, 628, 708).
    std::vector<std::uint8_t> info = boxsim::DefaultBoxInfo();
    for (const auto& [at, width] : {std::pair{64u, 32u}, {308u, 160u}, {468u, 160u}, {628u, 80u}, {708u, 32u}}) {
      // The whole field is cleared first, so no tail of the default text shows behind a shorter
      // one.
      std::memset(info.data() + at, 0, width);
      // Leaves at least one zero at the end: a long text is cut to 31 bytes in a field of 32 and
      // to 159 in one of 160.
      std::memcpy(info.data() + at, infoText.data(), std::min<std::size_t>(infoText.size(), width - 1));
    }
    sim.firmware.settings.SetBoxInfo(std::move(info));
  }
  if (names) {
    boxsim::UseBoxNames(sim, *names);
    // A name given with --piece-name wins over the one from --names, in whichever order the
    // options came.
    if (pieceName.empty()) pieceName = names->bytes;
  }
  // Without --channels the list is empty, and a scan sends just its opening and closing replies.
  sim.firmware.tv.SetChannelsOnAir(onAir);
  sim.firmware.tv.SetScanGap(scanGapMs);
  if (configuredPorts) {
    // Changes a copy of the current configuration, so the fields not named here keep their values.
    boxsim::RtspConfig rc = sim.rtsp.Config();
    rc.dudTokens = 5;
    // Read back from the running box, since a port given as 0 has its real number only after
    // Start.
    rc.cfgCmdPort = sim.CmdPort();
    rc.cfgAvPort = sim.AvPort();
    rc.cfgRtspPort = sim.RtspPort();
    sim.rtsp.SetConfig(rc);
  }
  // Prints the ID in the form BoxIdCheckSymbols gives it, the same form the relay lookup below
  // compares with.
  std::printf("id %s\n", BoxIdCheckSymbols(opt.boxId).c_str());
  std::printf("address %s\nrtsp %u\ncmd %u\nav %u\n", opt.address.c_str(), sim.RtspPort(),
              sim.CmdPort(), sim.AvPort());
  if (opt.lan) std::printf("lan %s:%u\n", opt.lanListenAddress.c_str(), sim.LanPort());
  // Output to a pipe is held in a buffer, so without the flush a program waiting for the ports
  // could wait forever.
  std::fflush(stdout);
  if (stream) {
#ifdef CORVANE_SIM_MEDIA
    boxsim::AvMedia media;
    // Each file falls back on its own, so --video alone plays together with the generated audio.
    if (videoFile.empty()) videoFile = testmedia::MediaPath(testmedia::kVideo720);
    if (audioFile.empty()) audioFile = testmedia::MediaPath(testmedia::kAudioAac);
    media.video = testmedia::AccessUnitsOf(videoFile);
    media.audio = testmedia::AdtsFramesOf(audioFile);
    // One of the two is enough to stream; the program gives up when neither file yields anything.
    if (media.video.empty() && media.audio.empty()) {
      std::fprintf(stderr, "corvane-boxsim: no media in %s / %s\n", videoFile.c_str(), audioFile.c_str());
      return 1;
    }
    boxsim::AvStreamOptions so;
    so.realTime = !fast;
    // Set before StartStream, so that the first frame is logged as well.
    if (logVideo)
      sim.av.SetVideoSent([](std::size_t index, std::uint16_t channel, std::uint32_t) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // Seconds are widened before the multiplication, so the product fits: 12 s and 5 ns print
        // as 12000000005.
        std::printf("video %zu %u %lld\n", index, static_cast<unsigned>(channel),
                    static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
        // Flushed per frame, so a reader that follows the output gets each line when it is printed
        // and not when the buffer fills.
        std::fflush(stdout);
      });
    sim.av.StartStream(media, so);
#else
    std::fprintf(stderr, "corvane-boxsim: built without the test media; --stream is not available\n");
    return 1;
#endif
  }
  // The relay service: a lookup and a box query both name this box.
  boxsim::RelayServer lookup, boxQuery;
  // Both servers are declared outside this block because they have to go on serving until main
  // returns.
  if (!relayAddress.empty()) {
    // The lookup takes the single port 3513 and the box query the four from 1339 to 1342. If
    // either fails to start, the program ends.
    if (!lookup.Start(relayAddress, 3513, 1) || !boxQuery.Start(relayAddress, 1339, 4)) {
      std::fprintf(stderr, "corvane-boxsim: cannot serve the relay service on %s\n", relayAddress.c_str());
      return 1;
    }
    boxsim::RelayAnswer found = boxsim::CodeAnswer(0xED14);
    found.address = opt.address;
    // Names the RTSP port that was really bound, so a client can go from the lookup's answer
    // straight to the box.
    found.port = sim.RtspPort();
    found.passwordText = "relay";
    const std::string fullId = BoxIdCheckSymbols(opt.boxId);
    // Captures by copy, as the handler outlives fullId and found, which end with this block.
    lookup.Decide(boxsim::RelayRole::Lookup, [=](const boxsim::RelayRequestRecord& r) {
      // The ID is checked before the password, so a request with both wrong is answered 0xED16.
      if (r.fullId != fullId) return boxsim::CodeAnswer(0xED16);
      // Without --relay-password this check is skipped, and any password gets the box's address.
      if (!relayPassword.empty() && r.password != relayPassword) return boxsim::CodeAnswer(0xED18);
      return found;
    });
    lookup.Script(boxsim::RelayRole::Notice, {},
                  relaySilentNotices ? boxsim::SilentAnswer() : boxsim::CodeAnswer(0xED14));
    // The box query has its own success code but names the same address and port as the lookup.
    boxsim::RelayAnswer known = boxsim::CodeAnswer(0xDF8067);
    known.text = "relay";
    known.address = opt.address;
    known.port = sim.RtspPort();
    boxQuery.Script(boxsim::RelayRole::BoxQuery, {}, known);
    std::printf("relay %s\n", relayAddress.c_str());
    std::fflush(stdout);
  }
  // Runs after the ports are printed, so a caller can have read them and still see the program end
  // with 1 when the media is missing.
  if (recordings && !ServeRecordings(sim, pieceName)) return 1;
  if (tasks) ServeTasks(sim);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stopped before the record is written, so that no command arrives while the list is being read;
  // the server keeps its recorded frames after stopping.
  sim.Stop();
  if (!recordFile.empty() && !WriteRecord(sim, recordFile)) {
    std::fprintf(stderr, "corvane-boxsim: cannot write %s\n", recordFile.c_str());
    // The box has served normally by now, but the exit code still tells the caller that the record
    // cannot be relied on.
    return 1;
  }
  return 0;
}
