// The time-shift bar and the volume slider on real widgets: positions and
// clamping, drags that seek or set the volume through a fake host, the time
// tip, and painting checked on grabbed pixels (buffered part, thumb, pure
// green left out).
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <vector>

#include "controls/buffer_slider.h"
#include "controls/control_host.h"
#include "controls/new_slider.h"
#include "platform/base/paths.h"
#include "platform/ui/recording_window.h"
#include "skin_env.h"

namespace {

// Drives the time-shift bar and the volume slider with hand-made mouse events and checks
// positions, messages and pixels. The fixture installs a FakeHost, which answers the controls'
// questions from plain fields and records what they ask it to do, and uses a RecordingWindow as
// parent, which collects the messages sent to it. A test sets the host's fields, calls a slider or
// sends it events, then reads the slider's members, the two records or a grabbed picture. The host
// must be installed before a slider is used and is removed again after the test.
constexpr QRgb kBack = qRgb(7, 77, 177);
constexpr QRgb kGreen = qRgb(0, 255, 0);

// The fixed format makes the pixels opaque, so they can be compared directly with qRgb values.
QImage Grab(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Events go straight to the widget, without hit testing, so a test can use points outside it, as a
// drag past an end does. A move carries no button of its own; the held ones are passed separately.
void Mouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pt), w->mapToGlobal(QPointF(pt)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, int x) { Mouse(w, QEvent::MouseButtonPress, QPoint(x, 3), Qt::LeftButton); }
void Drag(QWidget* w, int x) { Mouse(w, QEvent::MouseMove, QPoint(x, 3), Qt::LeftButton); }
// Differs from Drag only in the held buttons, which is how a slider can tell hovering from
// dragging.
void Hover(QWidget* w, int x) { Mouse(w, QEvent::MouseMove, QPoint(x, 3), Qt::NoButton); }
// The button being released no longer counts as held, as in Qt's own release events.
void Release(QWidget* w, int x) { Mouse(w, QEvent::MouseButtonRelease, QPoint(x, 3), Qt::NoButton); }

// Stands in for the program around the controls. The fields are the answers it gives, and the
// vectors and the counter keep what it was told, in order of the calls.
struct FakeHost : TZ_UI_ControlHost {
    bool live = true, recording = false, boxFile = false;
    int buffOn = 1;
    int source = 1;
    bool osd = false;
    std::vector<int> sounds, stored, osdShown;
    int clearMutes = 0;
    // Plain pointers to sliders local to a test; the host does not own them.
    std::vector<TZ_UI_New_Slider*> sliders;

    bool LiveShown() const override { return live; }
    bool Recording() const override { return recording; }
    bool BoxFilePlaying() const override { return boxFile; }
    int TimeShiftOn() const override { return buffOn; }
    int AVSourceType() const override { return source; }
    void SetSound(int v) override { sounds.push_back(v); }
    void StoreVolume(int v) override { stored.push_back(v); }
    std::vector<TZ_UI_New_Slider*> VolumeSliders() override { return sliders; }
    bool OSDOn() const override { return osd; }
    void ShowVolumeOSD(int v) override { osdShown.push_back(v); }
    void ClearMute() override { ++clearMutes; }
};

class Sliders : public testing::Test {
protected:
    void SetUp() override
    {
        SetControlHost(&m_host);
        m_owner.resize(400, 100);
        m_owner.setAutoFillBackground(true);
        QPalette pal = m_owner.palette();
        // The parent's colour differs from those in the test pictures, so finding it in a grab
        // means that nothing was painted there.
        pal.setColor(QPalette::Window, QColor(kBack));
        m_owner.setPalette(pal);
        // The tip value is a global shared by the tests. Resetting it makes the next hover count
        // as the first one.
        g_nBufferTipValue = 0;
    }
    // The host is a member of the fixture, so the global pointer is cleared before the object goes
    // away.
    void TearDown() override { SetControlHost(nullptr); }

