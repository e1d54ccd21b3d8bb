// Draws the default skin: skins/skin.ini and every picture it and the
// controls name, plus the program's own bitmaps (res/<id>.bmp), all from the
// layout table in layout.h.
//
// Usage: corvane_skingen <skins folder> <res folder>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

#include "gif.h"
#include "layout.h"
#include "paint.h"
#include "row_marks.h"
#include "wizard.h"

using namespace skin;

namespace {

QString g_skins;
QString g_res;
bool g_ok = true;

void Save(QImage img, const QString& path, const char* format)
{
    img = img.convertToFormat(QImage::Format_RGB32);
    if (QByteArray(format) == "BMP")
        img = img.convertToFormat(QImage::Format_RGB888);
    if (!img.save(path, format)) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        g_ok = false;
    }
}

QPointF Place(int origin, int x, int y, int W, int H)
{
    switch (origin) {
    case 1: return QPointF(W - x, y);
    case 2: return QPointF(x, H - y);
    case 3: return QPointF(W - x, H - y);
    default: return QPointF(x, y);
    }
}

QRectF ElementRect(const Element& e, const WindowSpec& w)
{
    return QRectF(Place(e.origin, e.x, e.y, w.cx, w.cy), QSizeF(e.cx, e.cy));
}

QRectF PlacedRectF(const PlacedRect& r, int W, int H)
{
    return QRectF(Place(r.origin, r.x, r.y, W, H), QSizeF(r.cx, r.cy));
}

QPainterPath RoundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A floating pad: panel with a drag handle, pure green around its rounded shape.
QImage PadFace(int w, int h)
{
    QImage img = NewImage(w, h, kBackground);
    QPainter p(&img);
    SetupPainter(p);
    const QRectF r(0.5, 0.5, w - 1, h - 1);
    p.setPen(QPen(kHairline, 1));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kPanel);
    g.setColorAt(1, kPanel.darker(104));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kHairline);
    p.drawRoundedRect(QRectF(w / 2.0 - 12, 4, 24, 3), 1.5, 1.5);
    p.end();
    return img;
}

void KeyPad(QImage& img)
{
    KeyOutside(img, RoundedPath(QRectF(0, 0, img.width(), img.height()), 6), kKeyGreen);
}

QImage MainBackground()
{
    const WindowSpec& w = kMainWnd;
    QImage img = NewImage(w.cx, w.cy, kBackground);
    QPainter p(&img);
    SetupPainter(p);
    // Title band, borders and control band in the panel colour.
    p.fillRect(QRect(0, 0, w.cx, 36), kPanel);
    p.fillRect(QRect(0, w.cy - 53, w.cx, 53), kPanel);
    p.fillRect(QRect(0, 36, 3, w.cy - 89), kPanel);
    p.fillRect(QRect(w.cx - 3, 36, 3, w.cy - 89), kPanel);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kHairline);
    p.drawLine(0, 35, w.cx - 1, 35);
    p.drawLine(0, w.cy - 53, w.cx - 1, w.cy - 53);
    // Name mark in the fixed left part of the title band.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(10, 11, 16, 16), 4, 4);
    QPainterPath play;
    play.moveTo(15.5, 15);
    play.lineTo(22, 19);
    play.lineTo(15.5, 23);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    // The program's whole name, in the fixed part (up to x 100) at a size it fits.
    const QString name = QStringLiteral("Duvuriz 2012");
    double pt = 9.5;
    while (pt > 6.5 && QFontMetricsF(SkinFont(pt, true)).horizontalAdvance(name) > 66) pt -= 0.5;
    p.setFont(SkinFont(pt, true));
    p.setPen(kText);
    p.drawText(QRectF(32, 0, 68, 36), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(kHairline);
    // Outer hairline (the window's corners are cut by its rounded region).
    p.drawRect(QRect(0, 0, w.cx - 1, w.cy - 1));
    // The video area's edge.
    p.setPen(QColor(0x0B, 0x0C, 0x0F));
    p.drawRect(QRect(2, 36, w.cx - 5, w.cy - 90));
    p.end();
    return img;
}

