// Skinned buttons on real widgets: faces follow hover, press and disable
// (checked by grabbing pixels), clicks reach the owner, the transparent
// colour shows the parent, and the owner-drawn radios share one selection.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "controls/check_box.h"
#include "controls/image_button.h"
#include "controls/owner_radio.h"
#include "controls/switch_button.h"
#include "platform/ui/commands.h"
#include "skin_env.h"

namespace {

// Hands the widget a hover event directly, so the tests do not depend on where the real cursor is.
// sendEvent returns once the widget has handled the event, so a Grab on the next line already sees
// the new state.
void Enter(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// RGB32 pixels read back with alpha 255, so they compare equal to qRgb values and to other grabs
// whatever format the grab itself came in.
QImage Grab(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A strip of four frames (or 4 x 2 cells) in distinct flat colours.
QImage CellStrip(int cx, int cy, int rows)
{
    QImage img(4 * cx, rows * cy, QImage::Format_RGB32);
    // Red tells the column (40, 90, 140, 190) and green the row (60, 160), so a pixel from a wrong
    // cell cannot pass for the right one.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            QPainter(&img).fillRect(c * cx, r * cy, cx, cy, QColor(40 + 50 * c, 60 + 100 * r, 90));
    return img;
}

// Must use the same sums as CellStrip. CellColour(2, 1), for example, is 140, 160, 90.
QRgb CellColour(int column, int row)
{
    return qRgb(40 + 50 * column, 60 + 100 * row, 90);
}

class Buttons : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_parent.resize(484, 448);
        m_parent.setAutoFillBackground(true);
        QPalette pal = m_parent.palette();
        // No cell of CellStrip has this colour, so a pixel of it inside a button means that the
        // parent shows through.
        pal.setColor(QPalette::Window, QColor(7, 77, 177));
        m_parent.setPalette(pal);
    }
    // Members are constructed in the order they are declared, so this must stay above m_parent: a
    // QWidget needs a QApplication, and SetUp runs after both are made.
    QApplication& m_app = TestApp();  // before any widget
    // The controls under test are locals with this widget as their parent. They are destroyed
    // before the fixture is and leave its child list then, so they are not deleted twice.
    QWidget m_parent;
};

TEST_F(Buttons, ImageButtonCutFromTheSkinShowsOneFacePerState)
{
    const SkinLayout& s = DefaultSkin();
    const SkinRect& main = s.m_windowRects[SKIN_WND_MAIN];
    const SkinRect& r = s.m_buttonRects[SKIN_BTN_CLOSE];
    TZ_UI_ImageButton b(&m_parent, 1001);
    EXPECT_EQ(b.objectName(), "ctl_1001");
    // The pointer is to the normal picture, and the expected faces are read from the three entries
    // after it. The picture indexes must therefore run normal, hover, pressed, disabled without a
    // gap.
    ASSERT_EQ(b.SetSkin(main.cy, &s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL], r.origin, main.cx, r.x, r.y,
                        r.cx, r.cy),
              1);
    const QPoint at = SkinOrigin(r, main.cx, main.cy);
    EXPECT_EQ(b.geometry(), QRect(at, QSize(r.cx, r.cy)));
    EXPECT_TRUE(b.isVisibleTo(&m_parent));

    // Frame k is the button's rectangle in the k-th state picture.
    QImage expected[4];
    for (int k = 0; k < 4; ++k)
        expected[k] = s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL + k].copy(QRect(at, QSize(r.cx, r.cy)));

    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    EXPECT_TRUE(SameImage(Grab(&b), expected[0]));
    Enter(&b);
    EXPECT_TRUE(SameImage(Grab(&b), expected[1]));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(SameImage(Grab(&b), expected[2]));
    // The pointer is still inside the button on release, so the hover face comes back, not the
    // normal one. It takes the Leave further down to return to frame 0.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(SameImage(Grab(&b), expected[1])) << "no pressed face stays after the click";
    Leave(&b);
    EXPECT_TRUE(SameImage(Grab(&b), expected[0]));
    b.setEnabled(false);
    EXPECT_TRUE(SameImage(Grab(&b), expected[3]));
    // The four faces must differ from one another, or the comparisons above could pass with the
    // wrong frame on screen.
    for (int a = 0; a < 4; ++a)
        for (int c = a + 1; c < 4; ++c)
            EXPECT_FALSE(SameImage(expected[a], expected[c])) << a << " " << c;
}

