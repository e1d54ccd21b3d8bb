// A local recording on a drive that fills up, over the real main window,
// libraries and simulated box. The record folder is a small tmpfs in a mount
// namespace of its own, so the whole session runs in a child process made
// before anything else starts (small_disk.h): nothing here may make a thread
// or a Qt object before it.
//   - The drive runs low: the recording stops as the record button stops it,
//     the space message comes once, and the file plays.
//   - A write fails with no warning first (the drive filled by someone else
//     at once): the recording stops, the user is told, and the file plays.
//   In both, every sample the kept file's index names holds what the box
//   sent.
//   - Time-shift starts on a full drive: live view goes on without it, and
//     the window shows time-shift off, with the record button usable.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>
#include <thread>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "platform/ui/commands.h"
#include "player/testing.h"
#include "TZ_AV_NetGraph.h"
#include "TZ_AV_Recorder.h"
#include "../net/loopback_settings.h"
#include "recorded_samples.h"
#include "small_disk.h"
#include "road_media.h"
#include "windows_over_libraries.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

// What ffprobe makes of a file: its duration in seconds and its stream count,
// or an error text.
std::string Probe(const fs::path& file, double* seconds, int* streams) {
  const std::string cmd = "ffprobe -v error -show_entries format=duration,nb_streams -of default=nw=1 '" +
                          file.string() + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "ffprobe did not run";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  if (status != 0 || std::sscanf(out.c_str(), "nb_streams=%d\nduration=%lf", streams, seconds) != 2)
    return "ffprobe: " + out;
  return {};
}

struct Drive {
  const char* what;
  std::uint64_t lowDiskBytes;  // the recorder's warning mark
  std::size_t spareBytes;      // free above the mark when the recording starts
  bool fillWhileRecording;     // someone else takes the rest at once
  const char* key;             // what the user is told
};

// The program's windows over the libraries, run by the child process.
class DiskSession : public WindowsOverLibraries {
 public:
  void TestBody() override {}

  std::string Session(const fs::path& disk, const Drive* d) {
    StartWithProgramFiles();
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.24";
    opt.lan = false;
    opt.boxId = "qxVdsk";
    if (!sim_.Start(opt)) return "the box did not start";
    sim_.av.StartStream(RoadMedia(testmedia::kVideoBusy), boxsim::AvStreamOptions{});  // 2.5 Mbit/s
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    theApp.m_config.m_RecordPath = QString::fromStdString(disk.string()).toStdWString();
    id_ = BoxIdCheckSymbols(L"qxVdsk");
    RememberDirectLink(id_, "127.0.0.24", sim_.RtspPort());
    OpenWindows();
    const std::string failure = d ? Record(disk, *d) : TimeShift(disk);
    TearDown();
    sim_.Stop();
    return failure;
  }

