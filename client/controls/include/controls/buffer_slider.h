// The time-shift and play-position bar: the buffered part filled, the thumb
// where playback stands, the time under the pointer in a tip. The user drags
// the thumb within the buffered part; the bar then sends
// TZ_UI_MSG_BUFFER_SEEK to its parent, which reads m_nPos.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "controls/control_messages.h"

// Time of the value under the pointer; the bar's tool tip.
class TZ_UI_BufferTip {
public:
    void Create(QWidget* owner);
    bool IsCreated() const { return m_pOwner != nullptr; }
    // Shows text at the pointer.
    void UpdateTipText(const QString& text);
    void Destroy();

    const QString& Text() const { return m_strText; }
    int Updates() const { return m_nUpdates; }

private:
    QWidget* m_pOwner = nullptr;
    QString m_strText;
    int m_nUpdates = 0;
};

// The value whose time the tip showed last; one for all bars.
extern unsigned g_nBufferTipValue;

// "hh:mm:ss" of a value taken as seconds, hours modulo 24.
QString BufferTipTime(unsigned seconds);

class TZ_UI_BufferSlider : public QWidget {
    Q_OBJECT
public:
    explicit TZ_UI_BufferSlider(QWidget* parent = nullptr, int id = 0);
    ~TZ_UI_BufferSlider() override;

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    // Loads .\skins\bkbmp.bmp, chn.bmp and thumb.bmp; a file that does not
    // load leaves the previous bitmap. Returns 1.
    int LoadSkinBitmaps();
    // Bitmaps given directly (null keeps none).
    void SetBitmaps(const QImage& back, const QImage& fill, const QImage& thumb);

    unsigned SetPos(unsigned value);
    void SetBufferedPos(unsigned value);
    void Enable(BOOL flag);

    // The value under client x (both range ends start at 0).
    unsigned ValueAt(int x) const;

    QImage m_hBmpFill;
    QImage m_hBmpThumb;
    QImage m_hBmpBack;
    int m_bDragging = 0;
    COLORREF m_crTransparent = 0x00FF00;
    unsigned m_nPos = 0;
    unsigned m_nMin = 0;
    unsigned m_nMax = 100;
    int m_nStep = 5;
    int m_nThumbFrame = 0;
    unsigned m_nBufferedEnd = 0;
    TZ_UI_BufferTip m_toolTip;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void UpdateTip(unsigned v);
    unsigned DragLimited(unsigned v) const;
    void SendSeek();
    void Repaint();
    void RekeyIfNeeded();

    int m_nControlId = 0;
    QImage m_keyedBack, m_keyedFill, m_keyedThumb;
    COLORREF m_keyedColour = 0xFFFFFFFF;
};
