#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QBuffer>
#include <QMimeData>
#include <QUrl>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/recording_window.h"
#include "platform/ui/timers.h"

namespace {

// QApplication keeps references to argc and argv, so these are static and outlive the call. The
// object is made once and never deleted, since widgets in later tests need it too.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "platform_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class VirtualTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    SetTimerService(&timers);
  }
  // The service is a member of the fixture, so the global pointer must be dropped before the
  // fixture is destroyed.
  void TearDown() override { SetTimerService(nullptr); }
  VirtualTimerService timers;
};

TEST_F(VirtualTimers, FixedIdsFireByPeriodAndRestartReplaces) {
  RecordingWindow w;
  EXPECT_EQ(SetTimer(w.hwnd(), 0x1004, 1000), 0x1004u);
  EXPECT_EQ(SetTimer(w.hwnd(), 0x10FF, 15000), 0x10FFu);
  timers.advance(999);
  EXPECT_EQ(w.count(WM_TIMER), 0);
  timers.advance(1);
  ASSERT_EQ(w.count(WM_TIMER), 1);
  EXPECT_EQ(w.messages()[0].wParam, 0x1004u);
  // Time goes from 1000 to 15000: the one-second timer fires 14 more times, and the other fires
  // once at 15000.
  timers.advance(14000);
  EXPECT_EQ(w.count(WM_TIMER), 16);  // 15 one-second ticks and the 15 s one
  // Setting the same id again restarts it with the new period.
  SetTimer(w.hwnd(), 0x1004, 5000);
  EXPECT_EQ(timers.period(w.hwnd(), 0x1004), 5000u);
  w.clear();
  timers.advance(4999);
  EXPECT_EQ(w.count(WM_TIMER), 0);
  EXPECT_TRUE(KillTimer(w.hwnd(), 0x1004));
  EXPECT_FALSE(KillTimer(w.hwnd(), 0x1004));
  // The killed timer was due at 20000 and time stood at 19999. This runs on to 39999, so only the
  // 15 s timer, due at 30000, may report.
  timers.advance(20000);
  for (const auto& m : w.messages()) EXPECT_EQ(m.wParam, 0x10FFu);
}

TEST_F(VirtualTimers, HandlerMayKillItsTimerAndDeadWindowsStopTicking) {
  RecordingWindow w;
  // Killing the timer from inside its own delivery must be allowed: ten periods pass below, yet
  // one message arrives.
  w.setHandler([&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) KillTimer(w.hwnd(), id);
    return 0;
  });
  SetTimer(w.hwnd(), 0x1009, 60000);
  timers.advance(10 * 60000);
  EXPECT_EQ(w.count(WM_TIMER), 1);

  HWND dead;
  {
    RecordingWindow gone;
    // The handle is kept past the window's end to check that its timer is dropped and that a new
    // one is refused with 0.
    dead = gone.hwnd();
    SetTimer(dead, 1, 10);
  }
  timers.advance(100);  // nothing to deliver to; must not crash
  EXPECT_FALSE(timers.IsSet(dead, 1));
  EXPECT_EQ(SetTimer(dead, 1, 10), 0u);
}

TEST_F(VirtualTimers, TimerProcedureWithoutWindow) {
  std::vector<UINT_PTR> fired;
  // With no window the caller's id of 0 is not used; the service picks a nonzero one and hands it
  // to the procedure. 45000 / 15000 gives three calls.
  UINT_PTR id = SetTimer(nullptr, 0, 15000, [&](HWND h, UINT msg, UINT_PTR i, DWORD) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(msg, WM_TIMER);
    fired.push_back(i);
  });
  ASSERT_NE(id, 0u);
  timers.advance(45000);
  EXPECT_EQ(fired, (std::vector<UINT_PTR>{id, id, id}));
  EXPECT_EQ(SetTimer(nullptr, 0, 100), 0u);  // no window and no procedure
}

