// Folders the program cannot write, over the real main window, dialogs,
// libraries and simulated box. Each drive is a small tmpfs in a mount
// namespace of its own, so each session runs in a child process made before
// anything else starts (small_disk.h): nothing here may make a thread or a
// Qt object before it.
//   - A download onto a disk that fills: the user learns which file could
//     not be written, why, and what was kept.
//   - A read-only drive: the General page refuses it as a folder, and a
//     recording or a snapshot that cannot start there says why; once the
//     drive can be written again, the recording starts.
//   - A full drive: a snapshot, as a JPEG and as a bitmap, is told with its
//     file and cause, and leaves no file.
//   - A power cut while the box deletes what was downloaded: an ext4 drive
//     copied at that moment holds every piece under its own name.
//   - Folders two users of one group share (an ext4 drive, two_users.h):
//     links the other user planted under the names the program makes
//     (a recording's working names, TimeShift.dat) write nothing of the
//     user's; a recording whose name another file took, or whose rename is
//     refused, ends under a name the user sees or is told why not; a second
//     client's start leaves a running download in a shared folder alone,
//     and another program's temporary-looking files too.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../net/loopback_settings.h"
#include "../support/shell.h"
#include "../support/skips.h"
#include "../support/pattern.h"
#include "core/box_files.h"
#include "core/channel_tune.h"
#include "core/file_problems.h"
#include "core/leftovers.h"
#include "core/main_record.h"
#include "core/user_data.h"
#include "core/lang_text.h"
#include "core/libraries.h"
#include "core/ui_state.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/save_page.h"
#include "dialogs/set_sheet.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "small_disk.h"
#include "two_users.h"
#include "testmedia/testmedia.h"
#include "windows_over_libraries.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The program's windows over the libraries, run by the child process.
class DiskSession : public WindowsOverLibraries {
 public:
  void TestBody() override {}
  using WindowsOverLibraries::dlg_;
  using WindowsOverLibraries::folder_;
  using WindowsOverLibraries::Messages;
  using WindowsOverLibraries::prompter_;
  using WindowsOverLibraries::Shown;
  using WindowsOverLibraries::Buffered;
  using WindowsOverLibraries::PicturesAdvance;
  using WindowsOverLibraries::Run;
  using WindowsOverLibraries::WaitFor;

  // `become`: runs once the program files and the box are ready, before
  // the windows open (the session's user takes over there); "" when done.
  std::string Run(const std::function<std::string()>& body,
                  const std::function<void(boxsim::BoxSim&)>& box = {},
                  const std::function<std::string()>& become = {}) {
    StartWithProgramFiles();
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.25";
    opt.lan = false;
    opt.boxId = "qxVdsr";
    if (!sim_.Start(opt)) return "the box did not start";
    boxsim::AvMedia media;
    media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    sim_.av.StartStream(media, boxsim::AvStreamOptions{});
    if (box) box(sim_);
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    theApp.m_dlgTranFilePro = std::make_unique<TZ_UI_TranFilePro>();
    id_ = BoxIdCheckSymbols(L"qxVdsr");
    RememberDirectLink(id_, "127.0.0.25", sim_.RtspPort());
    std::string failure = become ? become() : std::string();
    if (failure.empty()) OpenWindows();
    if (!failure.empty()) {
    } else if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) failure = "no login" + Messages();
    else if (!PicturesAdvance()) failure = "no live pictures";
    else failure = body();
    theApp.m_dlgTranFilePro.reset();
    TearDown();
    sim_.Stop();
    return failure;
  }

  // The text of the last message shown under `key`; empty when none was.
  std::wstring Said(const char* key) const {
    std::wstring text;
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == key) text = r.text;
    return text;
  }

  // The settings sheet from the main window; `drive` runs while it is up.
  void WithSheet(const std::function<void(TZ_UI_Set_Sheet&)>& drive) {
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (auto* sheet = dynamic_cast<TZ_UI_Set_Sheet*>(d)) {
        drive(*sheet);
        return sheet->Ended() ? std::optional<int>(sheet->Result()) : std::optional<int>(IDCANCEL);
      }
      return std::nullopt;
    };
    dlg_->OnSettings();
    prompter_.onModal = {};
  }

  // The browser from the main window: the first recording into `folder`.
  // `during` runs while the transfer window waits.
  void DownloadFirstRecording(const fs::path& folder, const std::function<void()>& during = {}) {
    prompter_.paths.push_back(WideFromPath(folder));
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (auto* b = dynamic_cast<TZ_UI_TranFileDlg*>(d)) {
        if (!WaitFor([&] { return b->m_tree->topLevelItemCount() > 0; })) return IDCANCEL;
        b->m_tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        ClickControl(b, 1128);
        ClickControl(b, 1195);
        ClickControl(b, 1);
        return b->result();
      }
      if (auto* p = dynamic_cast<TZ_UI_TranFilePro*>(d)) {
        WaitFor([&] {
          if (during) during();
          return p->result() != 0;
        });
        return p->result();
      }
      return 0;
    };
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32936, 0), 0);
    prompter_.onModal = nullptr;
  }

  boxsim::BoxSim sim_;
};

