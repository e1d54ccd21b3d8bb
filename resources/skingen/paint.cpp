/*
 * Paints skin images with Qt: it creates canvases, draws key faces with their icons, and cuts an
 * image to a shape by means of a key colour. DrawKey draws the face for a style and state, settles
 * the icon colour and content offset, then hands over to DrawIcon, which scales one glyph to the
 * box it is given. Both save the painter on entry and restore it before returning, so pen, brush,
 * font and hints don't leak to the caller. KeyOutside works on finished pixels and leaves the
 * image fully opaque, so it belongs after the drawing.
 */
#include "paint.h"

#include <QFont>
#include <QtMath>

namespace skin {

QImage NewImage(int w, int h, const QColor& fill)
{
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // canvas. The premultiplied format is the one QPainter blends into most efficiently.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void SetupPainter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// Replaces everything outside the shape with the key colour and makes everything inside opaque.
// The shape is in the image's own pixel coordinates, because the mask has the same size and no
// transform. The alpha byte of the key doesn't matter: it is forced to 0xFF on writing and masked
// off when comparing.
void KeyOutside(QImage& img, const QPainterPath& shape, QRgb key)
{
    QImage mask(img.size(), QImage::Format_ARGB32);
    mask.fill(0);
    {
        QPainter m(&mask);
        // Without antialiasing each mask pixel is either fully set or zero, so the alpha test
        // below gives a hard edge. Smoothing would leave partly covered pixels that count as
        // inside.
        m.setRenderHint(QPainter::Antialiasing, false);
        m.fillPath(shape, Qt::white);
    }
    // Straight alpha is needed before the alpha byte is overwritten. In this format a half
    // transparent red is 0x80FF0000 and becomes 0xFFFF0000; premultiplied, its red would already
    // be halved and it would turn dark.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(m[x]) == 0) {
                line[x] = key | 0xFF000000u;
            } else {
                // Forces the pixel opaque, keeping its colour. If that colour matches the key, the
                // lowest green bit is flipped: with a key of 0xFF00FF, a drawn 0xFF00FF becomes
                // 0xFF01FF, which the eye can't tell apart but a key comparison can.
                line[x] |= 0xFF000000u;
                // A drawn pixel never equals the key by accident.
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] ^= 0x000100u;
            }
        }
    }
}

