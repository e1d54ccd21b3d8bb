// The wizard's report list and text progress bar as real widgets, headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "qt_app.h"
#include "setup/ip_address_ctrl.h"
#include "setup/report_ctrl.h"
#include "setup/text_progress_ctrl.h"

namespace {

// Qt allows no widget without an application object, so each test calls this before it creates
// one.
QApplication& App() { return TestQtApp(); }

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  // Counting starts here, so paints that are still pending should be processed before a counter is
  // made.
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returns false so that the event goes on to the widget and the paint still takes place.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Each channel may differ by up to 7: a blue of 248 is near 255, while 247 is not.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// ---- report list ------------------------------------------------------------------

TEST(ReportCtrl, ColumnsComeFromTheHeadingText) {
  App();
  struct Column {
    QString name;
    int width;
    Qt::Alignment align;
  };
  // In the heading text a third value of 1 means centred and 2 right; without it the column is
  // left-aligned. A missing width gives 100, while an explicit width of 0 is kept.
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, centre = Qt::AlignHCenter | Qt::AlignVCenter,
                      right = Qt::AlignRight | Qt::AlignVCenter;
  struct Case {
    const char* text;
    bool added;
    std::vector<Column> columns;
  } cases[] = {
      {"X;Y,50;Z,40,1", true, {{"X", 100, left}, {"Y", 50, left}, {"Z", 40, centre}}},
      {";;", false, {}},
      {"", false, {}},
      {"Signal,0;Name,120,2;;Lock,0,1", true, {{"Signal", 0, left}, {"Name", 120, right}, {"Lock", 0, centre}}},
  };
  // The same list serves all the cases, so each call must also remove the columns of the one
  // before. Empty entries between semicolons make no column: the last case has four entries and
  // three columns.
  CReportCtrl list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(list.SetHeadings(QString::fromLatin1(c.text)), c.added);
    ASSERT_EQ(list.columnCount(), static_cast<int>(c.columns.size()));
    for (int i = 0; i < list.columnCount(); ++i) {
      EXPECT_EQ(list.horizontalHeaderItem(i)->text(), c.columns[i].name);
      EXPECT_EQ(list.horizontalHeader()->sectionSize(i), c.columns[i].width);
      EXPECT_EQ(list.horizontalHeaderItem(i)->textAlignment(), c.columns[i].align);
    }
  }
}

// Each row's record holds one colour per column, so inserting or deleting a column has to change
// every record in step. If it did not, the colours would end up on the wrong columns.
TEST(ReportCtrl, NewColumnsClearTheRowsAndEveryRowKeepsOneColourPairPerColumn) {
  App();
  CReportCtrl list;
  list.SetHeadings("A;B");
  for (int i = 0; i < 3; ++i) {
    const int row = list.InsertItem(i, QString::number(i));
    // Set before the record exists, to show that attaching one carries the value over.
    list.SetItemData(row, 100 + i);
    ASSERT_TRUE(list.AttachRowRecord(row));
    EXPECT_EQ(list.GetItemData(row), static_cast<std::uintptr_t>(100 + i));  // taken over by the record
  }
  list.InsertColumn(1, "Mid");
  ASSERT_EQ(list.RowRecord(2)->backColors.size(), 3u);
  // Colours the last column, index 2. Deleting column 1 moves it to index 1, and its blue
  // background has to move with it.
  list.SetItemColors(2, 2, Qt::red, Qt::blue);
  list.DeleteColumn(1);
  EXPECT_EQ(list.RowRecord(2)->backColors.size(), 2u);
  EXPECT_EQ(list.RowRecord(2)->backColors[1], QColor(Qt::blue));
  EXPECT_EQ(list.DeleteAllItems(), 3);

  list.InsertItem(0, "again");
  list.AttachRowRecord(0);
  EXPECT_TRUE(list.SetHeadings("C"));
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.columnCount(), 1);
}

// Only the second cell gets colours; the first must keep the list's default background, which
// shows that the colours belong to a cell and not to the row.
TEST(ReportCtrl, CellsArePaintedInTheirRecordsColours) {
  App();
  CReportCtrl list;
  list.resize(300, 120);
  list.SetCheckboxStyle(0);
  list.SetHeadings("Name,150;State,100");
  const int row = list.InsertItem(0, "HomeNet");
  list.SetItemText(row, 1, "WWWW");
  ASSERT_TRUE(list.AttachRowRecord(row));
  ASSERT_TRUE(list.SetItemColors(row, 1, QColor(0, 255, 0), QColor(0, 0, 255)));
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QImage shot = list.grab().toImage();
  // Item rectangles are relative to the viewport, but the picture covers the whole widget with its
  // header, so they are shifted by the viewport's position.
  const QRect plain = list.visualItemRect(list.item(row, 0)).translated(list.viewport()->pos());
  const QRect cell = list.visualItemRect(list.item(row, 1)).translated(list.viewport()->pos());
  EXPECT_TRUE(Near(shot.pixelColor(cell.topLeft() + QPoint(1, 1)), QColor(0, 0, 255)));
  EXPECT_TRUE(Near(shot.pixelColor(plain.topLeft() + QPoint(1, 1)), list.DefaultBackColor()));
  // Where the strokes fall depends on the font, so the whole cell is searched for one green pixel.
  bool green = false;
  for (int x = cell.left(); x <= cell.right() && !green; ++x)
    for (int y = cell.top(); y <= cell.bottom() && !green; ++y)
      green = Near(shot.pixelColor(x, y), QColor(0, 255, 0));
  EXPECT_TRUE(green);  // the text in its own colour
}

