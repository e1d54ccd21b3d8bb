/*
 * Paints a button from a picture strip of four columns and two rows, or a raised frame while it
 * has no strip. The mouse events set the hover, pressed and released flags and ask for a repaint.
 * paintEvent turns the flags into a column through CurrentColumn and takes the row from
 * m_nPosition.
 */
#include "controls/switch_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "strip_draw.h"

TZ_UI_SwitchButton::TZ_UI_SwitchButton(QWidget* parent, int id) : QAbstractButton(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    SetControlId(id);
}

void TZ_UI_SwitchButton::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

void TZ_UI_SwitchButton::SetStrip(const QImage& strip)
{
    m_bmpStrip = strip;
    update();
}

void TZ_UI_SwitchButton::EnableWindow(bool enable)
{
    setEnabled(enable);
}

int TZ_UI_SwitchButton::CurrentColumn() const
{
    if (m_bmpStrip.isNull())
        return -1;
    // The order of the tests is the priority: disabled beats everything, and a press shows only
    // while the pointer hovers.
    if (!isEnabled() || m_bDisabledOnce)
        return 3;
    if (!m_bHover)
        return 0;
    if (m_bPressed)
        return 2;
    return 1;
}

void TZ_UI_SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_bmpStrip.isNull()) {
        Draw3dFrame(p, rect(), palette());
        return;
    }
    const int wb = m_bmpStrip.width();
    const int hb = m_bmpStrip.height();
    const int column = CurrentColumn();
    // Cleared only after CurrentColumn has read it, so an enabled button shows column 3 for this
    // one paint and its real state at the next.
    if (isEnabled() && m_bDisabledOnce)
        m_bDisabledOnce = 0;
    else if (isEnabled() && m_bHover && !m_bPressed && m_bReleased)
        m_bReleased = 0;
    // For a strip of 400 by 60, column 2 and position 1 give x 200, y 30 and a cell of 100 by 30.
    const QRect src(column * wb / 4, hb * m_nPosition / 2, wb / 4, hb / 2);
    // Keyed per paint: the owner may change the row or the transparent colour.
    const QImage keyed = KeyOutColour(m_bmpStrip.copy(src), m_crTransparent);
    DrawStripFrame(p, rect(), keyed, keyed.rect());
}

void TZ_UI_SwitchButton::enterEvent(QEnterEvent* e)
{
    m_bHover = 1;
    m_bReleased = 0;
    RepaintUnderControl();
    QAbstractButton::enterEvent(e);
}

void TZ_UI_SwitchButton::leaveEvent(QEvent* e)
{
    m_bHover = 0;
    m_bTracking = 0;
    m_bReleased = 0;
    RepaintUnderControl();
    QAbstractButton::leaveEvent(e);
}

void TZ_UI_SwitchButton::mouseMoveEvent(QMouseEvent* e)
{
    // Only the first move since the last leave checks the hover, which catches a pointer that is
    // inside although no enter event set the flag.
    if (!m_bTracking) {
        m_bTracking = 1;
        if (!m_bHover && rect().contains(e->position().toPoint())) {
            m_bHover = 1;
            RepaintUnderControl();
        }
    }
    QAbstractButton::mouseMoveEvent(e);
}

void TZ_UI_SwitchButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_bPressed = 1;
        m_bReleased = 0;
        RepaintUnderControl();
    }
    QAbstractButton::mousePressEvent(e);
}

void TZ_UI_SwitchButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_bPressed = 0;
        m_bReleased = 1;
        RepaintUnderControl();
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void TZ_UI_SwitchButton::RepaintUnderControl()
{
    RepaintUnder(this);
}