QFont SkinFont(double pointSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

namespace {

// The width is fixed and not derived from the icon size, so small and large icons get the same
// stroke weight.
QPen IconPen(const QColor& c)
{
    return QPen(c, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Walks ten points 36 degrees apart, alternating between the outer radius r and an inner one of
// 0.45 r. It starts at -90 degrees, which is straight up because y grows downwards. With r = 10
// the points lie at 10, 4.5, 10 and so on.
QPainterPath Star(QPointF c, double r)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = (i % 2) ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// The point c is the middle of the wide front edge, not of the whole outline: the body extends
// 0.85 h to its left and nothing lies to its right. That leaves the right side free for the cross
// or the sound arcs.
QPainterPath Speaker(QPointF c, double h)
{
    QPainterPath s;
    s.moveTo(c.x() - 0.85 * h, c.y() - 0.3 * h);
    s.lineTo(c.x() - 0.45 * h, c.y() - 0.3 * h);
    s.lineTo(c.x() - 0.0 * h, c.y() - 0.7 * h);
    s.lineTo(c.x() - 0.0 * h, c.y() + 0.7 * h);
    s.lineTo(c.x() - 0.45 * h, c.y() + 0.3 * h);
    s.lineTo(c.x() - 0.85 * h, c.y() + 0.3 * h);
    s.closeSubpath();
    return s;
}

// The direction must have length 1, as it is not normalised and would scale the head. For h = 10
// and (1, 0) around the origin, the stroke runs from (-3.5, 7) to the tip (3.5, 0) and back to
// (-3.5, -7). The path is open and takes the current pen and brush, so a set brush would fill it.
void Chevron(QPainter& p, QPointF c, double h, double dx, double dy)
{
    // Points along (dx, dy): an arrow head pointing that way.
    QPainterPath path;
    const QPointF tip(c.x() + dx * 0.35 * h, c.y() + dy * 0.35 * h);
    const QPointF side(-dy, dx);
    path.moveTo(tip.x() - dx * 0.7 * h + side.x() * 0.7 * h, tip.y() - dy * 0.7 * h + side.y() * 0.7 * h);
    path.lineTo(tip);
    path.lineTo(tip.x() - dx * 0.7 * h - side.x() * 0.7 * h, tip.y() - dy * 0.7 * h - side.y() * 0.7 * h);
    p.drawPath(path);
}

// Sets its own pen and brush inside save and restore, so the caller's outline settings survive.
// The round-joined pen in the fill colour softens the corners.
void Triangle(QPainter& p, QPointF c, double h, const QColor& colour)
{
    QPainterPath t;
    t.moveTo(c.x() - 0.45 * h, c.y() - 0.65 * h);
    t.lineTo(c.x() + 0.65 * h, c.y());
    t.lineTo(c.x() - 0.45 * h, c.y() + 0.65 * h);
    t.closeSubpath();
    p.save();
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(t);
    p.restore();
}

}  // namespace

// Draws one glyph centred in the box, with all main offsets given as fractions of h. The label is
// read for Icon::Text alone and may be null.
void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& colour, const char* label)
{
    p.save();
    SetupPainter(p);
    const QPointF c = box.center();
    // Half the shorter side, rounded down, then reduced to leave a margin. A 40 x 31 box gives
    // floor(15.5) = 15 and h = 9.3, the same as a 40 x 30 one.
    const double h = std::floor(std::min(box.width(), box.height()) * 0.5) * 0.62;
    p.setPen(IconPen(colour));
    // DrawKey can arrive here with a gradient or bar brush still set; open paths and outlines
    // would be filled with it.
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Minimise:
        p.drawLine(QPointF(c.x() - 0.65 * h, c.y() + 0.35 * h), QPointF(c.x() + 0.65 * h, c.y() + 0.35 * h));
        break;
    case Icon::Close:
        p.drawLine(QPointF(c.x() - 0.55 * h, c.y() - 0.55 * h), QPointF(c.x() + 0.55 * h, c.y() + 0.55 * h));
        p.drawLine(QPointF(c.x() + 0.55 * h, c.y() - 0.55 * h), QPointF(c.x() - 0.55 * h, c.y() + 0.55 * h));
        break;
    case Icon::SidePane:
        p.drawRoundedRect(QRectF(c.x() - 0.85 * h, c.y() - 0.65 * h, 1.7 * h, 1.3 * h), 2, 2);
        p.drawLine(QPointF(c.x() + 0.3 * h, c.y() - 0.65 * h), QPointF(c.x() + 0.3 * h, c.y() + 0.65 * h));
        break;
    case Icon::Source:
        p.drawRoundedRect(QRectF(c.x() - 0.85 * h, c.y() - 0.7 * h, 1.7 * h, 1.15 * h), 2, 2);
        p.drawLine(QPointF(c.x() - 0.4 * h, c.y() + 0.8 * h), QPointF(c.x() + 0.4 * h, c.y() + 0.8 * h));
        Chevron(p, QPointF(c.x(), c.y() - 0.12 * h), 0.45 * h, 1, 0);
        break;
    case Icon::Settings: {
        p.drawEllipse(c, 0.28 * h, 0.28 * h);
        p.drawEllipse(c, 0.62 * h, 0.62 * h);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(c.x() + 0.62 * h * std::cos(a), c.y() + 0.62 * h * std::sin(a)),
                       QPointF(c.x() + 0.9 * h * std::cos(a), c.y() + 0.9 * h * std::sin(a)));
        }
        break;
    }
    case Icon::Login:
        p.drawEllipse(QPointF(c.x(), c.y() - 0.35 * h), 0.32 * h, 0.32 * h);
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock,
        // so this is the upper half of the ellipse.
        p.drawArc(QRectF(c.x() - 0.7 * h, c.y() + 0.15 * h, 1.4 * h, 1.3 * h), 0 * 16, 180 * 16);
        break;
    case Icon::Back: {
        QPainterPath path;
        path.moveTo(c.x() - 0.2 * h, c.y() - 0.8 * h);
        path.lineTo(c.x() - 0.65 * h, c.y() - 0.4 * h);
        path.lineTo(c.x() - 0.2 * h, c.y() + 0.0 * h);
        // Starts a second subpath at the arrow tip, so that no line joins the lower barb to the
        // shaft.
        path.moveTo(c.x() - 0.65 * h, c.y() - 0.4 * h);
        path.lineTo(c.x() + 0.15 * h, c.y() - 0.4 * h);
        path.cubicTo(QPointF(c.x() + 0.85 * h, c.y() - 0.4 * h), QPointF(c.x() + 0.85 * h, c.y() + 0.7 * h),
                     QPointF(c.x() + 0.15 * h, c.y() + 0.7 * h));
        path.lineTo(c.x() - 0.35 * h, c.y() + 0.7 * h);
        p.drawPath(path);
        break;
    }
    case Icon::Record:
        p.setPen(Qt::NoPen);
        // kText stands for "no special colour" here and gives way to kRed; another colour is used
        // as passed. Stop follows the same rule.
        p.setBrush(colour == kText ? kRed : colour);
        p.drawEllipse(c, 0.55 * h, 0.55 * h);
        break;
    case Icon::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(c.x() - 0.5 * h, c.y() - 0.6 * h, 0.32 * h, 1.2 * h), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 0.18 * h, c.y() - 0.6 * h, 0.32 * h, 1.2 * h), 1, 1);
        break;
    case Icon::Play:
        Triangle(p, c, h, colour);
        break;
    case Icon::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(colour == kText ? kRed : colour);
        p.drawRoundedRect(QRectF(c.x() - 0.5 * h, c.y() - 0.5 * h, 1.0 * h, 1.0 * h), 2, 2);
        break;
    case Icon::Mute:
        p.drawPath(Speaker(QPointF(c.x() - 0.1 * h, c.y()), h));
        p.drawLine(QPointF(c.x() + 0.3 * h, c.y() - 0.3 * h), QPointF(c.x() + 0.9 * h, c.y() + 0.3 * h));
        p.drawLine(QPointF(c.x() + 0.9 * h, c.y() - 0.3 * h), QPointF(c.x() + 0.3 * h, c.y() + 0.3 * h));
        break;
    case Icon::Volume:
        p.drawPath(Speaker(QPointF(c.x() - 0.1 * h, c.y()), h));
        // From -50 degrees over a span of 100, both arcs are symmetrical about the horizontal and
        // open towards the speaker.
        p.drawArc(QRectF(c.x() - 0.4 * h, c.y() - 0.45 * h, 0.9 * h, 0.9 * h), -50 * 16, 100 * 16);
        p.drawArc(QRectF(c.x() - 0.6 * h, c.y() - 0.8 * h, 1.6 * h, 1.6 * h), -50 * 16, 100 * 16);
        break;
    case Icon::FullScreen:
    case Icon::Restore: {
        const double o = 0.75 * h, l = 0.4 * h;
        // Both icons are four corner brackets. With h = 10, the right-hand brackets of FullScreen
        // have their corner at 7.5 and an arm reaching in to 3.5; those of Restore have it at 2.5
        // and an arm reaching out to 6.5.
        const bool in = icon == Icon::Restore;
        for (int sx : {-1, 1}) {
            for (int sy : {-1, 1}) {
                const QPointF corner(c.x() + sx * (in ? 0.25 * h : o), c.y() + sy * (in ? 0.25 * h : o));
                const double dx = in ? sx * l : -sx * l;
                const double dy = in ? sy * l : -sy * l;
                QPainterPath path;
                path.moveTo(corner.x() + dx, corner.y());
                path.lineTo(corner);
                path.lineTo(corner.x(), corner.y() + dy);
                p.drawPath(path);
            }
        }
        break;
    }
    case Icon::Up: Chevron(p, c, h, 0, -1); break;
    case Icon::Down: Chevron(p, c, h, 0, 1); break;
    case Icon::Left: Chevron(p, c, h, -1, 0); break;
    case Icon::Right: Chevron(p, c, h, 1, 0); break;
    case Icon::ChannelUp:
        Chevron(p, QPointF(c.x(), c.y() - 0.25 * h), h, 0, -1);
        Chevron(p, QPointF(c.x(), c.y() + 0.3 * h), h, 0, -1);
        break;
    case Icon::ChannelDown:
        Chevron(p, QPointF(c.x(), c.y() - 0.3 * h), h, 0, 1);
        Chevron(p, QPointF(c.x(), c.y() + 0.25 * h), h, 0, 1);
        break;
    case Icon::Power:
        // Starting at 120 degrees and sweeping 300 ends at 60, which leaves a gap of 60 degrees at
        // the top for the vertical line.
        p.drawArc(QRectF(c.x() - 0.7 * h, c.y() - 0.6 * h, 1.4 * h, 1.4 * h), 120 * 16, 300 * 16);
        p.drawLine(QPointF(c.x(), c.y() - 0.85 * h), QPointF(c.x(), c.y() - 0.05 * h));
        break;
    case Icon::Refresh: {
        p.drawArc(QRectF(c.x() - 0.7 * h, c.y() - 0.7 * h, 1.4 * h, 1.4 * h), 60 * 16, 280 * 16);
        // Same 60 degrees as the start of the arc, so the arrow head sits on its end; change both
        // together. The sine is subtracted because y grows downwards.
        const double a = M_PI / 3;
        const QPointF tip(c.x() + 0.7 * h * std::cos(a), c.y() - 0.7 * h * std::sin(a));
        p.drawLine(tip, QPointF(tip.x() - 0.05 * h, tip.y() - 0.45 * h));
        p.drawLine(tip, QPointF(tip.x() - 0.45 * h, tip.y() + 0.05 * h));
        break;
    }
    case Icon::Enter: {
        QPainterPath path;
        path.moveTo(c.x() + 0.65 * h, c.y() - 0.65 * h);
        path.lineTo(c.x() + 0.65 * h, c.y() + 0.2 * h);
        path.lineTo(c.x() - 0.65 * h, c.y() + 0.2 * h);
        p.drawPath(path);
        Chevron(p, QPointF(c.x() - 0.55 * h, c.y() + 0.2 * h), 0.6 * h, -1, 0);
        break;
    }
    case Icon::Last:
        Chevron(p, QPointF(c.x() - 0.2 * h, c.y()), 0.8 * h, -1, 0);
        Chevron(p, QPointF(c.x() + 0.3 * h, c.y()), 0.8 * h, -1, 0);
        break;
    case Icon::Next:
        Chevron(p, QPointF(c.x() - 0.3 * h, c.y()), 0.8 * h, 1, 0);
        Chevron(p, QPointF(c.x() + 0.2 * h, c.y()), 0.8 * h, 1, 0);
        break;
    case Icon::Speed:
        Triangle(p, QPointF(c.x() - 0.4 * h, c.y()), 0.75 * h, colour);
        Triangle(p, QPointF(c.x() + 0.45 * h, c.y()), 0.75 * h, colour);
        break;
    case Icon::Star:
        p.drawPath(Star(c, 0.8 * h));
        break;
    case Icon::StarMinus:
    case Icon::StarPlus:
        // The star moves left and shrinks to make room for the sign at its lower right. Both icons
        // share the horizontal stroke, and StarPlus adds the vertical one through its middle at
        // 0.75 h.
        p.drawPath(Star(QPointF(c.x() - 0.2 * h, c.y()), 0.75 * h));
        p.drawLine(QPointF(c.x() + 0.45 * h, c.y() + 0.55 * h), QPointF(c.x() + 1.05 * h, c.y() + 0.55 * h));
        if (icon == Icon::StarPlus)
            p.drawLine(QPointF(c.x() + 0.75 * h, c.y() + 0.25 * h), QPointF(c.x() + 0.75 * h, c.y() + 0.85 * h));
        break;
    case Icon::Snapshot:
        p.drawRoundedRect(QRectF(c.x() - 0.85 * h, c.y() - 0.5 * h, 1.7 * h, 1.2 * h), 2, 2);
        p.drawEllipse(QPointF(c.x(), c.y() + 0.1 * h), 0.35 * h, 0.35 * h);
        p.drawLine(QPointF(c.x() - 0.3 * h, c.y() - 0.75 * h), QPointF(c.x() + 0.3 * h, c.y() - 0.75 * h));
        break;
    case Icon::Pencil: {
        QPainterPath path;
        path.moveTo(c.x() - 0.7 * h, c.y() + 0.7 * h);
        path.lineTo(c.x() - 0.6 * h, c.y() + 0.25 * h);
        path.lineTo(c.x() + 0.35 * h, c.y() - 0.7 * h);
        path.lineTo(c.x() + 0.7 * h, c.y() - 0.35 * h);
        path.lineTo(c.x() - 0.25 * h, c.y() + 0.6 * h);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Icon::Plus:
        p.drawLine(QPointF(c.x() - 0.6 * h, c.y()), QPointF(c.x() + 0.6 * h, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 0.6 * h), QPointF(c.x(), c.y() + 0.6 * h));
        break;
    case Icon::Minus:
        p.drawLine(QPointF(c.x() - 0.6 * h, c.y()), QPointF(c.x() + 0.6 * h, c.y()));
        break;
    case Icon::Keypad:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                p.drawEllipse(QPointF(c.x() + i * 0.6 * h, c.y() + j * 0.6 * h), 1.5, 1.5);
        break;
    case Icon::List:
        for (int j = -1; j <= 1; ++j) {
            p.drawLine(QPointF(c.x() - 0.35 * h, c.y() + j * 0.55 * h), QPointF(c.x() + 0.8 * h, c.y() + j * 0.55 * h));
            // A point drawn with a round-capped pen comes out as a dot as wide as the stroke.
            p.drawPoint(QPointF(c.x() - 0.8 * h, c.y() + j * 0.55 * h));
        }
        break;
    case Icon::Globe:
        p.drawEllipse(c, 0.8 * h, 0.8 * h);
        p.drawEllipse(c, 0.35 * h, 0.8 * h);
        p.drawLine(QPointF(c.x() - 0.8 * h, c.y()), QPointF(c.x() + 0.8 * h, c.y()));
        break;
    case Icon::Aspect:
        p.drawRoundedRect(QRectF(c.x() - 0.9 * h, c.y() - 0.55 * h, 1.8 * h, 1.1 * h), 1.5, 1.5);
        p.drawLine(QPointF(c.x() - 0.45 * h, c.y() - 0.2 * h), QPointF(c.x() - 0.45 * h, c.y() + 0.2 * h));
        p.drawLine(QPointF(c.x() + 0.45 * h, c.y() - 0.2 * h), QPointF(c.x() + 0.45 * h, c.y() + 0.2 * h));
        break;
    case Icon::Text: {
        const QString text = QString::fromUtf8(label ? label : "");
        // Starts false for an empty text, which would otherwise pass the loop as all digits. One
        // character that is not a digit turns the whole label into a word: "12" is set at 14 or 11
        // points, "OK" at 7.5 and "MENU" at 6.5.
        bool digits = !text.isEmpty();
        for (QChar ch : text)
            digits = digits && ch.isDigit();
        // Digits in 14 pt (a little smaller on narrow keys), words in small bold capitals.
        const double size = digits ? (box.height() >= 30 ? 14.0 : 11.0)
                                   : (text.size() > 3 ? 6.5 : 7.5);
        p.setFont(SkinFont(size, !digits));
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, text);
        break;
    }
    }
    p.restore();
}