QImage WindowImage(const WindowSpec& w, int state, const QImage& background)
{
    QImage img = background.copy();
    if (state < 0)
        return img;
    QPainter p(&img);
    SetupPainter(p);
    const bool main = &w == &kMainWnd;
    const size_t count = main ? 7 : w.elements.size();  // main: switches have their own strips
    for (size_t i = 0; i < count; ++i) {
        const Element& e = w.elements[i];
        const QRectF r = ElementRect(e, w);
        // Keys are drawn over the panel colour, whatever the face shows.
        p.fillRect(r, main ? kPanel : kPanel);
        DrawKey(p, e, r, State(state));
    }
    if (main) {
        // Volume track and, in an unused spot, the thumb in this state.
        const QRectF track = PlacedRectF(kVolumeTrack, w.cx, w.cy);
        p.fillRect(track, kPanel);
        p.setPen(Qt::NoPen);
        p.setBrush(kHairline);
        p.drawRoundedRect(QRectF(track.left() + 1, track.center().y() - 1.5, track.width() - 2, 3), 1.5, 1.5);
        const QRectF thumb(Place(kVolumeTrack.origin, kVolumeThumb.x, kVolumeThumb.y, w.cx, w.cy),
                           QSizeF(kVolumeThumb.cx, kVolumeThumb.cy));
        p.fillRect(thumb, kPanel);
        // The track runs behind the thumb so no gap shows round it.
        p.setBrush(kHairline);
        p.drawRect(QRectF(thumb.left(), thumb.center().y() - 1.5, thumb.width(), 3));
        const QColor colours[4] = {kText, kAccentHover, kAccentPressed, kText};
        p.setOpacity(state == Disabled ? 0.4 : 1.0);
        p.setBrush(colours[state]);
        p.drawEllipse(thumb.center(), kVolumeThumb.cx / 2.0 - 0.5, kVolumeThumb.cy / 2.0 - 0.5);
        p.setOpacity(1.0);
    }
    p.end();
    if (!main)
        KeyPad(img);
    return img;
}

QImage TvBackground()
{
    QImage img = PadFace(kTvPannel.cx, kTvPannel.cy);
    QPainter p(&img);
    SetupPainter(p);
    // The channel number display: dark digits on a light screen.
    p.setPen(QPen(kHairline, 1));
    p.setBrush(QColor(0xD9, 0xDE, 0xE5));
    p.drawRoundedRect(QRectF(34.5, 22.5, 86, 37), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kHairline);
    for (int y : {66, 303, 362})
        p.drawLine(12, y, kTvPannel.cx - 13, y);
    p.end();
    return img;
}

QImage RemoteBackground()
{
    return PadFace(kAvRmWnd.cx, kAvRmWnd.cy);
}

QImage DvbtBackground()
{
    QImage img = PadFace(kDvbtPannel.cx, kDvbtPannel.cy);
    QPainter p(&img);
    SetupPainter(p);
    p.setFont(SkinFont(9, true));
    p.setPen(kTextDim);
    p.drawText(QRectF(0, kDvbtPannel.cy - 40, kDvbtPannel.cx, 20), Qt::AlignCenter, QStringLiteral("DVB-T"));
    p.end();
    return img;
}

void WriteWindow(const WindowSpec& w, const QImage& background)
{
    static const char* const suffix[5] = {"", "_normal", "_hover", "_hit", "_disable"};
    QImage bg = background;
    if (&w != &kMainWnd)
        KeyPad(bg);
    for (int s = -1; s < 4; ++s) {
        const QImage img = s < 0 ? bg : WindowImage(w, s, background);
        Save(img, g_skins + "/" + w.file + suffix[s + 1] + ".png", "PNG");
    }
}

// A strip of four states across for one element (rounded face, key outside).
QImage ButtonStrip(const Element& e, const QColor& under, QRgb key, double radius, int rows = 1,
                   const Element* second = nullptr)
{
    QImage img = NewImage(4 * e.cx, rows * e.cy, under);
    QPainterPath shape;
    for (int row = 0; row < rows; ++row) {
        const Element& el = (row == 1 && second) ? *second : e;
        QPainter p(&img);
        for (int s = 0; s < 4; ++s) {
            const QRectF r(s * e.cx, row * e.cy, e.cx, e.cy);
            DrawKey(p, el, r, State(s));
            shape.addRoundedRect(r, radius, radius);
        }
    }
    KeyOutside(img, shape, key);
    return img;
}