    // Members are built in the order they are declared, so the application exists before the
    // parent window below, which is a widget.
    QApplication& m_app = TestApp();
    FakeHost m_host;
    RecordingWindow m_owner;
};

struct PosCase {
    unsigned max, buffered;
    bool boxFile;
    unsigned start, value, expected;
};

TEST_F(Sliders, BarPositionFollowsTheBufferedEnd)
{
    // The full 600 buffer turns 650 into 650 - 600 = 50, while the full 3600 buffer holds 3700 at
    // 3600. In box-file playback a value beyond the buffered end leaves the position at its start
    // of 10.
    const PosCase cases[] = {
        {100, 40, false, 0, 70, 40},         // beyond the buffered end: held there
        {100, 40, true, 10, 70, 10},         // box-file playback: waits instead
        {100, 40, false, 5, 30, 30},         // inside the buffered part
        {100, 40, false, 30, 0, 0},          // at the minimum
        {600, 600, false, 0, 650, 50},       // full buffer wraps round
        {3600, 3600, false, 0, 3700, 3600},  // a full hour pins the end
        {0, 0, false, 0, 5, 0},              // no range: no division by zero
    };
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    for (const PosCase& c : cases) {
        m_host.boxFile = c.boxFile;
        // The fields are written directly, so each case starts from its exact state without
        // passing through the limits being tested.
        bar.m_nMax = c.max;
        bar.m_nBufferedEnd = c.buffered;
        bar.m_nPos = c.start;
        EXPECT_EQ(bar.SetPos(c.value), c.expected) << c.max << "/" << c.buffered << " box file " << c.boxFile;
        EXPECT_EQ(bar.m_nPos, c.expected);
    }
    bar.m_nMax = 100;
    bar.SetBufferedPos(150);
    EXPECT_EQ(bar.m_nBufferedEnd, 100u) << "never above the maximum";
}

struct EnableCase {
    int buffOn;
    bool live;
    BOOL flag;
    bool enabled;
    bool reset;
};

TEST_F(Sliders, BarEnableResetsLivePlayWithoutTimeShift)
{
    // The first case asks for an enabled bar but gets a disabled one with both positions at zero,
    // because live view is shown without time-shift. Drop either condition and the flag alone
    // decides, with the positions kept.
    const EnableCase cases[] = {
        {0, true, TRUE, false, true},
        {0, false, TRUE, true, false},
        {1, true, TRUE, true, false},
        {1, true, FALSE, false, false},
    };
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    bar.setGeometry(0, 0, 100, 10);
    for (const EnableCase& c : cases) {
        m_host.buffOn = c.buffOn;
        m_host.live = c.live;
        // Brings the bar back to a known state, since the case before may have disabled or reset
        // it.
        bar.setEnabled(true);
        bar.m_nBufferedEnd = 40;
        bar.m_nPos = 20;
        bar.Enable(c.flag);
        EXPECT_EQ(bar.isEnabled(), c.enabled) << c.buffOn << " " << c.live;
        EXPECT_EQ(bar.m_nBufferedEnd, c.reset ? 0u : 40u);
        EXPECT_EQ(bar.m_nPos, c.reset ? 0u : 20u);
    }
    // A disabled bar (time-shift paused) does not seek.
    m_owner.clear();
    // The last case of the table left the bar disabled, which is the state this check needs.
    Press(&bar, 10);
    Release(&bar, 10);
    EXPECT_EQ(m_owner.count(TZ_UI_MSG_BUFFER_SEEK), 0);
}

TEST_F(Sliders, DraggingTheThumbStaysInsideTheBufferAndSeeksOnRelease)
{
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    bar.setGeometry(0, 0, 200, 10);
    bar.m_nMax = 100;
    bar.m_nBufferedEnd = 40;
    unsigned seenPos = 999;
    // The handler notes the position at the moment the message arrives, which shows that the new
    // position is already stored when the parent is told to seek.
    m_owner.setHandler([&](UINT, WPARAM, LPARAM) {
        seenPos = bar.m_nPos;
        return 0;
    });

    // The bar is 200 pixels wide for a maximum of 100, so two pixels make one unit and x 40 means
    // 20.
    Press(&bar, 40);
    EXPECT_EQ(bar.m_nPos, 20u);
    EXPECT_EQ(bar.m_nThumbFrame, 2);
    EXPECT_EQ(bar.m_bDragging, 1);
    // x 180 would be 90, beyond the buffered 40, so the position is held at 40 - 2 = 38.
    Drag(&bar, 180);
    EXPECT_EQ(bar.m_nPos, 38u) << "two short of the buffered end";
    EXPECT_EQ(m_owner.count(TZ_UI_MSG_BUFFER_SEEK), 0) << "live view seeks only on release";
    Release(&bar, 180);
    // Sent, not posted: the parent has sought before the release returns.
    ASSERT_EQ(m_owner.count(TZ_UI_MSG_BUFFER_SEEK), 1);
    EXPECT_EQ(m_owner.messages().back().wParam, 0u);
    EXPECT_EQ(seenPos, 38u);
    EXPECT_EQ(bar.m_bDragging, 0);
    EXPECT_EQ(bar.m_nThumbFrame, 0);

    // Two short of a buffered end of 1 would fall below zero, and the position is unsigned. It has
    // to come out as 0, not as a huge number.
    bar.m_nBufferedEnd = 1;
    Press(&bar, 150);
    EXPECT_EQ(bar.m_nPos, 0u);
    Release(&bar, 150);

    // Box-file playback: no limit; a local file seeks while dragging.
    m_host.boxFile = true;
    m_host.source = 3;
    m_owner.clear();
    Press(&bar, 150);
    EXPECT_EQ(bar.m_nPos, 75u);
    Drag(&bar, 190);
    Drag(&bar, 300);  // right of the bar: the maximum
    EXPECT_EQ(bar.m_nPos, 100u);
    Drag(&bar, -5);  // left of the bar: the minimum
    EXPECT_EQ(bar.m_nPos, 0u);
    // One message for each of the three drags and none for the press. The release then adds the
    // fourth.
    EXPECT_EQ(m_owner.count(TZ_UI_MSG_BUFFER_SEEK), 3);
    Release(&bar, -5);
    EXPECT_EQ(m_owner.count(TZ_UI_MSG_BUFFER_SEEK), 4);
}

TEST_F(Sliders, TipShowsTheTimeUnderThePointerWithinTheBuffer)
{
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    bar.setGeometry(0, 0, 100, 10);
    bar.m_nMax = 100;
    bar.m_nBufferedEnd = 80;
    // The bar is 100 pixels wide for a maximum of 100, so x is also the time in seconds.
    Hover(&bar, 10);
    EXPECT_EQ(g_nBufferTipValue, 10u);
    EXPECT_EQ(bar.m_toolTip.Updates(), 0) << "the first value is only recorded";
    EXPECT_EQ(bar.m_nThumbFrame, 1);
    Hover(&bar, 65);
    EXPECT_EQ(bar.m_toolTip.Text(), "00:01:05");
    // x 90 lies past the buffered 80, so the tip shows 80 seconds, one minute and twenty.
    Hover(&bar, 90);
    EXPECT_EQ(bar.m_toolTip.Text(), "00:01:20") << "beyond the buffer: its end";
    // x 95 is held at 80 as well. The value has not changed, so the tip is not updated again.
    Hover(&bar, 95);
    EXPECT_EQ(bar.m_toolTip.Updates(), 2) << "shown once while the pointer stays beyond";

    // 3661 seconds are one hour, one minute and one second. 90000 seconds are 25 hours, and the
    // hours start again after a day, which leaves 01.
    const std::pair<unsigned, const char*> times[] = {
        {0, "00:00:00"}, {3599, "00:59:59"}, {3600 + 61, "01:01:01"}, {90000, "01:00:00"}};
    for (const auto& [v, text] : times)
        EXPECT_EQ(BufferTipTime(v), text) << v;
}

// Back 4x1: grey, grey, green, green; fill 2x1: yellow, green; thumb: four
// 6x6 frames in their own colours, each with a green top-left pixel.
constexpr QRgb kGrey = qRgb(100, 100, 100), kYellow = qRgb(250, 220, 0);
// A different green part for each frame number, so a grabbed pixel tells which frame was drawn.
QRgb ThumbColour(int k)
{
    return qRgb(200, 40 * k, 90);
}

TEST_F(Sliders, BarDrawsBufferedPartAndThumbWithGreenLeftOut)
{
    QImage back(4, 1, QImage::Format_RGB32), fill(2, 1, QImage::Format_RGB32), thumb(24, 6, QImage::Format_RGB32);
    back.setPixel(0, 0, kGrey);
    back.setPixel(1, 0, kGrey);
    back.setPixel(2, 0, kGreen);
    back.setPixel(3, 0, kGreen);
    fill.setPixel(0, 0, kYellow);
    fill.setPixel(1, 0, kGreen);
    for (int k = 0; k < 4; ++k) {
        // The painter is a temporary and ends with this statement, so the picture can be changed
        // directly on the next line.
        QPainter(&thumb).fillRect(6 * k, 0, 6, 6, QColor(ThumbColour(k)));
        thumb.setPixel(6 * k, 0, kGreen);
    }
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    bar.setGeometry(0, 0, 200, 10);
    bar.m_nMax = 100;

    // Without the fill or thumb bitmap nothing is drawn.
    bar.SetBitmaps(back, QImage(), thumb);
    EXPECT_EQ(Grab(&m_owner).pixel(10, 5), kBack);

    bar.SetBitmaps(back, fill, thumb);
    // Must come before SetPos, which holds the position at the buffered end. On the 200 pixel bar
    // the fill now covers 100 pixels, yellow to 49 and green to 99, and the background is grey up
    // to 99 and green after it.
    bar.SetBufferedPos(50);
    bar.SetPos(20);
    QImage img = Grab(&m_owner);
    EXPECT_EQ(img.pixel(10, 1), kYellow) << "buffered part, first half of the fill";
    EXPECT_EQ(img.pixel(70, 1), kGrey) << "green of the fill shows the background";
    EXPECT_EQ(img.pixel(150, 1), kBack) << "green of the background shows the parent";
    // The thumb covers x 40 to 45 and y 4 to 9 of the 10 pixel high bar.
    EXPECT_EQ(img.pixel(42, 6), ThumbColour(0)) << "thumb at 200 * 20 / 100, at the bottom";
    EXPECT_EQ(img.pixel(40, 4), kYellow) << "the thumb's green corner is left out";
    EXPECT_EQ(img.pixel(42, 2), kYellow) << "the thumb sits at the bottom";

    bar.m_nThumbFrame = 1;
    // Position 50 is x 100, where the buffered part ends. The thumb is moved back to x 94 to 99,
    // so 96 shows it and 101 does not.
    bar.SetPos(50);
    img = Grab(&m_owner);
    EXPECT_EQ(img.pixel(96, 6), ThumbColour(1)) << "never past the buffered end: x 100 - 6";
    EXPECT_EQ(img.pixel(101, 6), kBack);

    m_host.boxFile = true;
    bar.m_nThumbFrame = 2;
    // Position 20 is x 40, and the thumb now ends there, covering 34 to 39. The fill is visible
    // again at 41.
    bar.SetPos(20);
    img = Grab(&m_owner);
    EXPECT_EQ(img.pixel(35, 6), ThumbColour(2)) << "box-file playback: ends at the position";
    EXPECT_EQ(img.pixel(41, 6), kYellow);
}

TEST_F(Sliders, BarLoadsTheSkinBitmapsAndKeepsThemWhenFilesAreMissing)
{
    TZ_UI_BufferSlider bar(&m_owner, 1271);
    DefaultSkinIni();  // program folder = the build's
    ASSERT_EQ(bar.LoadSkinBitmaps(), 1);
    ASSERT_FALSE(bar.m_hBmpBack.isNull());
    ASSERT_FALSE(bar.m_hBmpFill.isNull());
    ASSERT_FALSE(bar.m_hBmpThumb.isNull());
    EXPECT_EQ(bar.m_hBmpThumb.width() % 4, 0) << "four frames";
    const QImage thumb = bar.m_hBmpThumb;
    // A folder without skins. Loading still returns 1 and the earlier bitmaps stay, so the result
    // does not tell whether files were found.
    SetProgramFolder(std::filesystem::temp_directory_path() / "no-skins-here");
    EXPECT_EQ(bar.LoadSkinBitmaps(), 1);
    EXPECT_EQ(bar.m_hBmpThumb, thumb);
    // The program folder is shared by the whole process, so it is set back for the tests that
    // follow.
    DefaultSkinIni();
}

TEST_F(Sliders, VolumePositionIsHeldInsideTheRange)
{
    TZ_UI_New_Slider s(&m_owner, 1020);
    // A value out of range is reported as E_FAIL, but the position is still moved to the nearest
    // end.
    EXPECT_EQ(s.SetPos(1200), E_FAIL);
    EXPECT_EQ(s.m_nPos, 1000);
    EXPECT_EQ(s.SetPos(-5), E_FAIL);
    EXPECT_EQ(s.m_nPos, 0);
    EXPECT_EQ(s.SetPos(500), S_OK);
    EXPECT_EQ(s.m_nPos, 500);
    s.m_nMax = 50;
    EXPECT_EQ(s.ResetRange(), 0);
    EXPECT_EQ(s.m_nMax, 1000);

    // Thumb x for a 96-pixel track and a 12-pixel thumb.
    s.m_rcTrack = QRect(0, 0, 96, 16);
    s.m_rcThumb = QRect(0, 0, 12, 12);
    // The thumb is centred on its position and then held inside the track. 250 gives 96 * 250 /
    // 1000 - 6 = 18, 10 would give -6 and becomes 0, and 1000 would give 90 and becomes 96 - 12 =
    // 84.
    const std::pair<int, int> xs[] = {{0, 0}, {1000, 84}, {500, 42}, {10, 0}, {995, 84}, {250, 18}};
    for (const auto& [pos, x] : xs) {
        s.m_nPos = pos;
        EXPECT_EQ(s.ThumbX(), x) << pos;
    }
}

TEST_F(Sliders, VolumeSkinIsCutFromTheMainWindowPictures)
{
    const SkinLayout& skin = DefaultSkin();
    const SkinRect& main = skin.m_windowRects[SKIN_WND_MAIN];
    const SkinRect& t = skin.m_volumeRects[0];
    const SkinRect& k = skin.m_volumeRects[1];
    const QImage* images = &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
    TZ_UI_New_Slider s(&m_owner, 1020);
    EXPECT_EQ(Grab(&m_owner).pixel(2, 2), kBack) << "nothing painted before the skin";
    ASSERT_EQ(s.SetSkin(t.cx, images, t.origin, main.cx, main.cy, t.x, t.y, t.cy, k.x, k.y, k.cx, k.cy), 1);
    const QPoint at = SkinOrigin(t, main.cx, main.cy);
    // The thumb's corner is measured with the track's origin code, as the slider receives just one
    // code for both.
    const QPoint thumbAt = SkinOrigin(SkinRect{t.origin, k.x, k.y, k.cx, k.cy, 0}, main.cx, main.cy);
    EXPECT_EQ(s.geometry(), QRect(at, QSize(t.cx, t.cy)));
    EXPECT_EQ(s.m_bSkinned, 1);
    // The four window pictures become one strip for the track and one for the thumb, with frame i
    // cut from picture i.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(SameImage(s.m_bmpTrack.copy(i * t.cx, 0, t.cx, t.cy), images[i].copy(QRect(at, QSize(t.cx, t.cy)))))
            << i;
        EXPECT_TRUE(SameImage(s.m_bmpThumb.copy(i * k.cx, 0, k.cx, k.cy),
                              images[i].copy(QRect(thumbAt, QSize(k.cx, k.cy)))))
            << i;
    }