struct FrameCase {
    int mode, latched;
    bool enabled;
    int hover, pressed;
    int frame;
};

// Mode 0 gives frame 3 and mode 1 gives frame 2, whatever the other members say. With mode -1 the
// state decides: disabled is 3, or 1 when latched; hover is 1, and 2 when pressed as well. Pressed
// without hover stays at 0, as when the mouse is dragged off a held button.
TEST_F(Buttons, ImageButtonFrameChoiceFollowsOwnerMembersFirst)
{
    const FrameCase cases[] = {
        {0, 0, true, 1, 1, 3},  {0, 1, true, 0, 0, 3},  {1, 0, true, 0, 0, 2},  {1, 1, false, 0, 0, 2},
        {-1, 1, false, 0, 0, 1}, {-1, 0, false, 1, 1, 3}, {-1, 0, true, 1, 1, 2}, {-1, 0, true, 1, 0, 1},
        {-1, 0, true, 0, 1, 0}, {5, 0, true, 0, 0, 0},
    };
    TZ_UI_ImageButton b(&m_parent, 4030);
    b.SetStrip(CellStrip(10, 10, 1));
    for (const FrameCase& c : cases) {
        b.m_nMode = c.mode;
        b.m_bLatched = c.latched;
        b.setEnabled(c.enabled);
        // Hover and press are written straight into the members, after setEnabled, so each case is
        // judged on exactly these values and not on events.
        b.m_bHover = c.hover;
        b.m_bPressed = c.pressed;
        EXPECT_EQ(b.CurrentFrame(), c.frame) << c.mode << c.latched << c.enabled << c.hover << c.pressed;
    }
    // Mode 0 with the latch draws the hover frame over the disabled one.
    b.m_nMode = 0;
    b.m_bLatched = 1;
    b.setEnabled(true);
    b.resize(10, 10);
    // CurrentFrame gives 3 for mode 0 with the latch, as the second case above shows, yet the
    // pixel is from column 1. This exception belongs to the painting, so a check of CurrentFrame
    // alone would miss it.
    EXPECT_EQ(Grab(&b).pixel(5, 5), CellColour(1, 0));
    // Both names refer to the same storage, so a write through one is seen through the other.
    EXPECT_EQ(&b.m_nDrawMode, &b.m_nMode);
}

TEST_F(Buttons, NullImageRepeatsThePreviousFrame)
{
    QImage a(20, 20, QImage::Format_RGB32), c(20, 20, QImage::Format_RGB32), d(20, 20, QImage::Format_RGB32);
    a.fill(qRgb(10, 10, 10));
    c.fill(qRgb(30, 30, 30));
    d.fill(qRgb(40, 40, 40));
    const QImage images[4] = {a, QImage(), c, d};
    TZ_UI_ImageButton b(&m_parent, 1);
    b.SetSkin(20, images, 0, 20, 2, 3, 8, 6);
    const QImage& strip = b.Strip();
    // Four frames of 8 x 6 lie side by side, so frame 1 starts at x = 8 and frame 2 at x = 16. The
    // null second picture leaves frame 1 with the grey 10 of frame 0, while frame 2 has its own
    // 30.
    ASSERT_EQ(strip.size(), QSize(32, 6));
    EXPECT_EQ(strip.pixel(8 + 1, 1), qRgb(10, 10, 10));
    EXPECT_EQ(strip.pixel(16 + 1, 1), qRgb(30, 30, 30));
    EXPECT_EQ(b.geometry(), QRect(2, 3, 8, 6));
}

TEST_F(Buttons, TransparentColourShowsTheParentBeneath)
{
    QImage strip = CellStrip(20, 20, 1);
    QPainter(&strip).fillRect(0, 0, 10, 20, QColor(1, 254, 1));  // left half of frame 0
    TZ_UI_ImageButton b(&m_parent, 2);
    b.SetStrip(strip);
    b.setGeometry(100, 100, 20, 20);
    const QImage parent = Grab(&m_parent);
    // The button starts at x = 100 and its first ten columns hold the transparent colour. Pixel
    // 102 lies in that half and 115 in the drawn one.
    EXPECT_EQ(parent.pixel(102, 110), qRgb(7, 77, 177));
    EXPECT_EQ(parent.pixel(115, 110), CellColour(0, 0));
}

