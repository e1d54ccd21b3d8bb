// The PC test page and what it leads on to, as a user sees them, after real
// runs against the relay and router stand-ins in the test's namespace, in
// the wizard's own style: pictures for docs/ and the look check
// (tests/look/look_shot.h).
#include <QMessageBox>

#include "pc_test_sheet.h"
#include "platform/ui/prompter.h"
#include "program_folder.h"
#include "setup/texts.h"
#include "upnp_note_dlg.h"
#include "wizard_shot_language.h"

namespace {

// Answers every prompt as a user would and keeps a picture of each message
// box, built as the program's own prompter builds it.
class ShootingPrompter : public ScriptedPrompter {
 public:
  std::function<void(QWidget*, const std::string&)> shoot;
  int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type,
                 const std::string& key) override {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdWString(caption));
    box.setText(QString::fromStdWString(text));
    box.setIcon((type & 0xF0) == MB_ICONINFORMATION ? QMessageBox::Information : QMessageBox::NoIcon);
    box.setStandardButtons((type & 0xF) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    if (shoot) shoot(&box, key);
    return ScriptedPrompter::MessageBox(parent, text, caption, type, key);
  }
  int RunModal(QDialog* dialog) override {
    if (shoot) shoot(dialog, dialog->objectName().toStdString());
    return ScriptedPrompter::RunModal(dialog);
  }
};

class PcTestShots : public PcTestSheet {
 protected:
  void SetUp() override {
    PcTestSheet::SetUp();
    // The wizard's real texts and pictures.
    g_TextMap = CTextMap{};
    SetProgramFolder(CORVANE_BIN_DIR);
    LoadLanguageTexts(g_TextMap);
    UseWizardShotLook();
    prompter.shoot = [this](QWidget* w, const std::string& key) {
      if (!wanted.empty()) Shot(w, wanted.c_str());
      wanted.clear();
      (void)key;
    };
    SetPrompter(&prompter);
  }
  void TearDown() override {
    SetPrompter(nullptr);
    SetProgramFolder({});
    PcTestSheet::TearDown();
  }
  void Show() {
    Open();
    sheet->show();
  }
  void Pump(int ms = 100) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  bool WaitEnd() {
    QElapsedTimer t;
    t.start();
    while (page->Test().Running() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Pump(300);  // the progress timer
    return !page->Test().Running();
  }
  void Shot(QWidget* w, const char* name) {
    w->show();
    Pump(50);
    look::Shot(w, QString::fromLatin1(name));
  }

  std::string wanted;
  ShootingPrompter prompter;
};

TEST_F(PcTestShots, TheTestAndWhereItLeads) {
  // Behind a router with UPnP that lets datagrams in.
  prompter.answers = {IDCANCEL};
  wanted = "pctest-upnp-works-question";
  Show();
  ASSERT_TRUE(WaitEnd());
  Shot(sheet.get(), "pctest-upnp-works");
  Close();

  // The router refuses the mapping: the UPnP note.
  router.SetConfig({.refuseAdd = true});
  clock.now += 100;
  wanted = "pctest-upnp-note";
  Show();
  ASSERT_TRUE(WaitEnd());
  Shot(sheet.get(), "pctest-upnp-refused");
  Close();

  // A fixed public address: the note before the static address page.
  SetupAdapter pub = FakeAdapter("11.2.3.4", "255.255.255.0");
  pub.gateway = "11.2.3.1";
  net->SetAdapters({pub});
  clock.now += 100;
  prompter.answers = {IDCANCEL};
  wanted = "pctest-static-note";
  Show();
  ASSERT_TRUE(WaitEnd());
  Shot(sheet.get(), "pctest-static");
  Close();

  // The relay servers do not answer.
  relay1.SetConfig({.silent = true});
  relay2.SetConfig({.silent = true});
  settings.relayWaitMs = 50;
  clock.now += 100;
  wanted = "pctest-relay-failed-message";
  Show();
  ASSERT_TRUE(WaitEnd());
  Shot(sheet.get(), "pctest-relay-failed");
}

}  // namespace
