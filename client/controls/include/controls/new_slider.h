// The volume slider (0..1000): a track and a thumb cut from the main window's
// skin pictures. Dragging sets the player's volume at once and keeps the
// stored volume and the other volume slider in step.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/base/wintypes.h"

class TZ_UI_New_Slider : public QWidget {
    Q_OBJECT
public:
    explicit TZ_UI_New_Slider(QWidget* parent = nullptr, int id = 0);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    // Builds the strips from the four window images (normal, hover, hit,
    // disable; a null image repeats the previous) against the skin size W by
    // H and places the control over the track. Returns 1.
    int SetSkin(int cx1, const QImage* images, int origin1, int W, int H, int x1, int y1, int cy1,
                int x2, int y2, int cx2, int cy2);
    // 0 inside the range, else E_FAIL with the position at the nearer end.
    HRESULT SetPos(int value);
    int ResetRange();
    virtual bool IsDragging() const { return m_bDragging == 1; }

    // The value under client x.
    int ValueAt(int x) const;
    // Thumb frame and x the next paint draws.
    int ThumbFrame() const;
    int ThumbX() const;

    QImage m_bmpThumb;
    QImage m_bmpTrack;
    int m_bDragging = 0;
    int m_nState = 0;  // 0 normal, 1 hover, 3 muted look, 4 inactive
    int m_bSkinned = 0;
    QRect m_rcTrack;
    QRect m_rcThumb;
    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 1000;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void ApplyVolume(int v);

    int m_nControlId = 0;
};