    // Painted: the track's first frame with the chosen thumb frame over it.
    for (const auto& [state, frame] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 0}}) {
        // States 1 and 3 pick the thumb frame of the same number, while state 4 falls back to
        // frame 0. The track is expected in its first frame whatever the state.
        s.m_nState = state;
        s.SetPos(600);
        QImage expected = s.m_bmpTrack.copy(0, 0, t.cx, t.cy);
        QPainter(&expected).drawImage(QPoint(s.ThumbX(), (t.cy - k.cy) / 2), s.m_bmpThumb,
                                      QRect(frame * k.cx, 0, k.cx, k.cy));
        EXPECT_TRUE(SameImage(Grab(&s), expected)) << "state " << state;
    }
}

TEST_F(Sliders, DraggingTheVolumeSetsPlayerStoreAndBothSliders)
{
    TZ_UI_New_Slider s(&m_owner, 1020), pane(&m_owner, 5011);
    s.setGeometry(0, 0, 100, 16);
    // The list holds the dragged slider and a second one. That one gets no events, so its position
    // can change only through the host's list.
    m_host.sliders = {&s, &pane};
    m_host.osd = true;

    Press(&s, 30);
    EXPECT_TRUE(s.IsDragging());
    // The slider is 100 pixels wide for a range of 1000, so a pixel is worth 10 and x 50 means
    // 500.
    Drag(&s, 50);
    // A single entry, so the press before it has not set the volume yet.
    EXPECT_EQ(m_host.sounds, std::vector<int>{500});
    EXPECT_EQ(m_host.stored, std::vector<int>{500});
    EXPECT_EQ(pane.m_nPos, 500);
    Drag(&s, 150);
    EXPECT_EQ(s.m_nPos, 1000) << "right of the track: the maximum";
    Drag(&s, -3);
    EXPECT_EQ(s.m_nPos, 0) << "left of the track: the minimum";
    Release(&s, 70);
    EXPECT_FALSE(s.IsDragging());
    EXPECT_EQ(m_host.sounds.back(), 700);
    EXPECT_EQ(pane.m_nPos, 700);
    // The drags before the release set the volume but showed nothing on the display; only the
    // final 700 is there.
    EXPECT_EQ(m_host.osdShown, std::vector<int>{700});
    EXPECT_EQ(m_host.clearMutes, 1);

    // While recording the display stays quiet; the mute still ends.
    m_host.recording = true;
    Press(&s, 20);
    Release(&s, 20);
    EXPECT_EQ(m_host.osdShown.size(), 1u);
    EXPECT_EQ(m_host.clearMutes, 2);

    // A release without a press on the slider does nothing.
    Release(&s, 90);
    // 200 comes from the release at x 20 above. The stray one at x 90 would have added 900.
    EXPECT_EQ(m_host.sounds.back(), 200);
}

TEST_F(Sliders, VolumeHoverAndPressesFollowItsState)
{
    TZ_UI_New_Slider s(&m_owner, 1020);
    s.setGeometry(0, 0, 100, 16);
    Hover(&s, 10);
    EXPECT_EQ(s.m_nState, 1);
    // x 120 is outside the 100 pixel slider, so a move without a button ends the hover even before
    // a leave event arrives.
    Hover(&s, 120);
    EXPECT_EQ(s.m_nState, 0);
    Hover(&s, 10);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&s, &leave);
    EXPECT_EQ(s.m_nState, 0);

    // In states 3 and 4 the slider takes no press, so the release that follows has no drag to
    // finish and no volume is set.
    for (int state : {3, 4}) {
        s.m_nState = state;
        Press(&s, 50);
        EXPECT_FALSE(s.IsDragging()) << state;
        Hover(&s, 40);
        EXPECT_EQ(s.m_nState, state) << "hover moves only 0 and 1";
        Release(&s, 50);
        EXPECT_TRUE(m_host.sounds.empty());
    }
}

}  // namespace
