// Owner-drawn push button painting one of four frames of a skin strip.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRgb>

class TZ_UI_ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TZ_UI_ImageButton(QWidget* parent = nullptr, int id = 0);

    // Gives the button its control id (object name "ctl_<id>").
    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    // Builds the four-frame strip from the rectangle cx by cy of the four
    // window images (normal, hover, hit, disable) at the corner that the
    // origin rule gives against W by H, and moves the button there. A null
    // image repeats the previous frame. Returns 1.
    int SetSkin(int H, const QImage* images, int origin, int W, int x, int y, int cx, int cy);
    // Uses a ready four-frame strip (e.g. a bitmap file).
    void SetStrip(const QImage& strip);
    // Loads the strip from a Windows-style path; false (strip kept) on failure.
    bool LoadStrip(const std::string& path);
    const QImage& Strip() const { return m_bmpStrip; }

    // Frame the next paint draws (0 normal, 1 hover, 2 pressed, 3 disabled);
    // -1 when there is no strip.
    int CurrentFrame() const;

    int m_bLatched = 0;
    int m_nMode = -1;          // 0 disabled frame, 1 pressed frame, else automatic
    int& m_nDrawMode = m_nMode;
    int m_bHover = 0;
    int m_bTracking = 0;
    int m_bPressed = 0;
    int m_bClicked = 0;
    QImage m_bmpStrip;
    QRgb m_crTransparent = qRgb(1, 254, 1);
    int m_nSpecialId = 0;

signals:
    // A right press on a button whose special id is 1005.
    void rightPressed(int id);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void RepaintUnderControl();

    int m_nControlId = 0;
    QImage m_keyed;  // strip with the transparent colour made clear
    QRgb m_keyedColour = 0;
};
