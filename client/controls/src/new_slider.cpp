/*
 * Draws a horizontal volume slider from skin images and turns left-button drags into volume
 * changes. SetSkin cuts the track and the thumb into strips of four frames and places the widget;
 * painting does nothing before that. A drag runs from press through move to release, with ValueAt
 * turning the pointer's x into a value and ApplyVolume handing it to the host and to the host's
 * volume sliders. Those are updated through SetPos, which moves a thumb without calling the host,
 * so the round ends there.
 */
#include "controls/new_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "controls/control_host.h"
#include "controls/skin_layout.h"

TZ_UI_New_Slider::TZ_UI_New_Slider(QWidget* parent, int id) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is down, and the hover state in
    // mouseMoveEvent would not start.
    setMouseTracking(true);
    // The slider keeps its presses, greyed or not: a press handed on would
    // start a move of the window under the thumb.
    setAttribute(Qt::WA_NoMousePropagation);
    SetControlId(id);
}

void TZ_UI_New_Slider::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

int TZ_UI_New_Slider::SetSkin(int cx1, const QImage* images, int origin1, int W, int H, int x1, int y1,
                              int cy1, int x2, int y2, int cx2, int cy2)
{
    m_bmpTrack = QImage();
    m_bmpThumb = QImage();
    m_rcTrack = QRect(0, 0, cx1, cy1);
    m_rcThumb = QRect(0, 0, cx2, cy2);
    // Both corners follow the track's origin rule.
    const QPoint track = SkinOrigin(SkinRect{origin1, x1, y1, cx1, cy1, 0}, W, H);
    const QPoint thumb = SkinOrigin(SkinRect{origin1, x2, y2, cx2, cy2, 0}, W, H);
    if (cx1 > 0 && cy1 > 0) {
        m_bmpTrack = QImage(4 * cx1, cy1, QImage::Format_RGB32);
        m_bmpTrack.fill(Qt::black);
    }
    if (cx2 > 0 && cy2 > 0) {
        m_bmpThumb = QImage(4 * cx2, cy2, QImage::Format_RGB32);
        m_bmpThumb.fill(Qt::black);
    }
    const QImage* source = nullptr;
    for (int i = 0; i < 4; ++i) {
        // A missing image repeats the last one found: images 0 and 2 alone give frames 0, 0, 2, 2.
        // Frames ahead of the first image stay black.
        if (images && !images[i].isNull())
            source = &images[i];
        if (!source)
            continue;
        if (!m_bmpTrack.isNull()) {
            QPainter p(&m_bmpTrack);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(i * cx1, 0), *source, QRect(track, QSize(cx1, cy1)));
        }
        if (!m_bmpThumb.isNull()) {
            QPainter p(&m_bmpThumb);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(i * cx2, 0), *source, QRect(thumb, QSize(cx2, cy2)));
        }
    }
    setGeometry(track.x(), track.y(), cx1, cy1);
    m_bSkinned = 1;
    update();
    return 1;
}

// Stores the nearest bound for a value out of range and returns E_FAIL, so a failure still moves
// the thumb.
HRESULT TZ_UI_New_Slider::SetPos(int value)
{
    HRESULT hr = S_OK;
    if (value < m_nMin) {
        m_nPos = m_nMin;
        hr = E_FAIL;
    } else if (value > m_nMax) {
        m_nPos = m_nMax;
        hr = E_FAIL;
    } else {
        m_nPos = value;
    }
    update();
    return hr;
}

int TZ_UI_New_Slider::ResetRange()
{
    m_nMin = 0;
    m_nMax = 1000;
    return 0;
}

// Cutting x to 16 bits turns a pointer left of the widget into a large number: -5 becomes 65531,
// above 0x8000, and gives the minimum. With width 200 and range 0 to 1000, x 50 gives 250 and x
// 201 gives 1000.
int TZ_UI_New_Slider::ValueAt(int x) const
{
    const int ux = static_cast<uint16_t>(x);
    const int w = width();
    if (ux > 0x8000)
        return m_nMin;
    if (ux > w)
        return m_nMax;
    if (w <= 0)
        return m_nMin;
    return static_cast<int>(static_cast<int64_t>(ux) * (m_nMax - m_nMin) / w);
}

int TZ_UI_New_Slider::ThumbFrame() const
{
    return (m_nState >= 1 && m_nState <= 3) ? m_nState : 0;
}

// Left edge of the thumb, with its middle over the value. For a 200-pixel track, a 20-pixel thumb
// and range 0 to 1000, position 500 gives 100 - 10 = 90, and position 20 gives 4 - 10 = -6,
// clamped to 0.
int TZ_UI_New_Slider::ThumbX() const
{
    const int tw = m_rcTrack.width();
    const int thw = m_rcThumb.width();
    const int span = std::max(tw - thw, 0);
    if (m_nPos == m_nMin)
        return 0;
    if (m_nPos == m_nMax)
        return span;
    const int range = m_nMax - m_nMin;
    if (range == 0)
        return 0;
    const int x = static_cast<int>(static_cast<int64_t>(m_nPos) * tw / range) - thw / 2;
    return std::clamp(x, 0, span);
}

void TZ_UI_New_Slider::paintEvent(QPaintEvent*)
{
    if (!m_bSkinned)
        return;
    QPainter p(this);
    const int cx1 = m_rcTrack.width(), cy1 = m_rcTrack.height();
    const int cx2 = m_rcThumb.width(), cy2 = m_rcThumb.height();
    if (!m_bmpTrack.isNull())
        p.drawImage(QPoint(0, 0), m_bmpTrack, QRect(0, 0, cx1, cy1));
    if (!m_bmpThumb.isNull())
        p.drawImage(QPoint(ThumbX(), (cy1 - cy2) / 2), m_bmpThumb, QRect(ThumbFrame() * cx2, 0, cx2, cy2));
}

// The position is set here directly, so this slider follows even if the host's list does not hold
// it.
void TZ_UI_New_Slider::ApplyVolume(int v)
{
    m_nPos = v;
    TZ_UI_ControlHost& host = ControlHost();
    host.SetSound(v);
    host.StoreVolume(v);
    for (TZ_UI_New_Slider* s : host.VolumeSliders())
        if (s)
            s->SetPos(v);
    update();
}

void TZ_UI_New_Slider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (m_bDragging) {
        ApplyVolume(ValueAt(pt.x()));
    } else {
        const bool inside = rect().contains(pt);
        if (inside && m_nState == 0) {
            m_nState = 1;
            update();
        } else if (!inside && m_nState == 1) {
            m_nState = 0;
            update();
        }
    }
    QWidget::mouseMoveEvent(e);
}

// A press alone leaves the volume as it is; the next move or the release applies it. States 3 and
// 4 start no drag.
void TZ_UI_New_Slider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_nState != 3 && m_nState != 4)
        m_bDragging = 1;
    QWidget::mousePressEvent(e);
}

void TZ_UI_New_Slider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_bDragging) {
        m_bDragging = 0;
        const int v = ValueAt(e->position().toPoint().x());
        ApplyVolume(v);
        TZ_UI_ControlHost& host = ControlHost();
        if (host.OSDOn() && !host.Recording())
            host.ShowVolumeOSD(v);
        host.ClearMute();
        m_nState = 0;
        update();
    }
    QWidget::mouseReleaseEvent(e);
}

void TZ_UI_New_Slider::leaveEvent(QEvent* e)
{
    if (!m_bDragging && m_nState == 1) {
        m_nState = 0;
        update();
    }
    QWidget::leaveEvent(e);
}
