#include "wizard.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

#include "paint.h"

namespace skin {
namespace {

// The wizard is a light dialog: its pictures are drawn on white in the
// accent colour with dark hairlines.
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kInk(0x3A, 0x3F, 0x4A);
const QColor kSoft(0xE6, 0xEF, 0xFB);
const QRgb kMagenta = qRgb(0xFF, 0x00, 0xFF);

QPen Pen(const QColor& c, double w = 1.75) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

bool Save(const QImage& img, const QString& path)
{
    return img.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

// The TV box: a low rounded case with a status light and a front slot.
void DrawBox(QPainter& p, const QRectF& r)
{
    p.setPen(Pen(kInk));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x2A, 0x2E, 0x36));
    g.setColorAt(1, QColor(0x1E, 0x21, 0x27));
    p.setBrush(g);
    p.drawRoundedRect(r, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(r.left() + 10, r.center().y()), 2.5, 2.5);
    p.setBrush(QColor(0x3A, 0x3F, 0x4A));
    p.drawRoundedRect(QRectF(r.right() - 34, r.center().y() - 2, 24, 4), 2, 2);
}

// The router: a case with two antennas and a row of lights.
void DrawRouter(QPainter& p, const QRectF& r)
{
    p.setPen(Pen(kInk));
    p.drawLine(QPointF(r.left() + 10, r.top()), QPointF(r.left() + 4, r.top() - 18));
    p.drawLine(QPointF(r.right() - 10, r.top()), QPointF(r.right() - 4, r.top() - 18));
    p.setBrush(kSoft);
    p.drawRoundedRect(r, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(r.left() + 12 + i * 9, r.center().y()), 2, 2);
}

// The PC: a screen on a stand.
void DrawPc(QPainter& p, const QRectF& screen)
{
    p.setPen(Pen(kInk));
    p.setBrush(kSoft);
    p.drawRoundedRect(screen, 4, 4);
    p.drawLine(QPointF(screen.center().x(), screen.bottom()), QPointF(screen.center().x(), screen.bottom() + 8));
    p.drawLine(QPointF(screen.center().x() - 12, screen.bottom() + 8),
               QPointF(screen.center().x() + 12, screen.bottom() + 8));
}

void DrawGlobe(QPainter& p, QPointF c, double r)
{
    p.setPen(Pen(kAccent));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawEllipse(c, r * 0.45, r);
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x() - r * 0.85, c.y() - r * 0.5), QPointF(c.x() + r * 0.85, c.y() - r * 0.5));
    p.drawLine(QPointF(c.x() - r * 0.85, c.y() + r * 0.5), QPointF(c.x() + r * 0.85, c.y() + r * 0.5));
}

void Cable(QPainter& p, QPointF a, QPointF b)
{
    QPainterPath path(a);
    path.cubicTo(QPointF(a.x(), (a.y() + b.y()) / 2 + 14), QPointF(b.x(), (a.y() + b.y()) / 2 - 14), b);
    p.setPen(Pen(kAccent, 2.25));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c)
{
    p.setPen(Pen(c, 2));
    p.drawLine(from, to);
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    for (double d : {2.6, -2.6})
        p.drawLine(to, QPointF(to.x() + 7 * std::cos(a + d), to.y() + 7 * std::sin(a + d)));
}


// 151: the program's icon, a box on the accent tile with a spark.
QImage Icon()
{
    QImage img = NewImage(48, 48, kAccent);
    QPainter p(&img);
    SetupPainter(p);
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, kAccentHover);
    g.setColorAt(1, kAccentPressed);
    p.fillRect(QRect(0, 0, 48, 48), g);
    p.setPen(Pen(Qt::white, 2));
    p.setBrush(QColor(0x1E, 0x21, 0x27));
    p.drawRoundedRect(QRectF(8, 24, 32, 12), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(14, 30), 2, 2);
    p.setPen(Pen(Qt::white, 2));
    for (int i = 0; i < 3; ++i) {
        const double r = 5 + i * 4.5;
        p.drawArc(QRectF(24 - r, 20 - r, 2 * r, 2 * r), 50 * 16, 80 * 16);
    }
    return img;
}

