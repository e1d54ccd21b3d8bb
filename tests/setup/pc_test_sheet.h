// The PC test page in its slot of a wizard sheet of nine pages (the sixth),
// over the PC test's stand-ins, for the widget tests and the pictures.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

#include "controls/property_sheet.h"
#include "pc_test_fixture.h"
#include "pc_test_page.h"

inline QApplication& PcTestApp() {
  static int argc = 1;
  static char name[] = "setup_pc_test_page";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

template <class F>
bool WaitFor(F&& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  return done();
}

class PcTestSheet : public PcTestWorld {
 protected:
  void SetUp() override {
    PcTestApp();
    PcTestWorld::SetUp();
  }
  void TearDown() override {
    Close();
    PcTestWorld::TearDown();
  }
  // The sheet shown on the page, which starts its test.
  void Open() {
    sheet = std::make_unique<CPropertySheet>(QStringLiteral("Dozari"));
    sheet->SetWizardMode();
    page = new CPCTestPage(MakeTest());
    pageOwner.reset(page);
    for (int i = 0; i < 9; ++i) {
      others[i] = std::make_unique<CPropertyPage>(200 + i, QSize(560, 420));
      sheet->AddPage(i == 5 ? static_cast<CPropertyPage*>(page) : others[i].get());
    }
    sheet->SetActivePage(5);
    ASSERT_TRUE(sheet->Create());
  }
  // The pages go before their sheet, as a sheet's members do.
  void Close() {
    pageOwner.reset();
    for (auto& p : others) p.reset();
    sheet.reset();
    page = nullptr;
  }

  std::unique_ptr<CPropertySheet> sheet;
  std::unique_ptr<CPropertyPage> others[9];
  std::unique_ptr<CPCTestPage> pageOwner;
  CPCTestPage* page = nullptr;
};