// A selected row's picture keeps its own colours (the signal bars stay
// readable on the selection).
TEST(ReportCtrl, ASelectedRowsPictureKeepsItsColours) {
  App();
  CReportCtrl list;
  list.resize(300, 120);
  list.SetCheckboxStyle(0);
  list.SetHeadings("Name,150;Signal,60");
  // Bars in the selection's own blue on a clear ground, like the signal
  // pictures.
  QPixmap bars(20, 12);
  bars.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the list.
    QPainter p(&bars);
    // The bars are 2, 5, 8 and 11 pixels high and all end at the picture's lower edge: the first
    // starts at 10, the last at 1. Together they cover 78 pixels.
    for (int i = 0; i < 4; ++i) p.fillRect(2 + 5 * i, 10 - 3 * i, 3, 2 + 3 * i, list.palette().color(QPalette::Highlight));
  }
  list.SetImageList({bars});
  const int row = list.InsertItem(0, "HomeNet");
  ASSERT_TRUE(list.SetItemImage(row, 1, 0));
  list.selectRow(row);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QImage shot = list.grab().toImage();
  const QRect cell = list.visualItemRect(list.item(row, 1)).translated(list.viewport()->pos());
  // The bars have the selection's own colour, so painted straight onto it they would vanish and
  // this count would stay near 0.
  int unlike = 0;  // picture pixels that differ from the selection behind them
  for (int x = cell.left(); x <= cell.right(); ++x)
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      if (!Near(shot.pixelColor(x, y), list.palette().color(QPalette::Highlight))) ++unlike;
  EXPECT_GT(unlike, 20);
}

// Qt's item views normally toggle a checkable current item on the space key, and this list must
// not. Style 0 must also remove the box from rows that already have one, not just from rows added
// later.
TEST(ReportCtrl, TheKeyboardNeverTogglesACheckBoxAndStyleNoneHasNone) {
  App();
  CReportCtrl list;
  list.SetHeadings("Name,150");
  list.InsertItem(0, "one");
  list.AttachRowRecord(0);
  ASSERT_EQ(list.item(0, 0)->checkState(), Qt::Unchecked);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.setCurrentCell(0, 0);
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(list.item(0, 0)->checkState(), Qt::Unchecked);

  list.SetCheckboxStyle(0);
  list.InsertItem(1, "two");
  for (int row : {0, 1}) {
    // An invalid value means no box at all; Unchecked would still draw an empty one.
    EXPECT_FALSE(list.item(row, 0)->data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(list.item(row, 0)->flags() & Qt::ItemIsUserCheckable);
  }
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1, 0)).center());
  EXPECT_FALSE(list.item(1, 0)->data(Qt::CheckStateRole).isValid());
}

// ---- IP address control ---------------------------------------------------------------

// Keys go to the window as the platform delivers them, so they reach
// whichever part has the focus.
void Type(QWidget* window, const QString& text) {
  // Sending to the window rather than to one part lets Qt pick the receiver for each key, so the
  // text follows the focus as it moves between parts.
  for (QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// Typing moves the focus on after a dot or a third digit, so 192168001050 splits into 192, 168,
// 001 and 050 and reads back as 192.168.1.50. GetText gives nothing until all four parts are
// filled, as with 12.34.
TEST(IPAddressCtrl, TypingRunsThroughThePartsAndAPastedAddressFillsThem) {
  App();
  QWidget window;
  auto* ctrl = new CIPAddressCtrl(&window);
  window.show();
  // Key presses follow the focus, and a widget has that only in an active window; being exposed is
  // not enough.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    const char* typed;
    const char* address;  // empty: not complete
    int focus;            // the part typing ends in
  } cases[] = {
      {"192.168.1.50", "192.168.1.50", 3},
      {"10.0.0.138", "10.0.0.138", 3},
      {"192168001050", "192.168.1.50", 3},  // a third digit moves on
      {"1..2.3.4", "1.2.3.4", 3},            // a dot in an empty part is dropped
      {"300.1", "", 1},                      // a part never takes more than 255
      {"12.34", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ctrl->ClearAddress();
    ctrl->Part(0)->setFocus();
    Type(&window, c.typed);
    EXPECT_EQ(ctrl->GetText(), QString::fromLatin1(c.address));
    EXPECT_TRUE(ctrl->Part(c.focus)->hasFocus());
  }
  // Typing over a filled address replaces each part in turn.
  ctrl->SetText("172.16.5.4");
  ctrl->Part(0)->setFocus();
  // With the old text selected the first digit replaces 172 instead of joining it. The later parts
  // get no such help from the test, so the control itself must let typing replace them.
  ctrl->Part(0)->selectAll();
  Type(&window, "10.1.2.3");
  EXPECT_EQ(ctrl->GetText(), "10.1.2.3");

  // Pasted into any part, a whole address fills all four; anything else is
  // taken as the part takes typing.
  ctrl->ClearAddress();
  // The blanks around the address must not prevent the paste. It goes into the third part, yet the
  // address is filled from the first.
  QGuiApplication::clipboard()->setText(" 192.168.7.20 ");
  ctrl->Part(2)->setFocus();
  QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ctrl->GetText(), "192.168.7.20");
  EXPECT_TRUE(ctrl->Part(3)->hasFocus());
  ctrl->ClearAddress();
  // Three numbers are no whole address, so the text is not spread over the parts, and the first
  // two stay empty.
  QGuiApplication::clipboard()->setText("1.2.3");
  ctrl->Part(0)->setFocus();
  QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ctrl->Part(0)->text(), "");
  EXPECT_EQ(ctrl->Part(1)->text(), "");
}

