// Labels and in-place edits on real widgets: the ticker's steps and wrap on a
// virtual clock, text placement and colour read back from grabbed pixels, the
// colour-keyed time display, and the end-of-edit messages an owner receives.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

#include "controls/name_edits.h"
#include "controls/text_static.h"
#include "platform/ui/recording_window.h"
#include "platform/ui/timers.h"
#include "skin_env.h"

namespace {

constexpr QRgb kBack = qRgb(7, 77, 177);

QImage Grab(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels inside area that differ from the background.
QRect InkBox(const QImage& img, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != kBack)
                box |= QRect(x, y, 1, 1);
    return box;
}

class Labels : public testing::Test {
protected:
    void SetUp() override
    {
        SetTimerService(&m_timers);
        m_parent.resize(400, 200);
        m_parent.setAutoFillBackground(true);
        QPalette pal = m_parent.palette();
        pal.setColor(QPalette::Window, QColor(kBack));
        m_parent.setPalette(pal);
        TZ_UI_TextStatic::ClassScrollState() = {};
        TZ_UI_TextStatic2::ClassScrollState() = {};
        TZ_UI_TextBufferInfo_Static::ClassScrollState() = {};
    }
    void TearDown() override { SetTimerService(nullptr); }

    QApplication& m_app = TestApp();
    VirtualTimerService m_timers;
    QWidget m_parent;
};

TEST_F(Labels, TickerStepsTenPixelsEvery300msAndWrapsAtTheClassWidth)
{
    TZ_UI_TextStatic first(&m_parent);
    ASSERT_TRUE(first.Create("Channel 12 news", QRect(0, 0, 200, 20), &m_parent, 1023));
    EXPECT_EQ(first.objectName(), "ctl_1023");
    first.m_bScroll = 1;
    const int textWidth = QFontMetrics(first.font()).horizontalAdvance(first.m_strText);
    ASSERT_GT(textWidth, 10);

    m_timers.advance(299);
    EXPECT_EQ(first.m_nScrollX, 0) << "no tick before 300 ms";
    m_timers.advance(1);
    EXPECT_EQ(first.m_nScrollX, 190) << "the class's first tick starts at its width";
    m_timers.advance(300);
    EXPECT_EQ(first.m_nScrollX, 180);

    // A second label of the class starts where it stands and wraps at the
    // width the first one measured, not at its own.
    TZ_UI_TextStatic second(&m_parent);
    second.Create("Weather", QRect(0, 40, 120, 20), &m_parent, 1024);
    second.m_bScroll = 1;
    const int xWidth = QFontMetrics(second.font()).horizontalAdvance("Weather");
    ASSERT_GT(xWidth, 10);
    m_timers.advance(300);
    EXPECT_EQ(second.m_nScrollX, -10);
    EXPECT_EQ(first.m_nScrollX, 170);
    int ticks = 0;
    while (second.m_nScrollX != 200 && ticks < 100) {
        const int before = second.m_nScrollX;
        m_timers.advance(300);
        ++ticks;
        if (second.m_nScrollX != 200)
            EXPECT_EQ(second.m_nScrollX, before - 10);
        else
            EXPECT_LE(before - 10, -xWidth) << "wraps only once the text has left";
    }
    EXPECT_EQ(second.m_nScrollX, 200);

    // The first one wraps on the tick that brings it to -width or less.
    while (first.m_nScrollX - 10 > -textWidth)
        m_timers.advance(300);
    m_timers.advance(300);
    EXPECT_EQ(first.m_nScrollX, 200);

    // Another class keeps its own pair.
    TZ_UI_TextStatic2 other(&m_parent);
    other.Create("y", QRect(0, 80, 60, 20), &m_parent, 1025);
    other.m_bScroll = 1;
    m_timers.advance(300);
    EXPECT_EQ(other.m_nScrollX, 50);
}

TEST_F(Labels, StillLabelsHiddenLabelsAndPlacedLabelsDoNotScroll)
{
    TZ_UI_TextStatic still(&m_parent), hidden(&m_parent);
    still.Create("a", QRect(0, 0, 100, 20), &m_parent, 1);
    hidden.Create("b", QRect(0, 30, 100, 20), &m_parent, 2);
    hidden.m_bScroll = 1;
    hidden.m_bVisible = 0;
    // Placed by its owner like a dialog item: no window creation, no timer.
    TZ_UI_TextStatic placed(&m_parent, 3);
    placed.setGeometry(0, 60, 100, 20);
    placed.m_bScroll = 1;
    m_timers.advance(3000);
    EXPECT_EQ(still.m_nScrollX, 0);
    EXPECT_EQ(hidden.m_nScrollX, 0);
    EXPECT_EQ(placed.m_nScrollX, 0);
    EXPECT_FALSE(m_timers.IsSet(placed.hwnd(), 1));

    // The timer runs from creation to destruction.
    auto temp = std::make_unique<TZ_UI_TextStatic>(&m_parent);
    temp->Create("c", QRect(0, 90, 100, 20), &m_parent, 4);
    const HWND h = temp->hwnd();
    EXPECT_TRUE(m_timers.IsSet(h, 1));
    temp.reset();
    EXPECT_FALSE(m_timers.IsSet(h, 1));
}

TEST_F(Labels, TextIsDrawnInItsColourWhereItsClassPlacesIt)
{
    const QRect area(50, 50, 300, 40);
    struct Case {
        TZ_UI_TextStatic* label;
        const char* name;
    };
    TZ_UI_TextStatic centred(&m_parent);
    TZ_UI_TextStatic2 left(&m_parent);
    TZ_UI_TextBufferInfo_Static info(&m_parent);
    for (const Case& c : {Case{&centred, "centred"}, Case{&left, "left"}, Case{&info, "info"}}) {
        for (TZ_UI_TextStatic* l : {static_cast<TZ_UI_TextStatic*>(&centred), static_cast<TZ_UI_TextStatic*>(&left),
                                   static_cast<TZ_UI_TextStatic*>(&info)})
            l->setVisible(l == c.label);
        TZ_UI_TextStatic& l = *c.label;
        QFont font("DejaVu Sans");
        font.setPixelSize(16);
        l.m_pFont = &font;
        l.m_crText = 0x0000FF;  // red in 0x00BBGGRR
        l.setGeometry(area);
        l.SetText("MMMM");
        const QImage img = Grab(&m_parent);
        const QRect ink = InkBox(img, area);
        ASSERT_FALSE(ink.isEmpty()) << c.name;
        EXPECT_TRUE(area.contains(ink)) << c.name;
        // The strongest ink is the text colour.
        bool sawRed = false;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                sawRed |= img.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_TRUE(sawRed) << c.name;
        if (c.label == &left) {
            EXPECT_LE(ink.left() - area.left(), 3) << "left aligned";
            EXPECT_LE(ink.top() - area.top(), 8) << "top aligned";
        } else {
            EXPECT_NEAR(ink.center().x(), area.center().x(), 2) << c.name << " centred";
            EXPECT_NEAR(ink.center().y(), area.center().y(), 4) << c.name << " centred";
        }

        // Not visible: nothing at all is painted.
        l.m_bVisible = 0;
        l.SetText("MMMM");
        EXPECT_TRUE(InkBox(Grab(&m_parent), area).isEmpty()) << c.name;
        l.m_bVisible = 1;

        // Scrolled: the text stands at m_nScrollX, clipped to the control.
        l.m_bScroll = 1;
        l.m_nScrollX = 120;
        const QRect moved = InkBox(Grab(&m_parent), area.adjusted(-40, 0, 40, 0));
        EXPECT_NEAR(moved.left(), area.left() + 120, 3) << c.name;
        l.m_nScrollX = 290;
        EXPECT_LE(InkBox(Grab(&m_parent), area.adjusted(0, 0, 40, 0)).right(), area.right()) << c.name;
        l.m_bScroll = 0;
        l.m_pFont = nullptr;
    }
}

TEST_F(Labels, InfoLineShowsAHandAndReportsClicks)
{
    TZ_UI_TextBufferInfo_Static info(&m_parent, 1274);
    info.setGeometry(0, 0, 60, 16);
    EXPECT_EQ(info.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy clicked(&info, &TZ_UI_TextBufferInfo_Static::clicked);
    QTest::mouseClick(&info, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1274);
}

TEST_F(Labels, TimeDisplayLaysOnlyItsLettersOnTheParent)
{
    CStaticEz ez(&m_parent, 1360);
    EXPECT_EQ(ez.m_strText, "00:00:00");
    const QRect area(20, 20, 120, 24);
    ez.setGeometry(area);
    ez.m_strText = "12:34:56";
    const QImage img = Grab(&m_parent);
    int letters = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (px == kBack)
                continue;
            // White letters (and their grey edges), never the black key.
            EXPECT_TRUE(qRed(px) == qGreen(px) && qGreen(px) == qBlue(px) && qRed(px) > 0)
                << x << "," << y << " " << std::hex << px;
            letters += px == qRgb(255, 255, 255);
        }
    EXPECT_GT(letters, 10);
    EXPECT_TRUE(InkBox(img, QRect(area.right() - 10, area.top(), 10, area.height())).isEmpty())
        << "left aligned: the right end stays clear";
}

struct EditCase {
    const char* name;
    std::function<TZ_UI_InPlaceEdit*(QWidget*)> make;
    UINT message;
};

class Edits : public Labels, public testing::WithParamInterface<EditCase> {};

TEST_P(Edits, EnterAndFocusLossEachPostTheEndMessageToTheNamedWindow)
{
    RecordingWindow owner;
    m_parent.show();
    QApplication::setActiveWindow(&m_parent);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_parent));
    QLineEdit elsewhere(&m_parent);
    elsewhere.setGeometry(0, 100, 80, 20);
    elsewhere.show();
    std::unique_ptr<TZ_UI_InPlaceEdit> edit(GetParam().make(&m_parent));
    edit->Create(QRect(10, 10, 120, 20), &m_parent, 32932);
    EXPECT_EQ(edit->EndMessage(), GetParam().message);
    edit->m_hNotifyWnd = owner.hwnd();
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));

    QTest::keyClicks(edit.get(), "Sports");
    QTest::qWait(0);
    EXPECT_EQ(owner.count(GetParam().message), 0) << "typing ends nothing";

    QTest::keyClick(edit.get(), Qt::Key_Return);
    RecordingWindow::Message m;
    ASSERT_TRUE(owner.waitFor(GetParam().message, 5000, &m));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(edit->text(), "Sports") << "the owner reads the text from the edit";

    // Leaving the edit ends it again; the owner ignores the second one.
    elsewhere.setFocus();
    ASSERT_TRUE(owner.waitFor(GetParam().message, 5000));
    EXPECT_EQ(owner.count(GetParam().message), 2);

    // The keypad's Enter counts too; no window named: nothing is posted.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
    QTest::keyClick(edit.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(owner.waitFor(GetParam().message, 5000));
    edit->m_hNotifyWnd = nullptr;
    QTest::keyClick(edit.get(), Qt::Key_Return);
    elsewhere.setFocus();
    QTest::qWait(20);
    EXPECT_EQ(owner.count(GetParam().message), 3);
}