 private:
  std::string Record(const fs::path& disk, const Drive& d) {
    if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) return "no login" + Messages();
    if (!PicturesAdvance()) return "no live pictures";
    TZ_AV_RecorderSettings rs;
    rs.lowDiskBytes = d.lowDiskBytes;
    TZ_AV_Testing::NetGraph(*player_)->SetRecorderSettings(std::make_shared<const TZ_AV_RecorderSettings>(rs));
    {
      // The drive holds this much when the recording starts.
      std::error_code ec;
      const std::uint64_t spare = fs::space(disk, ec).available - (d.lowDiskBytes + d.spareBytes);
      std::vector<char> filler(spare);
      std::ofstream(disk / "filler", std::ios::binary).write(filler.data(), static_cast<std::streamsize>(spare));
    }
    prompter_.answers.push_back(32779);  // the record menu's instant recording
    if (!ClickControl(dlg_.get(), 1007)) return "no record button";
    if (theApp.m_nUIState != UI_STATE_TV_RECORD) return "the recording did not start" + Messages();
    if (d.fillWhileRecording) {
      Run(3000);
      small_disk::Fill(disk);
    }
    auto told = [&] {
      int n = 0;
      for (const PromptRecord& r : prompter_.messages()) n += r.key == d.key;
      return n;
    };
    if (!WaitFor([&] { return told() > 0; }, 120)) return std::string("never told ") + d.key + Messages();
    Run(2000);  // nothing more comes
    if (told() != 1) return "told " + std::to_string(told()) + " times:" + Messages();
    if (theApp.m_nUIState != UI_STATE_TV_PLAY) return "still in state " + std::to_string(theApp.m_nUIState);
    if (dlg_->m_btnRecord->m_nPosition != 0) return "the record button still shows a recording";
    if (osd_->m_pRecordWnd && osd_->m_pRecordWnd->isVisible()) return "the recording time is still shown";
    fs::path file;
    for (const auto& e : fs::directory_iterator(disk))
      if (e.path().extension() == ".mp4") file = e.path();
    if (file.empty()) return "no recording in the folder";
    double seconds = 0;
    int streams = 0;
    const std::string probe = Probe(file, &seconds, &streams);
    if (!probe.empty()) return file.filename().string() + ": " + probe;
    if (streams != 2 || seconds < 1.0)
      return file.filename().string() + ": " + std::to_string(streams) + " streams, " + std::to_string(seconds) + " s";
    const std::string samples = recorded_samples::Check(file.string(), testmedia::MediaPath(testmedia::kVideoBusy),
                                                        testmedia::MediaPath(testmedia::kAudioAac));
    if (!samples.empty()) return file.filename().string() + ": " + samples;
    return {};
  }

  // Time-shift's file lives in the program folder, here on the full drive.
  std::string TimeShift(const fs::path& disk) {
    if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) return "no login" + Messages();
    if (!PicturesAdvance()) return "no live pictures";
    SetProgramFolder(disk);
    small_disk::Fill(disk);
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1274, 0), 0);  // the time-shift label
    if (!WaitFor([&] { return Shown("TZ_S_NO_ENOUGH_SPACE"); })) return "never told" + Messages();
    SetProgramFolder(folder_.dir());
    const TZ_UI_Config& cfg = theApp.m_config;
    if (cfg.m_BuffOn || cfg.m_bBuffState) return "time-shift still counts as on";
    if (dlg_->m_lblBuffer->m_crText != 0xC0C0C0) return "the time-shift label is still lit";
    if (!dlg_->m_btnRecord->isEnabled()) return "the record button is still grey";
    if (dlg_->m_btnPause->isEnabled()) return "the pause button is still offered";
    if (!PicturesAdvance()) return "live pictures stopped";
    return {};
  }

  boxsim::BoxSim sim_;
};

TEST(DiskRoad, ARecordingStopsWhenTheDriveFillsAndItsFilePlays) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  const Drive drives[] = {
      {"the drive runs low", TZ_AV_RecorderSettings{}.lowDiskBytes, 3u << 20, false, "TZ_S_NO_ENOUGH_SPACE"},
      {"a write fails with no warning first", 0, 48u << 20, true, "TZ_S_RECORD_WRITE_FAILED"},
  };
  for (const Drive& d : drives) {
    SCOPED_TRACE(d.what);
    char tmpl[] = "/tmp/corvane_disk_XXXXXX";
    const fs::path disk = ::mkdtemp(tmpl);
    const small_disk::Outcome o = small_disk::Run(disk, 64u << 20, [&]() -> std::string {
      DiskSession s;
      return s.Session(disk, &d);
    });
    std::error_code ec;
    fs::remove_all(disk, ec);
    if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
    EXPECT_EQ(o.failure, "");
  }
}

TEST(DiskRoad, ATimeShiftThatCannotWriteLeavesTheWindowWithoutIt) {
  char tmpl[] = "/tmp/corvane_disk_XXXXXX";
  const fs::path disk = ::mkdtemp(tmpl);
  const small_disk::Outcome o = small_disk::Run(disk, 4u << 20, [&]() -> std::string {
    DiskSession s;
    return s.Session(disk, nullptr);
  });
  std::error_code ec;
  fs::remove_all(disk, ec);
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

}  // namespace
