/*
 * A button drawn from a strip of four equal frames side by side: 0 normal, 1 hover or latched, 2
 * pressed, 3 disabled. SetSkin and LoadStrip both end in SetStrip, which caches a colour-keyed
 * copy for painting. The mouse handlers just change flags and ask for a repaint; CurrentFrame
 * turns those flags, the mode and the enabled state into a frame number when paintEvent runs.
 */
#include "controls/image_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/skin_layout.h"
#include "controls/skin_loader.h"
#include "strip_draw.h"

TZ_UI_ImageButton::TZ_UI_ImageButton(QWidget* parent, int id) : QAbstractButton(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not pick up a missed hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    SetControlId(id);
}

void TZ_UI_ImageButton::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

int TZ_UI_ImageButton::SetSkin(int H, const QImage* images, int origin, int W, int x, int y, int cx,
                               int cy)
{
    // The resulting point serves twice: as the place to cut from in the source images and as the
    // widget's position in its parent.
    const QPoint at = SkinOrigin(SkinRect{origin, x, y, cx, cy, 0}, W, H);
    QImage strip;
    if (cx > 0 && cy > 0) {
        strip = QImage(4 * cx, cy, QImage::Format_RGB32);
        strip.fill(Qt::black);
        QPainter p(&strip);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QImage* source = nullptr;
        // With images 0 and 2 given and 1 and 3 null, the strip holds 0, 0, 2, 2. Frames before
        // the first usable image stay black. At cx = 30 the strip is 120 wide and frame 2 starts
        // at x = 60.
        for (int i = 0; i < 4; ++i) {
            // A null image leaves the previous one selected: that frame repeats.
            if (images && !images[i].isNull())
                source = &images[i];
            if (source)
                p.drawImage(QPoint(i * cx, 0), *source, QRect(at.x(), at.y(), cx, cy));
        }
    }
    SetStrip(strip);
    setGeometry(at.x(), at.y(), cx, cy);
    show();
    return 1;
}

void TZ_UI_ImageButton::SetStrip(const QImage& strip)
{
    m_bmpStrip = strip;
    m_keyed = KeyOutColour(strip, m_crTransparent);
    // Remembers which colour the keyed copy was made with, so that paintEvent can tell when it is
    // stale.
    m_keyedColour = m_crTransparent;
    update();
}

bool TZ_UI_ImageButton::LoadStrip(const std::string& path)
{
    // A failed load leaves the previous strip in place.
    QImage img = LoadSkinImageFile(path);
    if (img.isNull())
        return false;
    SetStrip(img);
    return true;
}

// The order of the tests is the priority: the modes 0 and 1 beat the latch, and the latch beats
// the disabled state, so a latched button that is disabled still shows frame 1. The -1 for a null
// strip is no frame number; paintEvent returns before it could be used.
int TZ_UI_ImageButton::CurrentFrame() const
{
    if (m_bmpStrip.isNull())
        return -1;
    if (m_nMode == 0)
        return 3;
    if (m_nMode == 1)
        return 2;
    if (m_bLatched)
        return 1;
    if (!isEnabled())
        return 3;
    // Pressed counts only together with hover: dragging off a held button shows frame 0 again, and
    // coming back shows frame 2.
    if (m_bHover && m_bPressed)
        return 2;
    if (m_bHover)
        return 1;
    return 0;
}

void TZ_UI_ImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect item = rect();
    if (m_bmpStrip.isNull()) {
        Draw3dFrame(p, item, palette());
        return;
    }
    // The owner may change the transparent colour after the strip was set.
    if (m_keyedColour != m_crTransparent) {
        m_keyed = KeyOutColour(m_bmpStrip, m_crTransparent);
        m_keyedColour = m_crTransparent;
    }
    const int wb = m_bmpStrip.width();
    const int hb = m_bmpStrip.height();
    auto frameRect = [wb, hb](int k) { return QRect(k * wb / 4, 0, wb / 4, hb); };
    const int frame = CurrentFrame();
    DrawStripFrame(p, item, m_keyed, frameRect(frame));
    // In mode 0 CurrentFrame returns 3 before it looks at the latch, so a latched button gets
    // frame 1 as a second layer.
    if (m_nMode == 0 && m_bLatched)
        DrawStripFrame(p, item, m_keyed, frameRect(1));
    // After a click the hover frame is drawn fresh over the parent's
    // background, so no pressed frame is left behind.
    if (m_nMode != 0 && m_nMode != 1 && !m_bLatched && isEnabled() && m_bHover && !m_bPressed &&
        m_bClicked)
        m_bClicked = 0;
}

void TZ_UI_ImageButton::enterEvent(QEnterEvent* e)
{
    m_bHover = 1;
    m_bClicked = 0;
    RepaintUnderControl();
    QAbstractButton::enterEvent(e);
}

void TZ_UI_ImageButton::leaveEvent(QEvent* e)
{
    m_bHover = 0;
    m_bTracking = 0;
    m_bClicked = 0;
    RepaintUnderControl();
    QAbstractButton::leaveEvent(e);
}

void TZ_UI_ImageButton::mouseMoveEvent(QMouseEvent* e)
{
    // Acts on the first move since the pointer last left, in case hover was not set by an enter
    // event; later moves skip the check until leaveEvent clears the flag.
    if (!m_bTracking) {
        m_bTracking = 1;
        if (!m_bHover && rect().contains(e->position().toPoint())) {
            m_bHover = 1;
            RepaintUnderControl();
        }
    }
    QAbstractButton::mouseMoveEvent(e);
}

void TZ_UI_ImageButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        // Only the special button passes a right press on; the rest swallow it.
        if (m_nSpecialId == 1005) {
            emit rightPressed(m_nControlId);
            // Ignoring the event lets Qt offer it to the parent widget. Both branches return
            // before the base class sees the right press.
            e->ignore();
        } else {
            e->accept();
        }
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_bPressed = 1;
        m_bClicked = 0;
        RepaintUnderControl();
    }
    QAbstractButton::mousePressEvent(e);
}

void TZ_UI_ImageButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The flags change before the base call because QAbstractButton emits its released and
        // clicked signals from there, and slots should find the button already up.
        m_bPressed = 0;
        m_bClicked = 1;
        RepaintUnderControl();
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void TZ_UI_ImageButton::changeEvent(QEvent* e)
{
    // CurrentFrame depends on isEnabled(), so the picture has to follow a change of it.
    if (e->type() == QEvent::EnabledChange)
        RepaintUnderControl();
    QAbstractButton::changeEvent(e);
}

void TZ_UI_ImageButton::RepaintUnderControl()
{
    RepaintUnder(this);
}