// ---- text progress bar ------------------------------------------------------------------

TEST(TextProgressCtrl, TheBarFillsItsShareOfTheWidthUnderTheText) {
  App();
  CTextProgressCtrl bar;
  bar.resize(200, 24);
  struct Case {
    int position;
    int filled;  // pixels of bar colour from the left
  } cases[] = {{0, 0}, {55, 110}, {100, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    bar.SetProgress(c.position);
    // Row 1 lies above the text, so the samples show only bar or background. At 55 of 100 the bar
    // takes 110 of 200 pixels: pixel 109 is the last of the bar and 110 the first of the
    // background.
    const QImage shot = bar.grab().toImage();
    if (c.filled > 0) {
      EXPECT_EQ(shot.pixelColor(c.filled - 1, 1), bar.m_crBar);
    }
    if (c.filled < 200) {
      EXPECT_EQ(shot.pixelColor(c.filled, 1), bar.m_crBk);
    }
  }
  // The pages that count to 150.
  bar.SetRange(0, 150);
  bar.SetProgress(75);
  EXPECT_EQ(bar.grab().toImage().pixelColor(99, 1), bar.m_crBar);
  EXPECT_EQ(bar.grab().toImage().pixelColor(100, 1), bar.m_crBk);
}

// Setting the text 55% must give exactly the picture the bar draws by itself at 55, so both texts
// share font and place. GetWindowText copies no more characters than it is asked for and returns
// how many it copied.
TEST(TextProgressCtrl, TheWindowTextReplacesThePercentage) {
  App();
  CTextProgressCtrl bar;
  bar.resize(200, 24);
  bar.SetProgress(55);
  const QImage percent = bar.grab().toImage();
  bar.SetWindowText("55%");
  EXPECT_EQ(bar.grab().toImage(), percent);
  bar.SetWindowText("Busy");
  EXPECT_NE(bar.grab().toImage(), percent);
  QString two;
  EXPECT_EQ(bar.GetWindowText(two, 2), 2);
  EXPECT_EQ(two, "Bu");
  bar.SetWindowText("");
  EXPECT_EQ(bar.grab().toImage(), percent);
}

// With 1000 steps on 200 pixels one pixel stands for 5 positions. Positions 10, 12 and 14 all give
// 2 pixels and paint once; 15 gives 3 and paints again.
TEST(TextProgressCtrl, RepaintsOnlyWhenTheBarWidthChanges) {
  App();
  CTextProgressCtrl bar;
  bar.resize(200, 24);
  bar.SetRange(0, 1000);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  // Lets the paints caused by showing the bar finish before counting starts.
  QCoreApplication::processEvents();
  PaintCounter count(&bar);
  // The expected paints are running totals. They are checked right after each SetProgress with no
  // event processing between, so the paint has to happen within the call.
  const struct {
    int position;
    int paints;
  } steps[] = {{10, 1}, {12, 1}, {14, 1}, {15, 2}, {15, 2}, {1000, 3}, {990, 4}};
  for (const auto& s : steps) {
    bar.SetProgress(s.position);
    EXPECT_EQ(count.paints, s.paints) << s.position;
  }
  // A new size forgets the width: the same position paints again.
  bar.resize(300, 24);
  // The resize brings paints of its own; they are processed first so that the last check counts
  // only what SetProgress causes.
  QCoreApplication::processEvents();
  const int before = count.paints;
  bar.SetProgress(990);
  EXPECT_EQ(count.paints, before + 1);
}

}  // namespace
