/*
 * Draws a seek bar in three layers (back, fill up to the buffered end, thumb) and turns mouse
 * positions into values in seconds. m_nPos is set from two sides: by the owner through SetPos, and
 * by presses and drags through ValueAt and DragLimited. SendSeek then tells the nearest ancestor
 * window to act on it, on release or, for a local file, during the drag too. The control host's
 * playback state decides whether the buffered end limits the thumb. Painting uses colour-keyed
 * copies of the images, rebuilt when the key colour or the images change.
 */
#include "controls/buffer_slider.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdint>

#include "controls/control_host.h"
#include "controls/skin_loader.h"
#include "platform/ui/window.h"
#include "strip_draw.h"

unsigned g_nBufferTipValue = 0;

namespace {
constexpr int kSourceFile = 3;

// w * a / d in 64 bits (the bar's ranges are small, but owners set them).
int Scale(int w, unsigned a, unsigned d)
{
    // An empty range (m_nMax equal to m_nMin) gives 0 here instead of a division by zero.
    if (d == 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(w) * a / d);
}
}  // namespace

QString BufferTipTime(unsigned seconds)
{
    // Hours wrap at a day: 90061 seconds is 25 h 1 min 1 s and shows as 01:01:01.
    return QString::asprintf("%02u:%02u:%02u", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
}

void TZ_UI_BufferTip::Create(QWidget* owner)
{
    m_pOwner = owner;
}

void TZ_UI_BufferTip::UpdateTipText(const QString& text)
{
    m_strText = text;
    ++m_nUpdates;
    if (m_pOwner)
        QToolTip::showText(QCursor::pos(), text, m_pOwner);
}

void TZ_UI_BufferTip::Destroy()
{
    if (m_pOwner && QToolTip::isVisible())
        QToolTip::hideText();
    // With no owner, UpdateTipText still stores and counts the text but shows nothing until Create
    // runs again.
    m_pOwner = nullptr;
}

TZ_UI_BufferSlider::TZ_UI_BufferSlider(QWidget* parent, int id) : QWidget(parent)
{
    // Without tracking, moves would arrive only while a button is down, and the hover frame and
    // the time tip would be lost.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // The bar keeps its presses, enabled or not: a press handed on would
    // start a move of the window under the thumb.
    setAttribute(Qt::WA_NoMousePropagation);
    SetControlId(id);
}

TZ_UI_BufferSlider::~TZ_UI_BufferSlider()
{
    m_toolTip.Destroy();
}

void TZ_UI_BufferSlider::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

int TZ_UI_BufferSlider::LoadSkinBitmaps()
{
    const QImage back = LoadSkinImageFile(".\\skins\\bkbmp.bmp", "BMP");
    // A file that fails to load leaves the earlier image in place, so a partial skin does not
    // blank the bar. SetBitmaps differs: it takes null images as given.
    if (!back.isNull())
        m_hBmpBack = back;
    const QImage fill = LoadSkinImageFile(".\\skins\\chn.bmp", "BMP");
    if (!fill.isNull())
        m_hBmpFill = fill;
    const QImage thumb = LoadSkinImageFile(".\\skins\\thumb.bmp", "BMP");
    if (!thumb.isNull())
        m_hBmpThumb = thumb;
    // Forces new keyed copies at the next paint. A colour with a clear top byte can never equal
    // this value.
    m_keyedColour = 0xFFFFFFFF;
    Repaint();
    return 1;
}

void TZ_UI_BufferSlider::SetBitmaps(const QImage& back, const QImage& fill, const QImage& thumb)
{
    m_hBmpBack = back;
    m_hBmpFill = fill;
    m_hBmpThumb = thumb;
    m_keyedColour = 0xFFFFFFFF;
    Repaint();
}

// The order of the cases matters: each later branch relies on the earlier ones having failed. The
// last two are reached only by a value beyond m_nMax. With m_nMax and the buffered end both 1800,
// 1900 wraps to 100; the m_nMax == 0 test before it also keeps the modulo from dividing by zero.
unsigned TZ_UI_BufferSlider::SetPos(unsigned value)
{
    if (value <= m_nMin) {
        m_nPos = m_nMin;
    } else if (value <= m_nBufferedEnd && value <= m_nMax) {
        m_nPos = value;
    } else if (value > m_nBufferedEnd && m_nBufferedEnd != m_nMax) {
        // During box-file playback a position beyond the buffered end waits.
        if (!ControlHost().BoxFilePlaying())
            m_nPos = m_nBufferedEnd;
    } else if (m_nBufferedEnd >= 3600 || m_nMax == 0) {
        // A full hour's buffer (or an empty range) pins the thumb at the end.
        m_nPos = m_nMax;
    } else {
        // The buffer is full and wraps round.
        m_nPos = value % m_nMax;
    }
    Repaint();
    return m_nPos;
}

void TZ_UI_BufferSlider::SetBufferedPos(unsigned value)
{
    // Clamped to the range as it is now, so m_nMax has to be set before the buffered end.
    m_nBufferedEnd = std::min(value, m_nMax);
    Repaint();
}

void TZ_UI_BufferSlider::Enable(BOOL flag)
{
    TZ_UI_ControlHost& host = ControlHost();
    // With time shift off and live shown there is nothing to seek in, so flag is ignored and the
    // bar is emptied and disabled.
    if (!host.TimeShiftOn() && host.LiveShown()) {
        m_nBufferedEnd = 0;
        Repaint();
        SetPos(0);
        setEnabled(false);
        return;
    }
    setEnabled(flag != FALSE);
}

unsigned TZ_UI_BufferSlider::ValueAt(int x) const
{
    // A drag past the left edge gives a negative x; -5 becomes 65531 as 16 bits, lands above
    // 0x8000 and yields m_nMin. With a range of 0 to 3600 and a width of 400, x = 100 gives 900.
    const unsigned ux = static_cast<uint16_t>(x);
    const unsigned w = static_cast<unsigned>(std::max(width(), 0));
    if (ux > 0x8000)
        return m_nMin;
    if (ux < w)
        return static_cast<unsigned>(static_cast<uint64_t>(ux) * (m_nMax - m_nMin) / w);
    return m_nMax;
}

unsigned TZ_UI_BufferSlider::DragLimited(unsigned v) const
{
    if (ControlHost().BoxFilePlaying() || v <= m_nBufferedEnd)
        return v;
    // Two short of the buffered end, so the reader never catches the writer.
    return m_nBufferedEnd >= 2 ? m_nBufferedEnd - 2 : 0;
}

void TZ_UI_BufferSlider::UpdateTip(unsigned v)
{
    const unsigned shown = v < m_nBufferedEnd ? v : m_nBufferedEnd;
    // 0 means no value is held yet, so the first one is only stored and the tip appears once it
    // changes. The variable is shared by all sliders.
    if (g_nBufferTipValue == 0) {
        g_nBufferTipValue = shown;
    } else if (g_nBufferTipValue != shown) {
        g_nBufferTipValue = shown;
        m_toolTip.UpdateTipText(BufferTipTime(shown));
    }
}

void TZ_UI_BufferSlider::SendSeek()
{
    // The parent window (the nearest ancestor with a handle) seeks to m_nPos.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (HWND h = HandleFromObject(w)) {
            // The message carries no position, so m_nPos must be final before SendSeek is called.
            SendMessage(h, TZ_UI_MSG_BUFFER_SEEK, 0, 0);
            return;
        }
    }
}