void WriteSwitches()
{
    for (const SwitchSpec& s : kSwitches) {
        const bool accentOn = s.row1 == Icon::Mute || s.row1 == Icon::Stop;
        Element row0{s.section, 0, 0, 0, s.cx, s.cy, s.row0, nullptr, KeyStyle::Raised, 0};
        Element row1{s.section, 0, 0, 0, s.cx, s.cy, s.row1, nullptr,
                     accentOn ? KeyStyle::Accent : KeyStyle::Raised, 0};
        Save(ButtonStrip(row0, kPanel, kKeyBlack, 6, 2, &row1), g_skins + "/" + s.file, "BMP");
    }
    // Program bitmap 183: the TV keypad's favourites switch, 4 x 31 by 2 x 28.
    Element favOn{"", 0, 0, 0, 31, 28, Icon::Star, nullptr, KeyStyle::Accent, 0};
    Element favOff{"", 0, 0, 0, 31, 28, Icon::Star, nullptr, KeyStyle::Raised, 0};
    Save(ButtonStrip(favOn, kPanel, kKeyBlack, 4, 2, &favOff), g_res + "/183.bmp", "BMP");
}

void WriteLoginPane()
{
    const int w = 320, h = 150;
    QImage img = NewImage(w, h, kBackground);
    QPainter p(&img);
    SetupPainter(p);
    p.setPen(QPen(kHairline, 1));
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kPanel);
    g.setColorAt(1, kPanel.darker(104));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    // Header: a person mark and an accent rule.
    DrawIcon(p, Icon::Login, QRectF(10, 6, 24, 24), kAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(40, 17, 36, 2), 1, 1);
    // Wells behind the ID box and the password field.
    p.setPen(QPen(kHairline, 1));
    p.setBrush(kBackground);
    p.drawRoundedRect(QRectF(76.5, 43.5, 150, 25), 4, 4);
    p.drawRoundedRect(QRectF(76.5, 90.5, 150, 30), 4, 4);
    // A soft ring round the login button.
    p.setPen(QPen(kHairline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(253 + 27.5, 54 + 27.5), 31, 31);
    p.end();
    Save(img, g_skins + "/Loginbkg.png", "PNG");

    // The round login button, 4 x 55 by 55, RGB(1,254,1) outside the circle.
    const int d = 55;
    QImage strip = NewImage(4 * d, d, kPanel);
    QPainterPath shape;
    for (int s = 0; s < 4; ++s) {
        QImage face = NewImage(d, d, kPanel);
        QPainter fp(&face);
        SetupPainter(fp);
        const QColor fill = s == Hover ? kAccentHover : s == Pressed ? kAccentPressed : kAccent;
        fp.setPen(Qt::NoPen);
        fp.setBrush(fill);
        fp.drawEllipse(QPointF(d / 2.0, d / 2.0), 26, 26);
        const double dy = s == Pressed ? 1 : 0;
        const QPointF c(d / 2.0, d / 2.0 + dy);
        fp.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        fp.drawLine(QPointF(c.x() - 10, c.y()), QPointF(c.x() + 9, c.y()));
        QPainterPath head;
        head.moveTo(c.x() + 1, c.y() - 8);
        head.lineTo(c.x() + 9, c.y());
        head.lineTo(c.x() + 1, c.y() + 8);
        fp.setBrush(Qt::NoBrush);
        fp.drawPath(head);
        fp.end();
        QPainter p2(&strip);
        if (s == Disabled)
            p2.setOpacity(0.4);
        p2.drawImage(QPointF(s * d, 0), s == Disabled ? strip.copy(0, 0, d, d) : face);
        shape.addEllipse(QPointF(s * d + d / 2.0, d / 2.0), 27, 27);
    }
    KeyOutside(strip, shape, kKeyButton);
    Save(strip, g_skins + "/LoginBtn.bmp", "BMP");
}

void WriteSmallStrips()
{
    auto strip = [](const char* file, int cx, int cy, Icon icon, double radius) {
        Element e{"", 0, 0, 0, cx, cy, icon, nullptr, KeyStyle::Raised, 0};
        Save(ButtonStrip(e, kPanel, kKeyButton, radius), g_skins + "/" + file, "BMP");
    };
    strip("up.bmp", 24, 24, Icon::Up, 4);
    strip("down.bmp", 24, 24, Icon::Down, 4);
    strip("rename.bmp", 20, 20, Icon::Pencil, 4);
    strip("addfile.bmp", 19, 17, Icon::Plus, 4);
    strip("delfile.bmp", 19, 17, Icon::Minus, 4);
    strip("Setting.bmp", 94, 26, Icon::Settings, 6);
    strip("LoginClose.bmp", 20, 20, Icon::Close, 4);
}