// 152: set-up: the box cabled to the router.
QImage SetupPicture()
{
    QImage img = NewImage(150, 120, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    DrawRouter(p, QRectF(18, 32, 60, 22));
    DrawBox(p, QRectF(50, 84, 86, 20));
    Cable(p, QPointF(48, 54), QPointF(93, 84));
    return img;
}

// 147: the guide: the PC and the Internet.
QImage GuidePicture()
{
    QImage img = NewImage(150, 120, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    DrawPc(p, QRectF(14, 50, 56, 38));
    DrawGlobe(p, QPointF(112, 44), 22);
    Arrow(p, QPointF(74, 64), QPointF(92, 54), kAccent);
    return img;
}

// 148: UPnP: a port opened on the router, traffic passing both ways.
QImage UpnpPicture()
{
    QImage img = NewImage(150, 120, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    DrawRouter(p, QRectF(45, 56, 60, 22));
    Arrow(p, QPointF(12, 40), QPointF(44, 58), kGreen);
    Arrow(p, QPointF(106, 58), QPointF(138, 40), kGreen);
    p.setPen(Pen(kInk));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(66, 92, 18, 14), 3, 3);
    p.drawArc(QRectF(68, 82, 14, 16), 0, 180 * 16);
    return img;
}

// 155: remote assistance: a headset beside the box.
QImage AssistPicture()
{
    QImage img = NewImage(150, 120, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    p.setPen(Pen(kAccent, 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(46, 14, 58, 58), 20 * 16, 140 * 16);
    p.setPen(Pen(kInk));
    p.setBrush(kSoft);
    p.drawRoundedRect(QRectF(42, 40, 12, 20), 4, 4);
    p.drawRoundedRect(QRectF(96, 40, 12, 20), 4, 4);
    p.setPen(Pen(kAccent, 2));
    p.drawArc(QRectF(52, 48, 40, 24), 180 * 16, 90 * 16);
    DrawBox(p, QRectF(32, 88, 86, 20));
    return img;
}

// 157: the cable region: a place mark over a TV.
QImage RegionPicture()
{
    QImage img = NewImage(150, 120, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    p.setPen(Pen(kInk));
    p.setBrush(kSoft);
    p.drawRoundedRect(QRectF(30, 56, 90, 52), 5, 5);
    p.drawLine(QPointF(62, 112), QPointF(88, 112));
    QPainterPath pin;
    pin.moveTo(75, 50);
    pin.cubicTo(QPointF(60, 32), QPointF(60, 14), QPointF(75, 12));
    pin.cubicTo(QPointF(90, 14), QPointF(90, 32), QPointF(75, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPath(pin);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(75, 25), 5, 5);
    return img;
}

// 135: the direct connection, 360 by 72: the modem cabled straight to the box.
QImage DirectPicture()
{
    QImage img = NewImage(360, 72, kPaper);
    QPainter p(&img);
    SetupPainter(p);
    DrawGlobe(p, QPointF(40, 36), 22);
    p.setPen(Pen(kInk));
    p.setBrush(kSoft);
    p.drawRoundedRect(QRectF(120, 24, 64, 24), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(134 + i * 10, 36), 2, 2);
    DrawBox(p, QRectF(254, 26, 90, 20));
    p.setPen(Pen(kAccent, 2.25));
    p.drawLine(QPointF(64, 36), QPointF(118, 36));
    p.drawLine(QPointF(186, 36), QPointF(252, 36));
    return img;
}

// 167: ten signal pictures of 36 by 17 on the mask colour: 0 to 8 open
// networks with one to five bars, each followed by its secured form (a lock).
QImage SignalStrip()
{
    QImage img = NewImage(360, 17, QColor::fromRgb(kMagenta));
    QPainter p(&img);
    // Hard edges only, so no pixel blends into the mask colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 10; ++i) {
        const int x0 = i * 36;
        const int bars = i / 2 + 1;
        for (int b = 0; b < 5; ++b) {
            const int h = 3 + b * 3;
            p.fillRect(QRect(x0 + 2 + b * 4, 16 - h, 3, h), b < bars ? kAccent : QColor(0xC8, 0xCE, 0xD6));
        }
        if (i % 2) {
            p.fillRect(QRect(x0 + 25, 9, 9, 7), kInk);
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(x0 + 27, 5, 5, 5));
        }
    }
    return img;
}

}  // namespace

bool WriteWizardBitmaps(const QString& res)
{
    bool ok = true;
    ok = Save(Icon(), res + "/151.bmp") && ok;
    ok = Save(SetupPicture(), res + "/152.bmp") && ok;
    ok = Save(GuidePicture(), res + "/147.bmp") && ok;
    ok = Save(UpnpPicture(), res + "/148.bmp") && ok;
    ok = Save(AssistPicture(), res + "/155.bmp") && ok;
    ok = Save(RegionPicture(), res + "/157.bmp") && ok;
    ok = Save(DirectPicture(), res + "/135.bmp") && ok;
    ok = Save(SignalStrip(), res + "/167.bmp") && ok;
    return ok;
}

}  // namespace skin