TEST(QtTimers, ProductionTimerDeliversWmTimer) {
  EnsureApp();
  RecordingWindow w;
  // No virtual service is installed here, so this 5 ms timer runs in real time.
  ASSERT_EQ(SetTimer(w.hwnd(), 0xFF, 5), 0xFFu);
  RecordingWindow::Message m;
  ASSERT_TRUE(w.waitFor(WM_TIMER, 10000, &m));
  EXPECT_EQ(m.wParam, 0xFFu);
  EXPECT_TRUE(KillTimer(w.hwnd(), 0xFF));
}

TEST(Commands, ClickByIdReachesTheHandlerAsCommand) {
  EnsureApp();
  RecordingWindow w;
  auto* layout = new QVBoxLayout(&w);
  auto* ok = new QPushButton("OK", &w);
  auto* off = new QPushButton("Off", &w);
  layout->addWidget(ok);
  layout->addWidget(off);
  SetControlId(ok, 1);
  SetControlId(off, 1083);
  // A disabled button is still found by its id, but ClickControl refuses it.
  off->setEnabled(false);
  EXPECT_EQ(ControlId(ok), 1);
  EXPECT_EQ(ControlId(&w), -1);
  EXPECT_EQ(FindControl(&w, 1083), off);
  EXPECT_EQ(FindControl(&w, 9), nullptr);
  RouteCommandsToHandle(&w);
  EXPECT_TRUE(ClickControl(&w, 1));
  EXPECT_FALSE(ClickControl(&w, 1083));  // disabled
  EXPECT_FALSE(ClickControl(&w, 77));
  // Of the three clicks only the first was delivered. The low word of wParam holds the control id
  // and the high word the notification code.
  ASSERT_EQ(w.count(WM_COMMAND), 1);
  EXPECT_EQ(LOWORD(w.messages()[0].wParam), 1);
  EXPECT_EQ(HIWORD(w.messages()[0].wParam), BN_CLICKED);
}

TEST(Prompts, ScriptedAnswersAndRecords) {
  EnsureApp();
  ScriptedPrompter p;
  SetPrompter(&p);
  // One scripted answer serves the first message only. After that the default depends on the
  // buttons: IDOK for a plain box, IDYES for MB_YESNO.
  p.answers = {IDNO};
  EXPECT_EQ(ShowMessage(nullptr, L"Delete?", L"Message", MB_YESNO, "TZ_S_DEL"), IDNO);
  EXPECT_EQ(ShowMessage(nullptr, L"Done", L"Message"), IDOK);  // default answer
  EXPECT_EQ(ShowMessage(nullptr, L"Sure?", L"Message", MB_YESNO), IDYES);
  ASSERT_EQ(p.messages().size(), 3u);
  EXPECT_EQ(p.messages()[0].key, "TZ_S_DEL");
  EXPECT_EQ(p.messages()[1].text, L"Done");

  QDialog dlg;
  dlg.setObjectName("TZ_UI_ErrorInfoDlg");
  // Without an onModal handler a dialog counts as cancelled.
  EXPECT_EQ(CurrentPrompter().RunModal(&dlg), IDCANCEL);
  p.onModal = [](QDialog* d) -> std::optional<int> {
    return d->objectName() == "TZ_UI_ErrorInfoDlg" ? std::optional<int>(IDOK) : std::nullopt;
  };
  EXPECT_EQ(CurrentPrompter().RunModal(&dlg), IDOK);
  // Messages and dialogs share one list in call order: the three messages take 0 to 2, so the
  // first RunModal is at 3.
  EXPECT_EQ(p.records[3].dialog, "TZ_UI_ErrorInfoDlg");

  // The single path is used up by OpenFile, so PickFolder then returns no value, as if the user
  // had cancelled.
  p.paths = {L"/tmp/a.mp4"};
  EXPECT_EQ(CurrentPrompter().OpenFile(nullptr, L"Open", L"", L""), std::wstring(L"/tmp/a.mp4"));
  EXPECT_FALSE(CurrentPrompter().PickFolder(nullptr, L"Folder", L"/tmp").has_value());
  SetPrompter(nullptr);
}

