// Two-position button: a strip of four frames across and two rows down; the
// owner chooses the row.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRgb>

class TZ_UI_SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TZ_UI_SwitchButton(QWidget* parent = nullptr, int id = 0);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    // Attaches a strip (4 x frame width by 2 x frame height).
    void SetStrip(const QImage& strip);
    // Enables or disables the window.
    virtual void EnableWindow(bool enable);

    // Column the next paint draws (0 normal, 1 hover, 2 pressed, 3 disabled);
    // -1 when there is no strip.
    int CurrentColumn() const;

    int m_nPosition = 1;  // 0 first row, 1 second row
    int m_bHover = 0;
    int m_bTracking = 0;
    int m_bPressed = 0;
    int m_bReleased = 0;
    int m_bDisabledOnce = 0;
    QImage m_bmpStrip;
    QRgb m_crTransparent = qRgb(0, 0, 0);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void RepaintUnderControl();

    int m_nControlId = 0;
};