// The limit is on what the user types, in characters as seen: a longer text
// the owner sets stays whole (a box's 20-character name opened for a
// rename), typing into it adds nothing and deleting works; an emoji takes
// the last place whole, and nothing goes past it.
TEST_F(Labels, TheLimitCountsWhatTheUserTypesNeverCutsWhatTheOwnerSets)
{
    m_parent.show();
    TZ_UI_Edit_CH_Name edit(&m_parent);
    edit.LimitText(12);
    edit.show();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); }, 5000));
    const auto typeWhole = [&](const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(&edit, &commit);
    };

    const QString twenty = QStringLiteral("T\u00E9l\u00E9 Qu\u00E9bec Montr\u00E9al");
    ASSERT_EQ(SeenCharacters(twenty), 20);
    edit.setText(twenty);
    EXPECT_EQ(edit.text(), twenty);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_X);
    EXPECT_EQ(edit.text(), twenty) << "typing into a name over the limit adds nothing";
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), twenty.chopped(1));

    edit.setText(QString());
    QTest::keyClicks(&edit, "ABCDEFGHIJK");
    typeWhole(QStringLiteral("\U0001F600"));
    EXPECT_EQ(edit.text(), QStringLiteral("ABCDEFGHIJK\U0001F600")) << "the emoji takes the twelfth place whole";
    QTest::keyClick(&edit, Qt::Key_Z);
    typeWhole(QStringLiteral("\U0001F600"));
    EXPECT_EQ(edit.text(), QStringLiteral("ABCDEFGHIJK\U0001F600")) << "nothing goes past the twelfth";

    // A flag and a family of three are one character each, as seen.
    edit.setText(QString());
    QTest::keyClicks(&edit, "ABCDEFGHIJ");
    typeWhole(QStringLiteral("\U0001F1EB\U0001F1F7"));
    typeWhole(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
    EXPECT_EQ(SeenCharacters(edit.text()), 12);
    EXPECT_TRUE(edit.text().endsWith(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")));

    EXPECT_EQ(ComposedName(QStringLiteral("Cafe\u0301")), QStringLiteral("Caf\u00E9"));
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, Edits,
    testing::Values(EditCase{"EditName", [](QWidget* p) -> TZ_UI_InPlaceEdit* { return new TZ_UI_EditName(p); },
                             1280},
                    EditCase{"RenameEdit",
                             [](QWidget* p) -> TZ_UI_InPlaceEdit* { return new TZ_UI_RenameEdit(p); }, 1281},
                    EditCase{"EditChName",
                             [](QWidget* p) -> TZ_UI_InPlaceEdit* { return new TZ_UI_Edit_CH_Name(p); }, 1282}),
    [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

}  // namespace