void WriteTabs()
{
    const Icon icons[3] = {Icon::Keypad, Icon::List, Icon::Star};
    for (int t = 0; t < 3; ++t) {
        for (int selected = 0; selected < 2; ++selected) {
            QImage img = NewImage(46, 29, selected ? kRaised : QColor(0x19, 0x19, 0x19));
            QPainter p(&img);
            SetupPainter(p);
            DrawIcon(p, icons[t], QRectF(11, 3, 24, 22), selected ? kAccent : kTextDim);
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
                p.drawRect(QRectF(8, 26, 30, 2));
            }
            p.end();
            const QString name = QString::number(t + 1).repeated(selected ? 2 : 1) + ".png";
            Save(img, g_skins + "/" + name, "PNG");
        }
    }
}

void WritePanes()
{
    // Channel and favourite pages (the right panel below its 35 px tab
    // strip): pure green around the page, a well under the list, which sits
    // at (5, 10) and is 85 px shorter than the panel.
    {
        const int w = 158, h = 448 - 35;
        QImage img = PadFace(w, h);
        QPainter p(&img);
        SetupPainter(p);
        p.setPen(QPen(kHairline, 1));
        p.setBrush(kBackground);
        p.drawRoundedRect(QRectF(4.5, 9.5, w - 9, 448 - 85 + 1), 4, 4);
        p.end();
        KeyPad(img);
        Save(img, g_skins + "/Other.png", "PNG");
    }
    // Play list.
    {
        const int w = 158, h = 448;
        QImage img = NewImage(w, h, kBackground);
        QPainter p(&img);
        SetupPainter(p);
        p.setPen(QPen(kHairline, 1));
        p.setBrush(kPanel);
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
        DrawIcon(p, Icon::List, QRectF(8, 6, 24, 24), kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(36, 17, 28, 2), 1, 1);
        p.setPen(QPen(kHairline, 1));
        p.setBrush(kBackground);
        p.drawRoundedRect(QRectF(2.5, 35.5, w - 5, h - 88), 4, 4);
        p.end();
        Save(img, g_skins + "/playlistbkg.png", "PNG");
    }
    // Settings sheet, 586 x 434: a title strip across the top (the icon, and
    // the sheet writes the page's title at x = 42 with the accent line under
    // it), the page list at (12, 40) 128 x 330 on a side panel, the pages at
    // (151, 40) 398 x 352, the buttons on a band from y = 398.
    {
        const int w = 586, h = 434;
        QImage img = NewImage(w, h, kBackground);
        QPainter p(&img);
        SetupPainter(p);
        p.fillRect(QRect(0, 0, w, 36), kPanel);
        p.fillRect(QRect(0, 0, 145, h), kPanel);
        p.fillRect(QRect(145, 398, w - 145, h - 398), kPanel);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(kHairline);
        p.drawLine(146, 36, w - 1, 36);
        p.drawLine(145, 36, 145, h - 1);
        p.drawLine(146, 398, w - 1, 398);
        p.drawRect(QRect(150, 39, 399, 353));
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawIcon(p, Icon::Settings, QRectF(12, 8, 24, 24), kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(42, 31, 28, 2), 1, 1);
        p.end();
        Save(img, g_skins + "/DlgBack.png", "PNG");
    }
}

void WriteTimeShiftBar()
{
    const QColor green(0, 255, 0);
    auto line = [&](const QColor& c) {
        QImage img = NewImage(16, 8, green);
        QPainter p(&img);
        p.fillRect(QRect(0, 3, 16, 3), c);
        p.end();
        return img;
    };
    Save(line(kHairline), g_skins + "/bkbmp.bmp", "BMP");
    Save(line(kAccent), g_skins + "/chn.bmp", "BMP");
    QImage thumb = NewImage(32, 8, kPanel);
    QPainterPath shape;
    {
        QPainter p(&thumb);
        SetupPainter(p);
        const QColor colours[4] = {kText, kAccentHover, kAccentPressed, kTextDim};
        for (int s = 0; s < 4; ++s) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[s]);
            p.drawEllipse(QPointF(s * 8 + 4, 4), 3.5, 3.5);
            shape.addEllipse(QPointF(s * 8 + 4, 4), 4, 4);
        }
    }
    KeyOutside(thumb, shape, kKeyGreen);
    Save(thumb, g_skins + "/thumb.bmp", "BMP");
}