TEST(Injection, ClockPowerAndOnlineCheck) {
  FixedClock clock(0);
  SetClock(&clock);
  clock.set(86400 * 365);
  EXPECT_EQ(CurrentClock().Now(), 86400 * 365);
  SetClock(nullptr);
  // The real clock is back: any present-day time in Unix seconds is far above the fixed 31536000.
  EXPECT_GT(CurrentClock().Now(), 1600000000);

  FakePower fake;
  SetPower(&fake);
  CurrentPower().SetScreenSaverActive(false);
  EXPECT_FALSE(fake.screenSaverActive);
  EXPECT_TRUE(CurrentPower().Shutdown());
  EXPECT_EQ(fake.shutdowns, 1);
  SetPower(nullptr);

  SetOnlineCheck([] { return false; });
  EXPECT_FALSE(IsPcOnline());
  SetOnlineCheck([] { return true; });
  EXPECT_TRUE(IsPcOnline());
  SetOnlineCheck(nullptr);
}

}  // namespace

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/base/paths.h"
#include "platform/ui/program.h"
#include "platform/ui/shape.h"

namespace {

TEST(Shapes, ColourKeyCutsOutExactlyTheKey) {
  EnsureApp();
  QImage face(4, 3, QImage::Format_RGB32);
  face.fill(qRgb(0, 255, 0));
  face.setPixel(1, 1, qRgb(1, 254, 1));  // near the key is not the key
  face.setPixel(3, 2, qRgb(20, 20, 20));
  const QRegion r = RegionWithoutColour(face, qRgb(0, 255, 0));
  EXPECT_TRUE(r.contains(QPoint(1, 1)));
  EXPECT_TRUE(r.contains(QPoint(3, 2)));
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
  EXPECT_FALSE(r.contains(QPoint(2, 1)));
  QWidget w;
  SetColourKey(&w, face, qRgb(0, 255, 0));
  EXPECT_EQ(w.mask(), r);
  // An empty region removes the mask, so the whole widget shows again.
  SetWindowRgn(&w, QRegion());
  EXPECT_TRUE(w.mask().isEmpty());
}

// A picture, a dropped file and a URL to open keep every byte of a file's
// name, one from an older system (not UTF-8) too, where Qt's own naming by
// text would lose it.
// A temporary folder removed by its bytes (Qt's cannot name what is in it).
struct ByteNamedDir {
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer. On failure
  // path stays empty, which the tests check before use.
  ByteNamedDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-ui-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ByteNamedDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

TEST(HostFiles, ANameThatIsNotUtf8KeepsItsBytes) {
  EnsureApp();
  ByteNamedDir dir;
  ASSERT_FALSE(dir.path.empty());
  QImage picture(8, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  // The names cover a space and a percent sign, which a URL must escape, multi-byte UTF-8, and
  // single high bytes that are not valid UTF-8.
  for (const char* name : {"a b%.png", "\xE7\x94\xB5\xE8\xA7\x86.png", "T\xE9l\xE9.png"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir.path / name;
    // The temporary stream closes at the end of this statement, so the picture is fully written
    // before it is read.
    std::ofstream(file, std::ios::binary) << png.toStdString();
    EXPECT_EQ(ReadImageFile(file).size(), QSize(8, 4));
    const QUrl url = UrlOfHostPath(file);
    EXPECT_EQ(HostPathOfUrl(url), file);
    QMimeData dropped;
    // A uri-list holds percent-encoded URLs on lines ending in CR LF; the encoded form carries the
    // odd bytes as plain ASCII.
    dropped.setData(QStringLiteral("text/uri-list"), url.toEncoded() + "\r\n");
    EXPECT_EQ(DroppedFiles(&dropped), std::vector<std::wstring>{WideFromPath(file)});
  }
  EXPECT_TRUE(ReadImageFile(dir.path / "missing.png").isNull());
}

// In a program folder named in any language, or on an older system (its
// name not UTF-8), started in its folder.
TEST(Programs, StartsAProgramOfTheProgramFolderWithoutAShell) {
  EnsureApp();
  ByteNamedDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (const char* name : {"bin", "\xE7\x94\xB5\xE8\xA7\x86", "T\xE9l\xE9"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path folder = dir.path / name;
    std::filesystem::create_directories(folder);
    SetProgramFolder(folder);
    const std::filesystem::path script = folder / "Tool Name.sh";
    // The script writes to a relative path, so started.txt turns up in the folder only if the
    // program was started there.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > started.txt\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // An argument with shell syntax reaches the program unchanged.
    EXPECT_TRUE(StartProgram(".\\Tool Name.sh", {"a;b $(x)"}));
    const std::filesystem::path out = folder / "started.txt";
    std::string said;
    // The program runs on its own after StartProgram returns. Wait up to 200 × 50 ms = 10 s, and
    // keep trying while the file exists but is still empty.
    for (int i = 0; i < 200 && said.empty(); ++i) {
      QThread::msleep(50);
      std::ifstream in(out);
      std::getline(in, said);
    }
    EXPECT_EQ(said, "a;b $(x)");
    EXPECT_FALSE(StartProgram(".\\missing program"));
  }
  SetProgramFolder({});
}

}  // namespace

#include <QMessageBox>
#include <QTimer>

namespace {

TEST(QtPrompts, ModalRunsAndMessageBoxesGiveWindowsResults) {
  EnsureApp();
  SetPrompter(nullptr);
  QDialog rejected;
  // RunModal blocks, so the answer is queued beforehand and fires once the dialog's event loop
  // runs.
  QTimer::singleShot(0, &rejected, [&] { rejected.reject(); });
  EXPECT_EQ(CurrentPrompter().RunModal(&rejected), IDCANCEL);
  QDialog ended;
  // A code given to done() comes back unchanged, while reject() above ends with Qt's 0 and must be
  // turned into IDCANCEL.
  QTimer::singleShot(0, &ended, [&] { ended.done(IDOK); });
  EXPECT_EQ(CurrentPrompter().RunModal(&ended), IDOK);

  // Answer the real box by pressing its "No" button.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        EXPECT_EQ(box->text(), QStringLiteral("Delete it?"));
        box->button(QMessageBox::No)->click();
      }
    }
  });
  EXPECT_EQ(ShowMessage(nullptr, L"Delete it?", L"Message", MB_YESNO | MB_ICONQUESTION), IDNO);
}

// Texts from the box, the network or a file may look like markup: every
// label and message box shows them as they are, and loads nothing they name.
TEST(QtPrompts, MarkupIsShownAsItIs) {
  EnsureApp();
  SetPrompter(nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picture = dir.filePath(QStringLiteral("red.png"));
  QImage red(400, 400, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(picture));
  const QString markup = QStringLiteral("<h1>V1.0</h1><img src=\"%1\">").arg(picture);
  // Drawn as rich text, the picture alone would make it 400 pixels high;
  // as text it takes a line or a few.
  auto asText = [](const QLabel* l) { return l->sizeHint().height() < 200; };

  QWidget window;
  auto* label = new QLabel(markup, &window);  // the text is set before it is shown
  window.show();
  EXPECT_TRUE(asText(label)) << label->sizeHint().height();
  EXPECT_EQ(label->text(), markup);
  // The size check alone would miss a picture drawn small, so the pixels are searched for its red
  // as well.
  const QImage shown = label->grab().toImage();
  bool anyRed = false;
  for (int y = 0; y < shown.height() && !anyRed; ++y)
    for (int x = 0; x < shown.width() && !anyRed; ++x) anyRed = shown.pixelColor(x, y) == QColor(Qt::red);
  EXPECT_FALSE(anyRed);

  // Shows that the label was really found; without it the checks in the loop could pass by never
  // running.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      for (QLabel* l : box->findChildren<QLabel*>()) {
        // A message box may have other labels, such as its icon; only the one carrying the text is
        // measured.
        if (l->text() != markup) continue;
        seen = true;
        EXPECT_TRUE(asText(l)) << l->sizeHint().height();
      }
      // Pressed even if no label matched, otherwise ShowMessage would never return.
      box->button(QMessageBox::Ok)->click();
    }
  });
  EXPECT_EQ(ShowMessage(nullptr, markup.toStdWString(), L"Message", MB_OK), IDOK);
  EXPECT_TRUE(seen);
}

}  // namespace
