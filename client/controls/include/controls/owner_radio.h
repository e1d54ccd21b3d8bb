// Radio button that paints its own mark and caption; the value of the radio
// selected last is kept program-wide in g_nOwnerRadioSelection.
#pragma once

#include <QAbstractButton>
#include <QString>

extern int g_nOwnerRadioSelection;

class TZ_UI_COwnerRadio : public QAbstractButton {
    Q_OBJECT
public:
    TZ_UI_COwnerRadio();
    TZ_UI_COwnerRadio(int checked, const QString& caption, int value);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    // Whether the next paint shows the mark checked.
    bool DrawsChecked() const;

    int m_bChecked = 0;
    QString m_strCaption;
    int m_nValue = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_nControlId = 0;
};
