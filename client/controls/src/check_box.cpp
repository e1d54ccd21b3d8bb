/*
 * Paints a check box by hand instead of through the widget style: a fixed-size mark at the left,
 * the label from x = 20, and a click area that spans the whole widget. The checked state and the
 * input handling stay with QCheckBox; painting just reads isChecked() and text().
 */
#include "controls/check_box.h"

#include <QPainter>
#include <QPainterPath>

TZ_UI_CheckBox::TZ_UI_CheckBox(QWidget* parent, int id) : QCheckBox(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    SetControlId(id);
}

TZ_UI_CheckBox::TZ_UI_CheckBox(const QString& text, QWidget* parent, int id)
    : QCheckBox(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    SetControlId(id);
}

void TZ_UI_CheckBox::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

void TZ_UI_CheckBox::paintEvent(QPaintEvent*)
{
    OnPaint();
}

bool TZ_UI_CheckBox::hitButton(const QPoint& pos) const
{
    // The style's own mark and label areas don't match what OnPaint draws, so the full rectangle
    // counts as the button.
    return rect().contains(pos);
}

void TZ_UI_CheckBox::OnPaint()
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect client = rect();
    // Mark: the left 12 pixels over the full height, a 12 x 12 box centred.
    const QRectF box(0.5, (client.height() - 12) / 2 + 0.5, 11, 11);
    const QColor text = palette().color(QPalette::WindowText);
    p.setPen(QPen(text, 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(box, 2, 2);
    if (isChecked()) {
        QPainterPath tick;
        // At height 20 the box spans y 4.5 to 15.5, and the tick runs (3, 10), (5.3, 13), (9.3,
        // 7).
        tick.moveTo(box.left() + 2.5, box.center().y());
        tick.lineTo(box.left() + 4.8, box.bottom() - 2.5);
        tick.lineTo(box.right() - 2.2, box.top() + 2.5);
        p.setPen(QPen(QColor(0x2F, 0x8C, 0xFF), 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    // A font made for this paint only.
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(text);
    p.drawText(client.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               this->text());
}