// One box recording of these pieces, AV-261225-1930_00.tzd, _01, ...
std::vector<boxsim::BoxRecording> OneRecording(const std::vector<std::vector<std::uint8_t>>& pieces) {
  std::vector<boxsim::BoxRecording> recs(1);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    recs[0].pieces.push_back({"AV-261225-1930_0" + std::to_string(i) + ".tzd", static_cast<std::uint16_t>(i + 1), 0,
                              pieces[i]});
  return recs;
}

// Runs `body` in a child with a small disk of `bytes` over a new folder.
small_disk::Outcome OnSmallDisk(std::size_t bytes, const std::function<std::string(const fs::path&)>& body) {
  char tmpl[] = "/tmp/corvane_dlgdisk_XXXXXX";
  const fs::path disk = ::mkdtemp(tmpl);
  const small_disk::Outcome o = small_disk::Run(disk, bytes, [&] { return body(disk); });
  std::error_code ec;
  fs::remove_all(disk, ec);
  return o;
}

// Three pieces, the last larger than the room left on the disk: the two
// before it are kept whole, and the message names the piece, the folder,
// the full disk and what was kept.
TEST(DialogsDiskRoad, ADownloadOntoAFullDiskSaysWhichFileFailedAndWhatWasKept) {
  const auto first = Pattern(300000, 1), second = Pattern(200000, 2), third = Pattern(3000000, 3);
  const small_disk::Outcome o = OnSmallDisk(2u << 20, [&](const fs::path& disk) -> std::string {
    DiskSession s;
    return s.Run(
        [&]() -> std::string {
          const fs::path downloads = disk / "downloads";
          fs::create_directories(downloads);
          s.DownloadFirstRecording(downloads);
          const std::wstring said = s.Said("TZ_TRANFILE_WRITE_FAILED");
          if (said.empty()) return "not told why:" + s.Messages();
          for (const std::wstring& part :
               {std::wstring(L"AV-261225-1930_02.tzd"), WideFromPath(downloads),
                LangText("TZ_S_REASON_DISK_FULL"), std::wstring(L"2 of 3")})
            if (said.find(part) == std::wstring::npos)
              return "the message does not say " + QString::fromStdWString(part).toStdString() + ": " +
                     QString::fromStdWString(said).toStdString();
          if (s.Shown("IDS_TRANSMIT_FILE_FAILED")) return "also told that the transfer failed";
          if (ReadBytes(downloads / "AV-261225-1930_00.tzd") != first ||
              ReadBytes(downloads / "AV-261225-1930_01.tzd") != second)
            return "the pieces downloaded whole were not kept";
          if (fs::exists(downloads / "AV-261225-1930_02.tzd")) return "the cut piece was kept";
          return {};
        },
        [&](boxsim::BoxSim& box) { box.firmware.store.SetRecordings(OneRecording({first, second, third})); });
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

// Makes the drive (a program of /usr/sbin, by its full path).
constexpr char kMakeExt4[] = "/usr/sbin/mkfs.ext4";
const std::string kNoDrive = "no drive: ";

// A power cut just after the pieces show their names: the download runs
// with "Delete the files on the box when the download is complete" onto an
// ext4 drive (a loop device, its periodic commit put off), and as the box is
// asked to delete the first piece, the drive's image is copied as a power
// cut would leave it: what the kernel has not yet written is not in it. The
// copy, mounted as the next start would find the drive, holds every piece
// whole under its own name, so the box deleted nothing the PC did not hold
// for good.
TEST(DialogsDiskRoad, APowerCutAsTheBoxDeletesTheDownloadedPiecesLosesNone) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device for the drive";
  if (!fs::exists(kMakeExt4)) GTEST_SKIP() << "no " << kMakeExt4 << " to make the drive";
  const auto first = Pattern(300000, 1), second = Pattern(200000, 2);
  const small_disk::Outcome o = OnSmallDisk(64u << 20, [&](const fs::path& disk) -> std::string {
    const fs::path image = disk / "drive.img", drive = disk / "drive", copy = disk / "cut.img", next = disk / "next";
    fs::create_directories(drive);
    fs::create_directories(next);
    const shell::Ran made = shell::Sh("truncate -s 16M '" + image.string() + "' && " + kMakeExt4 + " -q -F '" +
                                      image.string() + "' && mount -o loop,commit=600 '" + image.string() + "' '" +
                                      drive.string() + "'");
    if (!made) return kNoDrive + made.Why();
    const fs::path downloads = drive / "downloads";
    fs::create_directories(downloads);
    ::sync();
    DiskSession s;
    std::string failure = s.Run(
        [&]() -> std::string {
          theApp.m_config.m_AutoDel = 1;
          s.DownloadFirstRecording(downloads);
          if (!fs::exists(copy)) return "the box was never asked to delete:" + s.Messages();
          if (!s.sim_.firmware.store.Recordings().empty()) return "the box kept the pieces";
          return {};
        },
        [&](boxsim::BoxSim& box) {
          std::vector<boxsim::BoxRecording> recs(1);
          recs[0].pieces.push_back({"AV-261225-1930_00.tzd", 1, 0, first});
          recs[0].pieces.push_back({"AV-261225-1930_01.tzd", 2, 0, second});
          box.firmware.store.SetRecordings(recs);
          box.cmd.SetScript([firmware = box.firmware.Script(), image, copy](const boxsim::SimFrame& f) {
            if (DUD_CMD{f.header.cmd} == DUD_DL_DELETE && !fs::exists(copy)) fs::copy_file(image, copy);
            return firmware(f);
          });
        });
    shell::Sh("umount '" + drive.string() + "'");
    if (!failure.empty()) return failure;
    const shell::Ran mounted = shell::Sh("mount -o loop '" + copy.string() + "' '" + next.string() + "'");
    if (!mounted) return "the drive as the power cut left it does not mount: " + mounted.Why();
    std::string lost, held;
    if (ReadBytes(next / "downloads" / "AV-261225-1930_00.tzd") != first) lost += " AV-261225-1930_00.tzd";
    if (ReadBytes(next / "downloads" / "AV-261225-1930_01.tzd") != second) lost += " AV-261225-1930_01.tzd";
    for (const auto& e : fs::directory_iterator(next / "downloads")) held += " " + e.path().filename().string();
    shell::Sh("umount '" + next.string() + "'");
    if (!lost.empty()) return "after the power cut the PC lacks" + lost + " (the drive holds" + held + ")";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here to make the drive (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

TEST(DialogsDiskRoad, AReadOnlyDriveIsRefusedAndNamedAsTheCause) {
  const small_disk::Outcome o = OnSmallDisk(1u << 20, [&](const fs::path& disk) -> std::string {
    DiskSession s;
    return s.Run([&]() -> std::string {
      TZ_UI_Config& cfg = theApp.m_config;
      const fs::path record = disk / "record", snap = disk / "snap";
      fs::create_directories(record);
      fs::create_directories(snap);
      const fs::path writable = s.folder_.dir() / "elsewhere";
      fs::create_directories(writable);
      cfg.m_RecordPath = cfg.m_SnapPath = WideFromPath(writable);
      if (!small_disk::SetReadOnly(disk, true)) return "the drive could not be made read-only";
      const std::wstring reason = Utf8ToWide(std::strerror(EROFS));

      // The General page: OK refuses either folder on the drive, says why,
      // and the sheet stays with the stored folders unchanged.
      const struct {
        int edit;
        fs::path folder;
        const char* key;
      } fields[] = {{3209, record, "TZ_S_SET_RECORD_PATH_NOT_WRITABLE"},
                    {3208, snap, "TZ_S_SET_SNAP_PATH_NOT_WRITABLE"}};
      for (const auto& f : fields) {
        std::string failure;
        s.WithSheet([&](TZ_UI_Set_Sheet& sheet) {
          TZ_UI_Save_Page* page = sheet.m_pageGeneral.get();
          FindControlAs<QLineEdit>(page, f.edit)
              ->setText(QString::fromStdWString(WideFromPath(f.folder)));
          ClickControl(&sheet, IDOK);
          if (sheet.Ended()) failure = std::string(f.key) + ": the sheet closed";
          else if (sheet.GetActivePage() != page) failure = std::string(f.key) + ": the General page is not shown";
        });
        if (!failure.empty()) return failure;
        const std::wstring said = s.Said(f.key);
        if (said.find(WideFromPath(f.folder)) == std::wstring::npos ||
            said.find(reason) == std::wstring::npos)
          return std::string(f.key) + " not told:" + s.Messages();
        if (cfg.m_RecordPath != WideFromPath(writable) || cfg.m_SnapPath != WideFromPath(writable))
          return std::string(f.key) + ": a folder was stored";
      }

      // Folders stored before the drive became read-only: a recording and a
      // snapshot name the folder and the reason.
      cfg.m_RecordPath = WideFromPath(record);
      cfg.m_SnapPath = WideFromPath(snap);
      s.prompter_.answers.push_back(32779);  // the record menu's instant recording
      ClickControl(s.dlg_.get(), 1007);
      if (theApp.m_nUIState != UI_STATE_TV_PLAY) return "a recording started on a read-only drive";
      std::wstring said = s.Said("TZ_S_RECORD_FOLDER_NOT_WRITABLE");
      if (said.find(WideFromPath(record)) == std::wstring::npos ||
          said.find(reason) == std::wstring::npos)
        return "the recording's cause not told:" + s.Messages();
      SendMessage(s.dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1015, 0), 0);
      // The writer's own cause, naming the file in its folder; no file made.
      said = s.Said("TZ_S_SNAP_NOT_SAVED");
      if (said.find(WideFromPath(snap)) == std::wstring::npos || said.find(reason) == std::wstring::npos)
        return "the snapshot's cause not told: " + WideToUtf8(said) + s.Messages();

      // Writable again: the next start is a recording.
      if (!small_disk::SetReadOnly(disk, false)) return "the drive could not be made writable";
      s.prompter_.answers.push_back(32779);
      ClickControl(s.dlg_.get(), 1007);
      if (theApp.m_nUIState != UI_STATE_TV_RECORD) return "no recording once the drive could be written:" + s.Messages();
      ClickControl(s.dlg_.get(), 1007);
      return {};
    });
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

// The snapshot is encoded in memory and written whole: a full drive is
// told, naming the file and the full disk, and no file is left, not even an
// empty one.
TEST(DialogsDiskRoad, ASnapshotOntoAFullDriveIsToldAndLeavesNoFile) {
  const small_disk::Outcome o = OnSmallDisk(1u << 20, [&](const fs::path& disk) -> std::string {
    DiskSession s;
    return s.Run([&]() -> std::string {
      const fs::path snap = disk / "snap";
      fs::create_directories(snap);
      theApp.m_config.m_SnapPath = WideFromPath(snap);
      small_disk::Fill(disk);
      for (const auto& [format, kind] : {std::pair{1, "JPEG"}, std::pair{0, "bitmap"}}) {
        theApp.m_config.m_snapformat = format;
        s.prompter_.records.clear();
        SendMessage(s.dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1015, 0), 0);
        const std::wstring said = s.Said("TZ_S_SNAP_NOT_SAVED");
        if (said.find(WideFromPath(snap / "SNAP")) == std::wstring::npos ||
            said.find(LangText("TZ_S_REASON_DISK_FULL")) == std::wstring::npos)
          return std::string(kind) + ": the file and the full disk not told:" + s.Messages();
        for (const auto& e : fs::directory_iterator(snap))
          return std::string(kind) + ": " + e.path().filename().string() + " was left, " +
                 std::to_string(fs::file_size(e.path())) + " bytes";
      }
      return {};
    });
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

// ---- two users of one group -------------------------------------------------

// What a start of a client in `program` (its own program folder) does to the
// media folder `media`, in a process of its user's own: its sweep, and what
// it then tells (kept for the next start, as no window is up); "" when it
// tells nothing.
const two_users::Tasks kStarts{{"sweep", [](const two_users::Args& a) -> std::string {
                                  const fs::path program = a.at(1);
                                  fs::create_directories(program / "Setup");
                                  SetProgramFolder(program);
                                  RemoveLeftovers({fs::path(a.at(2))});
                                  TellFileProblems(nullptr);
                                  const std::string told = two_users::ReadAll(QuitNoticeLog());
                                  return told.empty() ? "" : "told: " + told;
                                }}};

// As user A, with the program folder A's and open to the group; the body's
// files as DiskSession::Run has them.
std::string AsUserA(DiskSession& s, const two_users::Setting& u, const std::function<std::string()>& body,
                    const std::function<void(boxsim::BoxSim&)>& box = {}) {
  return s.Run(body, box, [&]() -> std::string {
    const fs::path root = s.folder_.dir().parent_path();
    two_users::GiveToA(root);
    ::chmod(root.c_str(), 0755);
    if (::chmod(s.folder_.dir().c_str(), 02775) != 0) return "the program folder could not be opened to the group";
    return u.Become() ? "" : "could not become user A";
  });
}

// The skip or the result of a run as two users.
#define EXPECT_AS_TWO_USERS(o)                                                                                  \
  do {                                                                                                          \
    if (!(o).ran) GTEST_SKIP() << "no mount namespace here (" << (o).note << ")";                              \
    if ((o).failure.rfind(two_users::kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here (" << (o).failure << ")"; \
    EXPECT_EQ((o).failure, "");                                                                                 \
  } while (0)

std::string Private(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
  ::chmod(file.c_str(), 0600);
  two_users::GiveToA(file);
  return bytes;
}

// A folder both users may write (the group's, 2775).
fs::path SharedFolder(const two_users::Setting& u, const char* name) {
  const fs::path f = u.shared / name;
  fs::create_directories(f);
  two_users::GiveToA(f);
  ::chmod(f.c_str(), 02775);
  return f;
}

bool IsMp4(const fs::path& file) {
  const std::string bytes = two_users::ReadAll(file);
  return bytes.size() > 20000 && bytes.compare(4, 4, "ftyp") == 0;
}

// User B links, under the names the program is to make, to user A's private
// files: a recording's hidden working names in a shared record folder (the
// one the recording starts under and its next free one), and TimeShift.dat
// in a program folder open to the group. A records and turns time-shift on:
// nothing is written through B's links (A's files stay byte for byte), the
// recording is made new under the next name free of them, and time-shift
// runs on a file of its own.
TEST(DialogsDiskRoad, AnotherUsersLinksUnderTheProgramsNamesWriteNothingOfTheUsers) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  if (!fs::exists(kMakeExt4)) GTEST_SKIP() << "no " << kMakeExt4 << " to make the drive";
  const small_disk::Outcome o = two_users::Run({}, [](const two_users::Setting& u) -> std::string {
    const fs::path diary = u.home / "diary.txt", precious = u.home / "precious.txt";
    const std::string diaryBytes = Private(diary, "A's private diary"), preciousBytes = Private(precious, "precious");
    const fs::path record = SharedFolder(u, "record");
    FixedClock clock(1325363405);
    SetClock(&clock);
    DiskSession s;
    const std::string failure = AsUserA(s, u, [&]() -> std::string {
      theApp.m_config.m_RecordPath = WideFromPath(record);
      int channel = 0;
      theApp.m_config.GetInt(L"Last Channel", L"channel", &channel, 0, GetHistoryIniPath(CurrentBoxId()));
      const fs::path name = record / PathFromWide(LocalRecordingName(theApp.m_nUIState, channel, clock.Local()));
      for (const fs::path& taken : {name, NumberedName(name, 1)})
        if (const std::string why = u.b->Link(diary, WorkingName(taken, kRecordingMark)); !why.empty()) return why;
      if (const std::string why = u.b->Link(precious, s.folder_.dir() / "TimeShift.dat"); !why.empty()) return why;

      s.prompter_.answers.push_back(32779);  // the record menu's instant recording
      ClickControl(s.dlg_.get(), 1007);
      if (theApp.m_nUIState != UI_STATE_TV_RECORD) return "the recording did not start:" + s.Messages();
      if (!s.PicturesAdvance(75)) return "no pictures while recording";
      ClickControl(s.dlg_.get(), 1007);
      if (!IsMp4(NumberedName(name, 2)))
        return "no recording under " + NumberedName(name, 2).filename().string() + s.Messages();

      SendMessage(s.dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1274, 0), 0);  // time-shift on
      if (!s.WaitFor([&] { return s.Buffered() >= 3; })) return "time-shift did not run:" + s.Messages();
      SendMessage(s.dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1274, 0), 0);
      if (!s.prompter_.messages().empty()) return "told:" + s.Messages();
      for (const fs::path& taken : {name, NumberedName(name, 1)})
        if (!fs::is_symlink(WorkingName(taken, kRecordingMark))) return "B's link went";
      return {};
    });
    SetClock(nullptr);
    if (!failure.empty()) return failure;
    if (two_users::ReadAll(diary) != diaryBytes) return "A's diary was written through B's link";
    if (two_users::ReadAll(precious) != preciousBytes) return "A's file was written through B's TimeShift.dat";
    return {};
  });
  EXPECT_AS_TWO_USERS(o);
}

// A recording's end, in a shared record folder. User B takes the
// recording's name while it records: the recording gets the next free name,
// and the user is told both; B's file stays. The rename at the end is
// refused (A's own record folder made read-only meanwhile): the recording
// stays whole under its hidden working name, and the user is told the name,
// the cause and where it is. A file of A's then takes the name: the next
// start gives the recording the next free name and tells it.
TEST(DialogsDiskRoad, ARecordingWhoseNameIsTakenOrRefusedEndsUnderAFreeNameOrSaysWhy) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  if (!fs::exists(kMakeExt4)) GTEST_SKIP() << "no " << kMakeExt4 << " to make the drive";
  const small_disk::Outcome o = two_users::Run(kStarts, [](const two_users::Setting& u) -> std::string {
    const fs::path shared = SharedFolder(u, "record"), mine = u.home / "record";
    fs::create_directories(mine);
    two_users::GiveToA(mine);
    DiskSession s;
    // Records into `folder`; `meanwhile` runs while it records. The player's
    // word on the file comes after the stop: told under `key`.
    auto record = [&](const fs::path& folder, const std::function<std::string(const fs::path&)>& meanwhile,
                      const char* key) {
      theApp.m_config.m_RecordPath = WideFromPath(folder);
      s.prompter_.records.clear();
      s.prompter_.answers.push_back(32779);
      ClickControl(s.dlg_.get(), 1007);
      if (theApp.m_nUIState != UI_STATE_TV_RECORD) return "the recording did not start:" + s.Messages();
      if (!s.PicturesAdvance(50)) return std::string("no pictures while recording");
      const std::string why = meanwhile(s.dlg_->m_strRecordingPath);
      ClickControl(s.dlg_.get(), 1007);
      if (why.empty() && !s.WaitFor([&] { return s.Shown(key); })) return "never told" + s.Messages();
      return why;
    };
    return AsUserA(s, u, [&]() -> std::string {
      fs::path taken;
      std::string failure = record(shared, [&](const fs::path& file) {
        taken = file;
        return u.b->Write(file, "B's file");
      }, "TZ_S_RECORD_RENAMED");
      if (!failure.empty()) return "taken: " + failure;
      std::wstring said = s.Said("TZ_S_RECORD_RENAMED");
      if (said != LangTextWith("TZ_S_RECORD_RENAMED", {WideFromPath(taken), WideFromPath(NumberedName(taken, 1))}))
        return "taken: not told:" + s.Messages() + " " + WideToUtf8(said);
      if (two_users::ReadAll(taken) != "B's file") return "taken: B's file changed";
      if (!IsMp4(NumberedName(taken, 1))) return "taken: no recording under the next name";

      fs::path refused;
      failure = record(mine, [&](const fs::path& file) {
        refused = file;
        return ::chmod(mine.c_str(), 0555) == 0 ? "" : "the folder could not be made read-only";
      }, "TZ_S_RECORD_NOT_NAMED");
      ::chmod(mine.c_str(), 0755);
      if (!failure.empty()) return "refused: " + failure;
      const fs::path working = WorkingName(refused, kRecordingMark);
      said = s.Said("TZ_S_RECORD_NOT_NAMED");
      if (said != LangTextWith("TZ_S_RECORD_NOT_NAMED", {WideFromPath(refused), Utf8ToWide(std::strerror(EACCES)),
                                                          WideFromPath(working)}))
        return "refused: not told:" + s.Messages() + " " + WideToUtf8(said);
      if (!IsMp4(working) || fs::exists(refused)) return "refused: the recording is not kept under its working name";

      std::ofstream(refused) << "A's file";
      const std::string told = u.a->Do({"sweep", (u.tmp / "next start").string(), mine.string()});
      if (told.find(WideToUtf8(LangTextWith("TZ_S_RECORDING_LEFT_RENAMED",
                                            {WideFromPath(refused), WideFromPath(NumberedName(refused, 1))}))) ==
          std::string::npos)
        return "the next start: not told: " + told;
      if (two_users::ReadAll(refused) != "A's file" || !IsMp4(NumberedName(refused, 1)) || fs::exists(working))
        return "the next start: the recording was not named";
      return {};
    });
  });
  EXPECT_AS_TWO_USERS(o);
}

// Two program folders share one download folder (the group's). While a
// client downloads into it, another client starts: one of the same user's,
// from another program folder, and one of user B's. Neither takes the
// running download's working file (its lock is held), neither tells of a
// download cut short, and the download ends whole, every piece under its
// own name. Files that only look like the program's temporary files
// (another program's ".x.tmp-abc123", B's and A's) stay.
TEST(DialogsDiskRoad, ASecondStartLeavesARunningDownloadInASharedFolderAlone) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  if (!fs::exists(kMakeExt4)) GTEST_SKIP() << "no " << kMakeExt4 << " to make the drive";
  const auto first = Pattern(300000, 1), second = Pattern(2000000, 2), third = Pattern(200000, 3);
  const small_disk::Outcome o = two_users::Run(kStarts, [&](const two_users::Setting& u) -> std::string {
    const fs::path downloads = SharedFolder(u, "downloads");
    const std::string looksLike = Private(downloads / ".x.tmp-abc123", "another program's");
    if (const std::string why = u.b->Write(downloads / ".notes.txt.tmp-abc123", "B's notes"); !why.empty()) return why;
    std::string starts = "no start while the piece was written";
    DiskSession s;
    const std::string failure = AsUserA(
        s, u,
        [&]() -> std::string {
          s.DownloadFirstRecording(downloads);
          if (s.Shown("TZ_TRANFILE_WRITE_FAILED")) return "the download failed:" + s.Messages();
          return {};
        },
        [&](boxsim::BoxSim& box) {
          box.firmware.store.SetRecordings(OneRecording({first, second, third}));
          // Halfway through the second piece, the two starts.
          box.firmware.store.SetTransferPace([&](const std::string& piece, std::size_t sent) {
            if (piece != "AV-261225-1930_01.tzd" || sent < second.size() / 2 || sent - 8192 >= second.size() / 2)
              return;
            const fs::path working = WorkingName(downloads / piece);
            for (int i = 0; i < 1000 && !fs::exists(working); ++i) ::usleep(10000);
            if (!fs::exists(working)) return;
            starts = u.a->Do({"sweep", (u.tmp / "A's other program folder").string(), downloads.string()}) +
                     u.b->Do({"sweep", (u.tmp / "B's program folder").string(), downloads.string()});
          });
        });
    if (!failure.empty()) return failure;
    if (!starts.empty()) return "the other starts: " + starts;
    if (two_users::ReadAll(downloads / "AV-261225-1930_00.tzd") != std::string(first.begin(), first.end()) ||
        two_users::ReadAll(downloads / "AV-261225-1930_01.tzd") != std::string(second.begin(), second.end()) ||
        two_users::ReadAll(downloads / "AV-261225-1930_02.tzd") != std::string(third.begin(), third.end()))
      return "a piece is not whole under its name";
    if (two_users::ReadAll(downloads / ".x.tmp-abc123") != looksLike ||
        two_users::ReadAll(downloads / ".notes.txt.tmp-abc123") != "B's notes")
      return "a file that only looks like a temporary file went";
    for (const auto& e : fs::directory_iterator(downloads))
      if (IsWorkingName(e.path())) return e.path().filename().string() + " was left";
    return {};
  });
  EXPECT_AS_TWO_USERS(o);
}

}  // namespace
