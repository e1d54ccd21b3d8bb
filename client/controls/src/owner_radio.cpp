/*
 * A radio button that paints its own ring, dot and caption. A left press stores the button's value
 * in one program-wide integer, and painting compares that integer with the button's own value.
 * Radios with other values therefore draw empty at their next repaint, without a group object
 * between them.
 */
#include "controls/owner_radio.h"

#include <QMouseEvent>
#include <QPainter>

int g_nOwnerRadioSelection = 0;

TZ_UI_COwnerRadio::TZ_UI_COwnerRadio() : QAbstractButton(nullptr)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

TZ_UI_COwnerRadio::TZ_UI_COwnerRadio(int checked, const QString& caption, int value)
    : QAbstractButton(nullptr), m_bChecked(checked), m_strCaption(caption), m_nValue(value)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setText(caption);
}

void TZ_UI_COwnerRadio::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

bool TZ_UI_COwnerRadio::DrawsChecked() const
{
    if (isDown())
        return true;
    // Both parts must hold. Nothing here clears m_bChecked when another radio is pressed, so the
    // shared value is what takes the dot away.
    return m_bChecked && g_nOwnerRadioSelection == m_nValue;
}

void TZ_UI_COwnerRadio::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The selected radio records its value for the whole program.
        g_nOwnerRadioSelection = m_nValue;
        m_bChecked = 1;
    }
    QAbstractButton::mousePressEvent(e);
}

void TZ_UI_COwnerRadio::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const QRectF mark(0.5, 0.5, 11, 11);
    p.setPen(QPen(text, 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(mark);
    if (DrawsChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x8C, 0xFF));
        p.drawEllipse(mark.center(), 3.0, 3.0);
    }
    p.setPen(text);
    p.drawText(QRect(17, 0, 28, 15), Qt::AlignLeft | Qt::AlignTop, m_strCaption);
}