TEST_F(Buttons, ButtonWithoutStripDrawsAFrameAndStillClicks)
{
    TZ_UI_ImageButton b(&m_parent, 32935);
    b.setGeometry(10, 10, 30, 20);
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    // Without a strip there is no frame to choose, which -1 stands for. The paint then falls back
    // to a border, light at the top left corner and dark at the bottom right.
    EXPECT_EQ(b.CurrentFrame(), -1);
    const QImage img = Grab(&b);
    EXPECT_EQ(img.pixel(0, 0), b.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(img.pixel(29, 19), b.palette().color(QPalette::Dark).rgb());
}

TEST_F(Buttons, RightPressIsPassedOnOnlyByTheSpecialButton)
{
    // The signal goes out when m_nSpecialId equals the control's own id, here 1005. In both rounds
    // the right button must neither click nor leave the button held down.
    for (int special : {0, 1005}) {
        TZ_UI_ImageButton b(&m_parent, 1005);
        b.m_nSpecialId = special;
        b.setGeometry(0, 0, 20, 20);
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        QSignalSpy right(&b, &TZ_UI_ImageButton::rightPressed);
        QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_EQ(right.count(), special == 1005 ? 1 : 0);
        EXPECT_EQ(b.m_bPressed, 0);
    }
}

TEST_F(Buttons, SwitchButtonDrawsItsRowAndStateColumn)
{
    TZ_UI_SwitchButton b(&m_parent, 1008);
    EXPECT_EQ(b.objectName(), "ctl_1008");
    EXPECT_EQ(b.m_nPosition, 1);
    b.SetStrip(CellStrip(16, 16, 2));
    b.setGeometry(0, 0, 16, 16);
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    for (int row : {0, 1}) {
        // The position picks the row of the strip and the mouse state picks the column.
        b.m_nPosition = row;
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(0, row));
        Enter(&b);
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(1, row));
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(2, row));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(1, row));
        Leave(&b);
        b.EnableWindow(false);
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(3, row));
        b.EnableWindow(true);
        // Disabled once: one paint in the disabled column, then normal again.
        b.m_bDisabledOnce = 1;
        // The grab itself uses the flag up: the paint shows column 3 and clears it, so the second
        // grab is back in column 0. An extra grab in between would break this check.
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(3, row));
        EXPECT_EQ(b.m_bDisabledOnce, 0);
        EXPECT_EQ(Grab(&b).pixel(8, 8), CellColour(0, row));
    }
    // One press and release in each of the two rounds; the changes of position and of the enabled
    // state add no clicks.
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(Buttons, SwitchButtonLeavesBlackOutAndTakesTheOwnersColour)
{
    QImage strip = CellStrip(16, 16, 2);
    // A new switch button has position 1, so row 1 is the one on show and its corner lands at 200,
    // 200 in the parent.
    QPainter(&strip).fillRect(0, 16, 4, 4, Qt::black);  // corner of row 1, column 0
    TZ_UI_SwitchButton b(&m_parent, 1009);
    b.SetStrip(strip);
    b.setGeometry(200, 200, 16, 16);
    EXPECT_EQ(Grab(&m_parent).pixel(201, 201), qRgb(7, 77, 177));
    // Now the fill of the cell is the transparent colour. Black is drawn again in the corner, and
    // pixel 210, 210 in the body of the cell shows the parent.
    b.m_crTransparent = CellColour(0, 1);
    b.update();
    EXPECT_EQ(Grab(&m_parent).pixel(201, 201), qRgb(0, 0, 0));
    EXPECT_EQ(Grab(&m_parent).pixel(210, 210), qRgb(7, 77, 177));
}