bool TZ_UI_BufferSlider::event(QEvent* e)
{
    if (!m_toolTip.IsCreated())
        m_toolTip.Create(this);
    return QWidget::event(e);
}

void TZ_UI_BufferSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    const unsigned v = ValueAt(pt.x());
    UpdateTip(v);
    if (m_bDragging) {
        m_nThumbFrame = 2;
        m_nPos = DragLimited(v);
        // A local file seeks live while the thumb moves.
        if (ControlHost().AVSourceType() == kSourceFile)
            SendSeek();
    } else {
        m_nThumbFrame = rect().contains(pt) ? 1 : 0;
    }
    Repaint();
    QWidget::mouseMoveEvent(e);
}

void TZ_UI_BufferSlider::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton && rect().contains(pt)) {
        // The press moves the thumb at once but sends no seek; that waits for the release or, with
        // a local file, the next move.
        m_nPos = DragLimited(ValueAt(pt.x()));
        m_nThumbFrame = 2;
        m_bDragging = 1;
    }
    Repaint();
    QWidget::mousePressEvent(e);
}

void TZ_UI_BufferSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The release does not work out a new position: it seeks to the one left by the last press
        // or move.
        SendSeek();
        m_bDragging = 0;
        m_nThumbFrame = 0;
        Repaint();
    }
    QWidget::mouseReleaseEvent(e);
}

void TZ_UI_BufferSlider::leaveEvent(QEvent* e)
{
    // During a drag the pointer may leave the bar, and the thumb must keep its pressed frame.
    if (!m_bDragging && m_nThumbFrame != 0) {
        m_nThumbFrame = 0;
        Repaint();
    }
    QWidget::leaveEvent(e);
}

void TZ_UI_BufferSlider::Repaint()
{
    RepaintUnder(this);
}

void TZ_UI_BufferSlider::RekeyIfNeeded()
{
    if (m_keyedColour == m_crTransparent)
        return;
    // The colour holds red in its lowest byte, while QRgb holds blue there, so the channels are
    // taken apart and reordered: 0x0000FF becomes pure red.
    const QRgb key = qRgb(m_crTransparent & 0xFF, (m_crTransparent >> 8) & 0xFF, (m_crTransparent >> 16) & 0xFF);
    m_keyedBack = KeyOutColour(m_hBmpBack, key);
    m_keyedFill = KeyOutColour(m_hBmpFill, key);
    m_keyedThumb = KeyOutColour(m_hBmpThumb, key);
    m_keyedColour = m_crTransparent;
}

void TZ_UI_BufferSlider::paintEvent(QPaintEvent*)
{
    if (m_hBmpFill.isNull() || m_hBmpThumb.isNull())
        return;
    RekeyIfNeeded();
    QPainter p(this);
    const int w = width();
    const int h = height();
    const unsigned d = m_nMax - m_nMin;

    DrawStripFrame(p, rect(), m_keyedBack, m_keyedBack.rect());

    const int filled = m_nBufferedEnd ? Scale(w, m_nBufferedEnd, d) : 0;
    if (filled > 0)
        DrawStripFrame(p, QRect(0, 0, filled, h), m_keyedFill, m_keyedFill.rect());

    const int tw = m_hBmpThumb.width() / 4;
    const int th = m_hBmpThumb.height();
    // The thumb image is four frames side by side; in a 48 pixel strip, frame 2 starts at 24.
    const int srcX = m_hBmpThumb.width() * m_nThumbFrame / 4;
    const int pos = (m_nPos == 0 || m_nMax == 0) ? 0 : Scale(w, m_nPos, d);
    int x = pos;
    if (ControlHost().BoxFilePlaying())
        x = std::max(pos - tw, 0);
    else if (m_nBufferedEnd > 0 && m_nMax > 0)
        x = std::min(x, Scale(w, m_nBufferedEnd, d) - tw);
    if (tw > 0)
        DrawStripFrame(p, QRect(x, h - th, tw, th), m_keyedThumb, QRect(srcX, 0, tw, th));
}
