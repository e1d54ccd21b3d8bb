// Check box that paints its own mark and caption on a transparent background.
#pragma once

#include <QCheckBox>

class TZ_UI_CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TZ_UI_CheckBox(QWidget* parent = nullptr, int id = 0);
    TZ_UI_CheckBox(const QString& text, QWidget* parent = nullptr, int id = 0);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    virtual void OnPaint();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int m_nControlId = 0;
};
