/*
 * Draws single-line text with no background of its own, either in place or scrolling from right to
 * left. Create starts a timer whose messages reach WindowProc through the registered window;
 * ScrollStep then moves m_nScrollX and asks for a repaint, and paintEvent draws the text from that
 * position. CStaticEz stands apart from this: it has no timer and draws white letters through a
 * keyed picture.
 */
#include "controls/text_static.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/timers.h"
#include "strip_draw.h"

namespace {
constexpr UINT_PTR kScrollTimer = 1;
// With the step below, the text moves about 33 pixels a second.
constexpr UINT kScrollPeriodMs = 300;
constexpr int kScrollStepPx = 10;
}  // namespace

TZ_UI_TextStatic::TZ_UI_TextStatic(QWidget* parent, int id) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    SetControlId(id);
    m_hWnd = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
}

TZ_UI_TextStatic::~TZ_UI_TextStatic()
{
    // The timer ends while the window is still registered. The registered callback holds this, so
    // it must be gone before the control is.
    if (m_nTimerId)
        KillTimer(m_hWnd, m_nTimerId);
    UnregisterWindow(m_hWnd);
}

void TZ_UI_TextStatic::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

BOOL TZ_UI_TextStatic::Create(const QString& text, const QRect& rect, QWidget* parent, int id)
{
    if (parent != parentWidget())
        setParent(parent);
    SetControlId(id);
    m_strText = text;
    setGeometry(rect);
    // Qt hides a widget when its parent changes, so it has to be shown again here.
    show();
    m_nTimerId = SetTimer(m_hWnd, kScrollTimer, kScrollPeriodMs);
    return TRUE;
}

void TZ_UI_TextStatic::SetText(const QString& text)
{
    m_strText = text;
    // Painted at once, not queued, and through the parent, so that the background under the old
    // letters is drawn anew.
    if (QWidget* parent = parentWidget())
        parent->repaint(geometry());
    else
        repaint();
}

LRESULT TZ_UI_TextStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_TIMER && wParam == m_nTimerId)
        ScrollStep();
    return 0;
}

QFont TZ_UI_TextStatic::PaintFont() const
{
    return m_pFont ? *m_pFont : font();
}

void TZ_UI_TextStatic::ScrollStep()
{
    if (!m_bScroll || !m_bVisible)
        return;
    TZ_UI_ScrollClassState& cls = ScrollState();
    // The wrap width is taken at the first tick, when Create has set the geometry, and later ticks
    // reuse it.
    if (cls.m_bFirstTick) {
        cls.m_nWrapWidth = width();
        m_nScrollX = cls.m_nWrapWidth;
        cls.m_bFirstTick = 0;
    }
    // Measured with the font the text is drawn in, so a long text leaves the
    // control completely before it enters again.
    const int textWidth = QFontMetrics(PaintFont()).horizontalAdvance(m_strText);
    m_nScrollX -= kScrollStepPx;
    // With width 200 and text 95 wide, the first tick moves the text to 190; the 30th reaches
    // -100, which is past -95, and sets it back to 200.
    if (m_nScrollX <= -textWidth)
        m_nScrollX = cls.m_nWrapWidth;
    if (QWidget* parent = parentWidget())
        parent->update(geometry());
    else
        update();
}

void TZ_UI_TextStatic::paintEvent(QPaintEvent*)
{
    if (!m_bVisible)
        return;
    QPainter p(this);
    p.setFont(PaintFont());
    p.setPen(ColorFromRef(m_crText));
    const QRect client = rect();
    p.setClipRect(client);
    if (m_bScroll) {
        // The whole text from its scrolled left edge, clipped to the control.
        const int w = QFontMetrics(p.font()).horizontalAdvance(m_strText);
        // The width is at least 2 even for an empty text, so the rectangle is never empty
        // sideways.
        p.drawText(QRect(m_nScrollX, 0, qMax(w, 1) + 1, client.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strText);
        return;
    }
    p.drawText(client, TextFlags() | Qt::TextSingleLine, m_strText);
}

// The static is made at the first call and lasts for the whole run. Each class below has its own,
// so the first tick of one class does not use up that of another.
TZ_UI_ScrollClassState& TZ_UI_TextStatic::ClassScrollState()
{
    static TZ_UI_ScrollClassState s;
    return s;
}

TZ_UI_ScrollClassState& TZ_UI_TextStatic2::ClassScrollState()
{
    static TZ_UI_ScrollClassState s;
    return s;
}

TZ_UI_TextBufferInfo_Static::TZ_UI_TextBufferInfo_Static(QWidget* parent, int id)
    : TZ_UI_TextStatic(parent, id)
{
    setCursor(Qt::PointingHandCursor);
    // A click on the text is its own: the window under it never starts a
    // move that would swallow the release.
    setAttribute(Qt::WA_NoMousePropagation);
}

TZ_UI_ScrollClassState& TZ_UI_TextBufferInfo_Static::ClassScrollState()
{
    static TZ_UI_ScrollClassState s;
    return s;
}

void TZ_UI_TextBufferInfo_Static::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the widget that took the press, so the position test drops a click
    // that was dragged off the text.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked(ControlId());
    TZ_UI_TextStatic::mouseReleaseEvent(e);
}

CStaticEz::CStaticEz(QWidget* parent, int id) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    SetControlId(id);
}

void CStaticEz::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

void CStaticEz::paintEvent(QPaintEvent*)
{
    // A picture without pixels cannot be painted on.
    if (width() <= 0 || height() <= 0)
        return;
    // White on black in memory, then black keyed out: only the letters land.
    QImage mem(size(), QImage::Format_RGB32);
    mem.fill(Qt::black);
    {
        QPainter m(&mem);
        m.setPen(Qt::white);
        m.setFont(font());
        m.drawText(mem.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
    }
    QPainter p(this);
    // Only exact black becomes transparent; the grey edge pixels of smoothed letters stay and are
    // opaque.
    p.drawImage(0, 0, KeyOutColour(mem, qRgb(0, 0, 0)));
}
