// Grabs of the default skin on real controls, for the documentation: the
// main window frame with the login pane, and a sheet of button faces in
// their states. Written to <build>/skin-grabs/.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "controls/check_box.h"
#include "controls/image_button.h"
#include "controls/switch_button.h"
#include "skin_env.h"

namespace {

// Paints the default skin through real widgets that are not shown on screen and saves two PNG
// pictures. The first test builds a FramePreview, puts image buttons, switch buttons and a
// LoginPreview with its fields on it, and grabs the whole tree at once. The second takes buttons
// through normal, hover, pressed and disabled, grabs each face and lays the faces out as rows of
// one sheet. The checks cover loading, sizes and saving; how the result looks is left to the
// reader of the pictures.
const QString kGrabDir = QStringLiteral(CORVANE_BIN_DIR "/../skin-grabs");
// Ends in a slash, so file names are appended directly, while kGrabDir has none and its file names
// start with one.
const QString kSkins = QStringLiteral(CORVANE_BIN_DIR "/skins/");

// The main window's frame drawn from its skin picture as the window does it:
// fixed corners, stretched middle slices.
class FramePreview : public QWidget {
public:
    // The skin is kept by reference and has to outlive the widget. A picture that fails to load
    // stays null and is simply not drawn.
    explicit FramePreview(const SkinLayout& skin) : m_skin(skin)
    {
        m_logo.load(QStringLiteral(CORVANE_BIN_DIR "/res/235.bmp"));
        m_back.load(kSkins + "bkbmp.bmp");
        m_fill.load(kSkins + "chn.bmp");
        m_thumb.load(kSkins + "thumb.bmp");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage& f = m_skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND];
        const int w = width(), h = height();
        p.fillRect(rect(), Qt::black);
        // The slices are cut from a 484 by 448 picture. The top row is 100 + 270 + 114 = 484 wide,
        // and the heights are 36 + 359 + 53 = 448.
        p.drawImage(QRect(0, 0, 100, 36), f, QRect(0, 0, 100, 36));
        p.drawImage(QRect(w - 114, 0, 114, 36), f, QRect(370, 0, 114, 36));
        // The middle takes what the corners leave: at a width of 640 the 270 source columns are
        // stretched over 640 - 214 = 426.
        p.drawImage(QRect(100, 0, w - 214, 36), f, QRect(100, 0, 270, 36));
        // The sides fill the height between the 36 pixel top and the 53 pixel bottom, h - 89,
        // which is 391 for a height of 480.
        p.drawImage(QRect(0, 36, 3, h - 89), f, QRect(0, 36, 3, 359));
        p.drawImage(QRect(0, h - 53, 295, 53), f, QRect(0, 395, 295, 53));
        p.drawImage(QRect(w - 183, h - 53, 184, 53), f, QRect(301, 395, 184, 53));
        p.drawImage(QRect(295, h - 53, w - 478, 53), f, QRect(296, 395, 5, 53));
        p.drawImage(QRect(w - 3, 36, 3, h - 89), f, QRect(481, 36, 3, 359));
        p.drawImage(QPoint((w - m_logo.width()) / 2, 36 + (h - 89 - m_logo.height()) / 2), m_logo);
        // Time-shift bar with a third buffered, and the volume slider.
        auto keyed = [](const QImage& img) {
            // A format with an alpha channel is needed, since a matching pixel is made transparent
            // by writing 0.
            QImage out = img.convertToFormat(QImage::Format_ARGB32);
            // The mask drops the alpha byte, so pure green is recognised by colour alone.
            // Near-greens stay visible.
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    if ((out.pixel(x, y) & 0xFFFFFF) == 0x00FF00)
                        out.setPixel(x, y, 0);
            return out;
        };
        const QRect bar(4, h - 50, w - 43, 8);
        p.drawImage(bar, keyed(m_back));
        p.drawImage(QRect(bar.left(), bar.top(), bar.width() / 3, 8), keyed(m_fill));
        // The thumb's right edge meets the end of the fill. At a width of 640 the bar is 597 wide
        // and the fill 199, so the thumb starts at 4 + 199 - 8 = 195. The source rectangle takes
        // just the first 8 by 8 frame.
        p.drawImage(QPoint(bar.left() + bar.width() / 3 - 8, bar.top()), keyed(m_thumb), QRect(0, 0, 8, 8));
        const SkinRect& track = m_skin.m_volumeRects[0];
        const SkinRect& thumb = m_skin.m_volumeRects[1];
        const SkinRect& main = m_skin.m_windowRects[SKIN_WND_MAIN];
        const QImage& normal = m_skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
        // The same origin rule is used twice: against the main window's skin size to find the
        // piece in the picture, and against the widget's size to find where it goes. A track tied
        // to the right or bottom edge thus follows the window's size.
        const QPoint trackSrc = SkinOrigin(track, main.cx, main.cy);
        // The thumb is measured from the track's origin code, not from the one in its own entry.
        const QPoint thumbSrc = SkinOrigin(SkinRect{track.origin, thumb.x, thumb.y, 0, 0, 0}, main.cx, main.cy);
        const QPoint trackAt = SkinOrigin(track, w, h);
        p.drawImage(trackAt, normal, QRect(trackSrc, QSize(track.cx, track.cy)));
        // Centres the thumb on 70 percent of the track and halfway down it. A 96 pixel track with
        // a 12 pixel thumb gives 67 - 6 = 61.
        p.drawImage(trackAt + QPoint(track.cx * 7 / 10 - thumb.cx / 2, (track.cy - thumb.cy) / 2), normal,
                    QRect(thumbSrc, QSize(thumb.cx, thumb.cy)));
        // Status line.
        const QRect info(SkinOrigin(m_skin.m_infobarRect, w, h),
                         QSize(m_skin.m_infobarRect.cx, m_skin.m_infobarRect.cy));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(QColor(0x9A, 0xA0, 0xA6));
        p.drawText(info, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Not connected"));
    }

private:
    const SkinLayout& m_skin;
    QImage m_logo, m_back, m_fill, m_thumb;
};

// Paints the login picture unscaled and takes its size, so a position in the picture is also a
// position in the widget. The fixed coordinates of the child fields rely on that.
class LoginPreview : public QWidget {
public:
    explicit LoginPreview(QWidget* parent) : QWidget(parent)
    {
        m_face.load(kSkins + "Loginbkg.png");
        resize(m_face.size());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_face); }

private:
    QImage m_face;
};