// Draws the face first, then the colour bar, then the icon on top. The order matters, since each
// layer covers the one before.
void DrawKey(QPainter& p, const Element& e, const QRectF& r, State state)
{
    // The key is drawn whole into its own image and faded once. Setting the opacity while drawing
    // the parts directly would let the face show through border and icon. The inner call passes
    // Normal, so the recursion is one level deep, and the inner painter ends before its image is
    // drawn. A fractional size is cut to whole pixels.
    if (state == Disabled) {
        // 40 % of the normal face over whatever lies beneath.
        QImage face(int(r.width()), int(r.height()), QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
        {
            QPainter fp(&face);
            DrawKey(fp, e, QRectF(0, 0, r.width(), r.height()), Normal);
        }
        p.save();
        p.setOpacity(0.4);
        p.drawImage(r.topLeft(), face);
        p.restore();
        return;
    }
    p.save();
    SetupPainter(p);
    const double radius = (r.width() < 34 || r.height() < 26) ? 4.0 : 6.0;
    // The half pixel inset puts the centre of the 1 px border on pixel centres, so its straight
    // edges stay sharp and inside r.
    const QRectF face = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor iconColour = kText;
    // Zero means no mark and leaves an invalid QColor, which the isValid tests below rely on.
    QColor mark = e.colour ? QColor::fromRgb(e.colour) : QColor();
    // A flat key has no face in the Normal state, just its icon, and it never gets the colour bar.
    if (e.style == KeyStyle::Flat) {
        if (state == Hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(kRaised);
            p.drawRoundedRect(face, radius, radius);
            iconColour = kAccentHover;
        } else if (state == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccentPressed);
            p.drawRoundedRect(face, radius, radius);
            iconColour = kText;
        }
    } else {
        QColor top, bottom, border;
        if (e.style == KeyStyle::Accent) {
            top = state == Hover ? kAccentHover : state == Pressed ? kAccentPressed : kAccent;
            border = top;
            iconColour = QColor(Qt::white);
        } else {
            top = state == Pressed ? kAccentPressed : kRaised;
            border = state == Hover ? kAccentHover : state == Pressed ? kAccentPressed : kHairline;
            iconColour = state == Hover ? kAccentHover : kText;
        }
        // A 4 % lift from top to bottom.
        bottom = top.darker(104);
        QLinearGradient g(face.topLeft(), face.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(border, 1));
        p.setBrush(g);
        p.drawRoundedRect(face, radius, radius);
        if (mark.isValid() && state != Pressed) {
            // Colour keys carry a small bar of their colour.
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            // For a key 30 high at y = 0 the face ends at 29.5, so the bar runs from 25 to 27 and
            // fills two whole pixel rows.
            p.drawRoundedRect(QRectF(face.center().x() - 5, face.bottom() - 4.5, 10, 2), 1, 1);
        }
    }
    QRectF content = r;
    if (state == Pressed)
        content.translate(0, 1);  // pressed content sits 1 px lower
    // Lifts a text label by 1 px on a key with a mark. Pressed, the two shifts cancel out to 0,
    // which is still 1 px lower than the same key in its Normal state.
    if (mark.isValid() && e.icon == Icon::Text)
        content.translate(0, -1);
    // The mark tints the power icon in the Normal state, overriding the style's colour; a disabled
    // key gets it too, as its face is drawn as Normal. Hover and Pressed keep their own icon
    // colours.
    if (mark.isValid() && e.icon == Icon::Power && state == Normal)
        iconColour = mark;
    DrawIcon(p, e.icon, content, iconColour, e.label);
    p.restore();
}

}  // namespace skin