// The popup menu's pictures. The side bar is an atlas 22 wide: the menu
// copies one slice of it to the left of an item under the mouse (the slice
// depends on the item) and a 10 px slice to the left of each separator. Its
// face is the items' own background, so only the icons show.
struct MenuSlice {
    int fromBottom;  // the slice starts this far above the atlas's bottom
    int height;
    Icon icon;
};
constexpr int kSideBarHeight = 200;
// Separators take 10 px from y = 10, H - 100 and H - 70; the schedule and
// snapshot items share y = H - 190 with the first of them, so their icon
// keeps to the lower half; every other item takes y = 60.
inline const MenuSlice kMenuSlices[] = {
    {kSideBarHeight - 18, 12, Icon::Snapshot},  // schedule, snapshot (lower part)
    {kSideBarHeight - 60, 20, Icon::Record},    // any other item: a dot
    {120, 20, Icon::Aspect},                    // the aspect sub-menu
    {90, 20, Icon::Globe},                      // the language sub-menu
    {60, 20, Icon::Settings},                   // settings
    {40, 20, Icon::Refresh},                    // about and update
    {20, 20, Icon::Power},                      // exit
};

void WriteMenuPictures()
{
    const QColor itemBack(20, 20, 20);  // the items' background in the dark look
    QImage side = NewImage(22, kSideBarHeight, itemBack);
    {
        QPainter p(&side);
        SetupPainter(p);
        for (const MenuSlice& s : kMenuSlices) {
            const double top = kSideBarHeight - s.fromBottom;
            const double size = s.height == 20 ? 15 : s.height;
            DrawIcon(p, s.icon, QRectF(11 - size / 2 + 1, top + (s.height - size) / 2, size, size), kAccent);
        }
    }
    Save(side, g_skins + "/sidebar.bmp", "BMP");
    // The separator picture is stretched across the item from 20 px in: one
    // hairline in the middle of the item's 10 px.
    QImage sep = NewImage(200, 14, itemBack);
    {
        QPainter p(&sep);
        p.fillRect(QRect(0, 4, 200, 1), kHairline);
    }
    Save(sep, g_skins + "/saparator.bmp", "BMP");
}

void WriteConnecting()
{
    const int size = 48, steps = 32;
    QVector<QRgb> palette;
    for (int i = 0; i < steps; ++i) {
        const double t = double(i) / (steps - 1);
        palette.push_back(qRgb(int(kAccent.red() * t), int(kAccent.green() * t), int(kAccent.blue() * t)));
    }
    QVector<QImage> frames;
    for (int f = 0; f < 12; ++f) {
        QImage img = NewImage(size, size, Qt::black);
        QPainter p(&img);
        SetupPainter(p);
        for (int k = 0; k < 12; ++k) {
            // The head spoke is brightest; the tail fades behind it.
            const int age = (f - k + 12) % 12;
            QColor c = kAccent;
            c.setAlphaF(std::max(0.15, 1.0 - age / 9.0));
            const double a = k * M_PI / 6 - M_PI / 2;
            p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(size / 2.0 + 11 * std::cos(a), size / 2.0 + 11 * std::sin(a)),
                       QPointF(size / 2.0 + 19 * std::cos(a), size / 2.0 + 19 * std::sin(a)));
        }
        p.end();
        frames.push_back(img);
    }
    // Black (entry 0) is see-through: the spinner turns on whatever face it
    // stands on, with no square of its own.
    if (!WriteAnimatedGif(g_skins + "/Connecting_2.gif", frames, palette, 8, 0)) {
        std::fprintf(stderr, "skingen: cannot write the connecting animation\n");
        g_ok = false;
    }
}