void DarkField(QLineEdit* e)
{
    e->setFrame(false);
    e->setStyleSheet(QStringLiteral("background:#14161A; color:#E8EAED; padding-left:4px;"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    e->setFont(font);
}

TEST(SkinPreview, MainWindowWithLoginPane)
{
    const SkinLayout& s = DefaultSkin();
    ASSERT_TRUE(QDir().mkpath(kGrabDir));
    FramePreview window(s);
    // The size has to be set before the buttons are placed, because their positions are worked out
    // from the window's width and height and are not updated later.
    window.resize(640, 480);
    const SkinRect& main = s.m_windowRects[SKIN_WND_MAIN];
    const QImage* images = &s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
    // The buttons are owned here as well as being children of the window. The vector is declared
    // after the window, so it is destroyed first, and each button leaves its parent before the
    // parent would delete it.
    std::vector<std::unique_ptr<TZ_UI_ImageButton>> buttons;
    for (int i = 0; i <= SKIN_BTN_BACK; ++i) {
        const SkinRect& r = s.m_buttonRects[i];
        auto b = std::make_unique<TZ_UI_ImageButton>(&window, 1000 + i);
        // The skin height comes first and the width after the origin code. Both are plain
        // integers, so swapping them would compile.
        b->SetSkin(main.cy, images, r.origin, main.cx, r.x, r.y, r.cx, r.cy);
        b->move(SkinOrigin(r, window.width(), window.height()));  // placed against the client area
        buttons.push_back(std::move(b));
    }
    const struct {
        SkinButton button;
        SkinExtImage strip;
        int row;
    } switches[] = {{SKIN_BTN_RECORD, SKIN_EXT_RECORD, 0}, {SKIN_BTN_PAUSE, SKIN_EXT_PAUSE, 1},
                    {SKIN_BTN_MUTE, SKIN_EXT_MUTE, 0}, {SKIN_BTN_MAX, SKIN_EXT_MAX, 0}};
    std::vector<std::unique_ptr<TZ_UI_SwitchButton>> sw;
    for (const auto& d : switches) {
        auto b = std::make_unique<TZ_UI_SwitchButton>(&window, 1000 + d.button);
        b->SetStrip(s.m_extImages[d.strip]);
        // Selects the row of the strip to be drawn; pause is given row 1, the other three row 0.
        b->m_nPosition = d.row;
        const SkinRect& r = s.m_buttonRects[d.button];
        b->setGeometry(QRect(SkinOrigin(r, window.width(), window.height()), QSize(r.cx, r.cy)));
        sw.push_back(std::move(b));
    }
    // The pause button is disabled while nothing plays.
    sw[1]->setEnabled(false);

    LoginPreview login(&window);
    // Centred over the window, then raised by 10 pixels.
    login.move((window.width() - login.width()) / 2, (window.height() - login.height()) / 2 - 10);
    TZ_UI_ImageButton loginButton(&login, 900);
    ASSERT_TRUE(loginButton.LoadStrip(".\\skins\\LoginBtn.bmp"));
    loginButton.setGeometry(253, 54, 55, 55);
    QLineEdit id(&login), password(&login);
    id.setGeometry(79, 46, 145, 20);
    id.setText(QStringLiteral("qxVABCDEFG"));
    password.setGeometry(79, 93, 145, 25);
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("secret"));
    DarkField(&id);
    DarkField(&password);
    QLabel idLabel(QStringLiteral("Box ID"), &login), passwordLabel(QStringLiteral("Password"), &login);
    for (QLabel* l : {&idLabel, &passwordLabel}) {
        l->setStyleSheet(QStringLiteral("color:#9AA0A6;"));
        // DarkField has to run on the id field first, as the labels copy the font it sets.
        l->setFont(id.font());
    }
    idLabel.setGeometry(14, 46, 60, 20);
    passwordLabel.setGeometry(14, 96, 62, 20);
    TZ_UI_CheckBox remember(QStringLiteral("Remember me"), &login, 1019);
    QPalette pal = remember.palette();
    pal.setColor(QPalette::WindowText, QColor(0xE8, 0xEA, 0xED));
    pal.setColor(QPalette::Base, QColor(0x14, 0x16, 0x1A));
    remember.setPalette(pal);
    remember.setChecked(true);
    remember.setGeometry(79, 124, 150, 18);

    // Grabbing renders the window together with its children without showing it, so everything
    // must be placed and styled by now.
    const QImage grab = window.grab().toImage();
    EXPECT_EQ(grab.size(), QSize(640, 480));
    EXPECT_TRUE(grab.save(kGrabDir + "/skin-main-login.png"));
}

TEST(SkinPreview, ButtonFacesInTheirStates)
{
    const SkinLayout& s = DefaultSkin();
    ASSERT_TRUE(QDir().mkpath(kGrabDir));
    QWidget host;
    host.resize(600, 400);
    // Returns the four faces of a button in the order of the sheet's columns. setRow runs once,
    // before the first grab, so a switch button can choose its row; image buttons pass an empty
    // function.
    const auto statesOf = [&](QAbstractButton* b, auto setRow) {
        std::vector<QImage> faces;
        // No real pointer is involved, so the enter and leave events are sent by hand to switch
        // hovering on and off.
        auto enter = [b] {
            QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(b, &e);
        };
        auto leave = [b] {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(b, &e);
        };
        setRow();
        faces.push_back(b->grab().toImage());
        enter();
        faces.push_back(b->grab().toImage());
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        faces.push_back(b->grab().toImage());
        // The press was grabbed while the button was still down. Releasing and leaving come before
        // disabling, so the last face shows neither a press nor a hover.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
        leave();
        b->setEnabled(false);
        faces.push_back(b->grab().toImage());
        b->setEnabled(true);
        return faces;
    };

    std::vector<std::vector<QImage>> rows;
    // The origin is passed apart from the rectangle because the TV, remote and DVBT keys take the
    // code of the first key in their table. The host owns the button made here and deletes it.
    const auto imageKey = [&](int window, const SkinRect& r, int origin) {
        const SkinRect& w = s.m_windowRects[window];
        auto* b = new TZ_UI_ImageButton(&host, 1);
        b->SetSkin(w.cy, &s.m_windowImages[window][SKIN_IMG_NORMAL], origin, w.cx, r.x, r.y, r.cx, r.cy);
        rows.push_back(statesOf(b, [] {}));
    };
    imageKey(SKIN_WND_MAIN, s.m_buttonRects[SKIN_BTN_SETTING], s.m_buttonRects[SKIN_BTN_SETTING].origin);
    imageKey(SKIN_WND_MAIN, s.m_buttonRects[SKIN_BTN_CLOSE], s.m_buttonRects[SKIN_BTN_CLOSE].origin);
    imageKey(SKIN_WND_TV, s.m_tvKeyRects[4], s.m_tvKeyRects[0].origin);
    imageKey(SKIN_WND_TV, s.m_tvKeyRects[11], s.m_tvKeyRects[0].origin);
    imageKey(SKIN_WND_AV_RM, s.m_avKeyRects[3], s.m_avKeyRects[0].origin);
    imageKey(SKIN_WND_DVBT, s.m_dvbtKeyRects[19], s.m_dvbtKeyRects[0].origin);
    for (const auto& [strip, button] : {std::pair{SKIN_EXT_PAUSE, SKIN_BTN_PAUSE}, std::pair{SKIN_EXT_RECORD, SKIN_BTN_RECORD},
                                        std::pair{SKIN_EXT_MUTE, SKIN_BTN_MUTE}}) {
        for (int row : {0, 1}) {
            auto* b = new TZ_UI_SwitchButton(&host, 2);
            b->SetStrip(s.m_extImages[strip]);
            b->resize(s.m_buttonRects[button].cx, s.m_buttonRects[button].cy);
            rows.push_back(statesOf(b, [b, row] { b->m_nPosition = row; }));
        }
    }
    {
        auto* b = new TZ_UI_ImageButton(&host, 900);
        ASSERT_TRUE(b->LoadStrip(".\\skins\\LoginBtn.bmp"));
        b->resize(55, 55);
        rows.push_back(statesOf(b, [] {}));
    }

    // Columns: normal, hover, pressed, disabled.
    const int cell = 72, pad = 12;
    QImage sheet(pad + 4 * cell, pad + int(rows.size()) * 0 + pad, QImage::Format_RGB32);
    // Adds up the row heights with a gap after each. Two rows of 55 pixels would give 12 + 67 + 67
    // = 146.
    int height = pad;
    for (const auto& r : rows)
        height += r[0].height() + pad;
    sheet = QImage(pad + 4 * cell, height, QImage::Format_RGB32);
    sheet.fill(QColor(0x1E, 0x21, 0x27));
    // The painter must start on the final sheet, after the size is known and the ground is filled.
    QPainter p(&sheet);
    int y = pad;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 4u);
        // Centres a face in the 60 pixels a cell has left after its gap. One 55 pixels wide starts
        // at 12 + (60 - 55) / 2 = 14 in the first column and at 86 in the second.
        for (int k = 0; k < 4; ++k)
            p.drawImage(QPoint(pad + k * cell + (cell - pad - r[k].width()) / 2, y), r[k]);
        y += r[0].height() + pad;
    }
    // Ends painting before the picture is saved.
    p.end();
    EXPECT_TRUE(sheet.save(kGrabDir + "/skin-button-states.png"));
}

}  // namespace
