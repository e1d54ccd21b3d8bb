// The wizard's progress bar: the done part in one colour, the rest in
// another, and a centred text (the window text, or else the percentage)
// across both in the opposite colours, so it stays readable over the edge.
// It repaints only when the bar's width in pixels changes; Qt's backing
// store gives the flicker-free off-screen drawing.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class CTextProgressCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CTextProgressCtrl(QWidget* parent = nullptr, int id = 0);

  // Stores the position and returns the old one; paints at once when the
  // bar's width in pixels changed.
  int SetProgress(int position);
  int GetPos() const { return m_nPos; }
  // Ignored unless lower < upper.
  void SetRange(int lower, int upper);
  int RangeMin() const { return m_nMin; }
  int RangeMax() const { return m_nMax; }
  void SetShowText(bool show);

  // The window text replaces the percentage while it is not empty.
  void SetWindowText(const QString& text);
  QString GetWindowText() const { return m_strText; }
  // Copies at most maxCount characters; returns how many.
  int GetWindowText(QString& out, int maxCount) const;

  QColor m_crBar, m_crBk;             // the bar and the rest
  QColor m_crTextOverBk, m_crTextOverBar;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  double Fraction() const;
  int BarWidth() const;

  int m_nPos = 0;
  int m_nMin = 0, m_nMax = 100;
  bool m_bShowText = true;
  QString m_strText;
  int m_nBarWidth = -1;  // of the last paint; -1 before the first
};