void WriteProgramBitmaps()
{
    // 235: the video box's logo on black.
    QImage logo = NewImage(220, 64, Qt::black);
    {
        QPainter p(&logo);
        SetupPainter(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(4, 12, 40, 40), 8, 8);
        QPainterPath t;
        t.moveTo(18, 22);
        t.lineTo(34, 32);
        t.lineTo(18, 42);
        t.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(t);
        const QString name = QStringLiteral("Duvuriz 2012");
        double pt = 20;
        while (pt > 10 && QFontMetricsF(SkinFont(pt, true)).horizontalAdvance(name) > 164) pt -= 1;
        p.setFont(SkinFont(pt, true));
        p.setPen(kText);
        p.drawText(QRectF(54, 0, 166, 64), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    Save(logo, g_res + "/235.bmp", "BMP");
    // 236: the heading bar of the settings pages. The headings are drawn on
    // it in the pages' blue (RGB 0x61,0x99,0xCD), which reads on the panel
    // colour (5.3:1) and not on a light bar.
    QImage bar = NewImage(360, 24, kPanel);
    {
        QPainter p(&bar);
        p.fillRect(QRect(0, 0, 3, 24), kAccent);
        p.fillRect(QRect(0, 23, 360, 1), kHairline);
    }
    Save(bar, g_res + "/236.bmp", "BMP");
}

void WriteIni()
{
    QFile f(g_skins + "/skin.ini");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        g_ok = false;
        return;
    }
    QTextStream out(&f);
    out << "; Default skin. Generated at build time; edit the layout table, not this file.\n";
    auto rect = [&out](int origin, int x, int y, int cx, int cy, const QString& suffix = QString()) {
        out << "origin" << suffix << "=" << origin << "\n"
            << "x" << suffix << "=" << x << "\n"
            << "y" << suffix << "=" << y << "\n"
            << "cx" << suffix << "=" << cx << "\n"
            << "cy" << suffix << "=" << cy << "\n"
            << "state" << suffix << "=0\n";
    };
    static const char* const suffix[5] = {"", "_normal", "_hover", "_hit", "_disable"};
    static const char* const keys[5] = {"background", "normal", "hover", "hit", "disable"};
    for (const WindowSpec* w : {&kMainWnd, &kTvPannel, &kAvRmWnd, &kDvbtPannel}) {
        out << "\n[" << w->section << "]\n";
        rect(0, w->x, w->y, w->cx, w->cy);
        for (int k = 0; k < 5; ++k)
            out << keys[k] << "=" << w->file << suffix[k] << ".png\n";
    }
    for (const WindowSpec* w : {&kMainWnd, &kTvPannel, &kAvRmWnd, &kDvbtPannel}) {
        for (const Element& e : w->elements) {
            out << "\n[" << e.section << "]\n";
            rect(e.origin, e.x, e.y, e.cx, e.cy);
        }
    }
    for (const SwitchSpec& s : kSwitches)
        out << "\n[" << s.section << "]\nbackground=" << s.file << "\n";
    out << "\n[infobar]\n";
    rect(kInfobar.origin, kInfobar.x, kInfobar.y, kInfobar.cx, kInfobar.cy);
    out << "\n[slider_vol]\n";
    rect(kVolumeTrack.origin, kVolumeTrack.x, kVolumeTrack.y, kVolumeTrack.cx, kVolumeTrack.cy, "1");
    rect(kVolumeThumb.origin, kVolumeThumb.x, kVolumeThumb.y, kVolumeThumb.cx, kVolumeThumb.cy, "2");
    out << "\n[video_box]\ncx1=" << kVideoBox[0] << "\ncy1=" << kVideoBox[1] << "\ncx2=" << kVideoBox[2]
        << "\ncy2=" << kVideoBox[3] << "\n";
    out.flush();
    if (out.status() != QTextStream::Ok)
        g_ok = false;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skins folder> <res folder>\n", argv[0]);
        return 2;
    }
    g_skins = QString::fromLocal8Bit(argv[1]);
    g_res = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_skins) || !QDir().mkpath(g_res)) {
        std::fprintf(stderr, "skingen: cannot create the output folders\n");
        return 1;
    }
    WriteWindow(kMainWnd, MainBackground());
    WriteWindow(kTvPannel, TvBackground());
    WriteWindow(kAvRmWnd, RemoteBackground());
    WriteWindow(kDvbtPannel, DvbtBackground());
    WriteSwitches();
    WriteLoginPane();
    WriteSmallStrips();
    WriteTabs();
    WritePanes();
    WriteTimeShiftBar();
    WriteMenuPictures();
    WriteConnecting();
    WriteProgramBitmaps();
    if (!WriteRowMarks(g_res)) {
        std::fprintf(stderr, "skingen: cannot write the channel list's row marks\n");
        g_ok = false;
    }
    if (!WriteWizardBitmaps(g_res)) {
        std::fprintf(stderr, "skingen: cannot write the wizard's bitmaps\n");
        g_ok = false;
    }
    WriteIni();
    return g_ok ? 0 : 1;
}
