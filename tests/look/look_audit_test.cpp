// The look check's measure on small windows made to fall short in one way
// each, and on one that falls short in none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "look_audit.h"

namespace {

// Built on the first call and never deleted. QApplication keeps references to argc and argv, so
// both are static and outlive the call.
QApplication& App() {
  static int argc = 1;
  static char arg0[] = "look_audit_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Narrows each tool tip as it shows and gives it back its width a moment
// later, as a display that answers late can.
class LateTip : public QObject {
 public:
  // The filter sits on the application, so it sees events of widgets it has no pointer to, tips
  // included. As a child of the case's window it goes with it, and later cases get their tips
  // unaltered.
  explicit LateTip(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    // QTipLabel is private to Qt, so the tip is recognised by class name.
    if (e->type() == QEvent::Show && o->inherits("QTipLabel")) {
      auto* tip = static_cast<QWidget*>(o);
      const QSize fits = tip->size();
      tip->resize(fits.width() / 3, fits.height());
      // The tip is the timer's context object, so the call is dropped if the tip is deleted within
      // the 20 ms.
      QTimer::singleShot(20, tip, [tip, fits] { tip->resize(fits); });
    }
    // False lets the tip handle its own show event as usual.
    return false;
  }
};

struct Case {
  const char* name;
  std::function<void(QWidget*)> build;  // fills a 240 x 160 window
  const char* shortfall;                // expected in the findings; null: none
};

// Joins the findings into one text, so a shortfall can be matched as a substring, even across the
// " | " between two fields, as "tool tip | QTipLabel" does.
QString Findings(const std::vector<LookFinding>& found) {
  QString all;
  for (const LookFinding& f : found) all += f.window + " | " + f.widget + " | " + f.text + " | " + f.problem + "\n";
  return all;
}

// Each case gets a fresh window, built, shown and audited in turn. A null shortfall demands no
// findings at all, any other only that its text occurs among them. App() comes first because no
// widget can be created without a QApplication.
TEST(LookAudit, SeesEachShortfallAndNothingElse) {
  App();
  const Case cases[] = {
      {"readable", [](QWidget* w) {
         auto* l = new QVBoxLayout(w);
         l->addWidget(new QLabel("Black on the window's grey"));
         auto* box = new QCheckBox("A check box");
         box->setChecked(true);
         l->addWidget(box);
         auto* off = new QPushButton("Off");
         off->setEnabled(false);
         l->addWidget(off);
       }, nullptr},
      {"dark on dark", [](QWidget* w) {
         auto* l = new QLabel("Country", w);
         l->setStyleSheet("color: #101114; background: #1E2127;");
         l->setGeometry(10, 10, 200, 24);
       }, "(#101114 on #1E2127)"},
      {"text wider than its button", [](QWidget* w) {
         (new QPushButton("A caption far too long for it", w))->setGeometry(10, 10, 70, 28);
       }, "cut off"},
      {"row cut short", [](QWidget* w) {
         auto* t = new QTreeWidget(w);
         t->setGeometry(0, 0, 240, 160);
         t->setColumnCount(2);
         // At 60 pixels the first column is too narrow for the item's text, so the tree draws it
         // with an ellipsis.
         t->setColumnWidth(0, 60);
         new QTreeWidgetItem(t, QStringList{"Living room recorder", "x"});
       }, "shortened"},
      {"text half under a sibling", [](QWidget* w) {
         (new QLabel("Half hidden words", w))->setGeometry(10, 10, 200, 24);
         auto* cover = new QWidget(w);
         // A plain child widget paints no background by itself; without this the label would show
         // through. The cover is created after the label and so lies above it, from x = 60,
         // leaving the label's first 50 pixels visible.
         cover->setAutoFillBackground(true);
         cover->setGeometry(60, 10, 150, 24);
       }, "cut off"},
      {"text under a sibling", [](QWidget* w) {
         (new QLabel("Hidden words", w))->setGeometry(10, 10, 200, 24);
         auto* cover = new QWidget(w);
         cover->setAutoFillBackground(true);
         // Spans y 0 to 60 over the full width, so the label at y 10 to 34 is wholly covered.
         cover->setGeometry(0, 0, 240, 60);
       }, "not shown"},
      {"check box without a mark", [](QWidget* w) {
         auto* box = new QCheckBox("No mark", w);
         box->setStyleSheet("QCheckBox::indicator { width: 0px; height: 0px; }");
         box->setGeometry(10, 10, 200, 24);
       }, "ticked and unticked look the same"},
      {"off button that looks on", [](QWidget* w) {
         auto* b = new QPushButton("Apply", w);
         // One rule serves both states, so disabling the button changes nothing in its drawing.
         b->setStyleSheet("QPushButton, QPushButton:disabled { color: black; background: white; border: 1px solid gray; }");
         b->setEnabled(false);
         b->setGeometry(10, 10, 100, 28);
       }, "looks the same off as on"},
      {"unreadable list of a combo box", [](QWidget* w) {
         auto* c = new QComboBox(w);
         c->addItems({"Germany", "France"});
         // The selector reaches only the popup's list, not the closed box, so the shortfall
         // appears only once the box is opened.
         c->setStyleSheet("QComboBox QAbstractItemView { color: #222222; background: #1E2127; }");
         c->setGeometry(10, 10, 200, 26);
       }, "list"},
      {"tool tip cut off for good", [](QWidget* w) {
         w->setStyleSheet("QToolTip { max-width: 40px; }");
         auto* b = new QPushButton("Go", w);
         b->setToolTip("A tip far wider than forty pixels");
         b->setGeometry(10, 10, 100, 28);
       }, "tool tip | QTipLabel"},
      {"tool tip that fits once settled", [](QWidget* w) {
         // Must exist before the tip is shown. A tip 150 wide would start at 50 and be 150 again
         // after 20 ms, so the audit passes only if it judges the settled size.
         new LateTip(w);
         auto* b = new QPushButton("Go", w);
         b->setToolTip("A tip shown narrow at first");
         b->setGeometry(10, 10, 100, 28);
       }, nullptr},
  };
  for (const Case& c : cases) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(c.name);
    window->resize(240, 160);
    c.build(window.get());
    window->show();
    window->activateWindow();
    // Handling one round of events can post further ones, such as layout and paint requests, hence
    // several rounds before the audit.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    LookAudit audit;
    const auto found = audit.Window(window.get(), c.name);
    const QString all = Findings(found);
    if (!c.shortfall)
      EXPECT_TRUE(found.empty()) << c.name << ":\n" << all.toStdString();
    else
      EXPECT_TRUE(all.contains(c.shortfall)) << c.name << ":\n" << all.toStdString();
  }
}

TEST(LookAudit, ContrastRatioIsWcags) {
  EXPECT_NEAR(ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
  // These two expectations are rounded to two decimals, hence the wider tolerance. The grey below,
  // at 4.48, lies just under kMinContrast.
  EXPECT_NEAR(ContrastRatio(qRgb(255, 255, 255), qRgb(0x2F, 0x8C, 0xFF)), 3.32, 0.01);
  EXPECT_NEAR(ContrastRatio(qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255)), 4.48, 0.01);
}

}  // namespace