TEST_F(Buttons, GeneratedSwitchStripsChangeFaceWithState)
{
    const SkinLayout& s = DefaultSkin();
    TZ_UI_SwitchButton b(&m_parent, 1007);
    b.SetStrip(s.m_extImages[SKIN_EXT_RECORD]);
    const SkinRect& r = s.m_buttonRects[SKIN_BTN_RECORD];
    b.setGeometry(10, 10, r.cx, r.cy);
    b.m_nPosition = 0;
    const QImage normal = Grab(&b);
    Enter(&b);
    const QImage hover = Grab(&b);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(4, 4));
    const QImage pressed = Grab(&b);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(4, 4));
    Leave(&b);
    b.setEnabled(false);
    const QImage disabled = Grab(&b);
    b.setEnabled(true);
    // The fifth face is the normal column of the other row, grabbed after the button is left and
    // enabled again so that only the position differs from the first.
    b.m_nPosition = 1;
    const QImage recording = Grab(&b);
    const QImage faces[] = {normal, hover, pressed, disabled, recording};
    for (int a = 0; a < 5; ++a)
        for (int c = a + 1; c < 5; ++c)
            EXPECT_FALSE(SameImage(faces[a], faces[c])) << a << " " << c;
}

TEST_F(Buttons, CheckBoxPaintsItsMarkAndTogglesOnClick)
{
    TZ_UI_CheckBox c(QStringLiteral("Remember"), &m_parent, 1019);
    c.setGeometry(0, 0, 120, 20);
    const QImage off = Grab(&c);
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(60, 10));  // the caption counts too
    EXPECT_TRUE(c.isChecked());
    const QImage on = Grab(&c);
    // The mark has to change within the first 12 columns, while everything from column 20 on, the
    // caption, must stay the same to the pixel.
    EXPECT_FALSE(SameImage(off.copy(0, 0, 12, 20), on.copy(0, 0, 12, 20)));
    EXPECT_TRUE(SameImage(off.copy(20, 0, 100, 20), on.copy(20, 0, 100, 20)));
}

TEST_F(Buttons, OwnerRadiosShareTheLastSelection)
{
    // The selection is a global shared by all owner radios. It is set here and put back at the end
    // so that the order of the tests does not matter.
    g_nOwnerRadioSelection = 0;
    TZ_UI_COwnerRadio id(1, QStringLiteral("ID"), 0), ip(0, QStringLiteral("IP"), 1), ddns(0, QStringLiteral("DDNS"), 2);
    for (TZ_UI_COwnerRadio* r : {&id, &ip, &ddns}) {
        r->setParent(&m_parent);
        r->resize(50, 15);
    }
    EXPECT_TRUE(id.DrawsChecked());
    EXPECT_FALSE(ip.DrawsChecked());
    const QImage idBefore = Grab(&id);

    QSignalSpy clicked(&ip, &QAbstractButton::clicked);
    QTest::mouseClick(&ip, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(g_nOwnerRadioSelection, 1);
    EXPECT_EQ(ip.m_bChecked, 1);
    EXPECT_TRUE(ip.DrawsChecked());
    // "ID" keeps its own flag but is painted unchecked now.
    EXPECT_EQ(id.m_bChecked, 1);
    // What is painted follows the shared index, not the radio's own flag. With the index at 1, the
    // radio made with index 0 looks clear although its m_bChecked is still 1.
    EXPECT_FALSE(id.DrawsChecked());
    EXPECT_FALSE(SameImage(Grab(&id), idBefore));
    g_nOwnerRadioSelection = 0;
}

}  // namespace

namespace {

TEST(ButtonCommands, ClicksReachTheOwnerAsCommandsByControlId)
{
    TestApp();
    QWidget owner;
    owner.resize(200, 100);
    TZ_UI_ImageButton image(&owner, 1001);
    TZ_UI_SwitchButton toggle(&owner, 1008);
    TZ_UI_CheckBox check(QStringLiteral("Remember"), &owner, 1019);
    image.setGeometry(0, 0, 20, 20);
    toggle.setGeometry(30, 0, 20, 20);
    check.setGeometry(60, 0, 100, 20);
    std::vector<int> commands;
    // The callback holds commands by reference, so the vector must outlive the last click. Each
    // click adds the id its control was constructed with, in click order.
    RouteCommands(&owner, [&commands](int id) { commands.push_back(id); });
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(commands, (std::vector<int>{1001, 1008, 1019}));
    EXPECT_EQ(FindControl(&owner, 1008), &toggle);
    // A disabled button sends nothing.
    toggle.EnableWindow(false);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(commands.size(), 3u);
}

}  // namespace
