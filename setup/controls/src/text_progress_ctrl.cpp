/*
 * Paints a progress bar with centred text that changes colour where the bar's edge crosses it.
 * SetProgress stores the position and repaints at once, but only when the bar's width in pixels
 * changes; SetRange alone paints nothing. paintEvent works the bar out anew from position and
 * range, so m_nBarWidth only serves to decide whether a repaint is due.
 */
#include "setup/text_progress_ctrl.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/commands.h"

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent, int id) : QWidget(parent) {
  if (id) SetControlId(this, id);
  // Every pixel is painted: no background erase before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_crBar = palette().color(QPalette::Highlight);
  m_crBk = palette().color(QPalette::Base);
  m_crTextOverBk = m_crBar;
  m_crTextOverBar = m_crBk;
}

double CTextProgressCtrl::Fraction() const {
  // SetRange refuses an empty range, which would divide by zero here. In 0 to 200, position 50
  // gives 0.25.
  const double f = static_cast<double>(m_nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin);
  return std::clamp(f, 0.0, 1.0);
}

int CTextProgressCtrl::BarWidth() const { return static_cast<int>(Fraction() * width()); }

int CTextProgressCtrl::SetProgress(int position) {
  const int old = m_nPos;
  m_nPos = position;
  const int bar = BarWidth();
  // At 200 pixels and a range of 0 to 1000, going from 500 to 504 stays at 100 pixels and paints
  // nothing.
  if (bar != m_nBarWidth) {
    m_nBarWidth = bar;
    repaint();
  }
  return old;
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
  if (lower >= upper) return;
  m_nMin = lower;
  m_nMax = upper;
}

void CTextProgressCtrl::SetShowText(bool show) {
  if (show == m_bShowText) return;
  m_bShowText = show;
  update();
}

void CTextProgressCtrl::SetWindowText(const QString& text) {
  if (text == m_strText) return;
  m_strText = text;
  update();
}

int CTextProgressCtrl::GetWindowText(QString& out, int maxCount) const {
  const int n = std::max(0, std::min(maxCount, static_cast<int>(m_strText.size())));
  out = m_strText.left(n);
  return n;
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_nBarWidth = -1;  // the next SetProgress paints
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
  const double f = Fraction();
  const QRect all = rect();
  const int edge = all.left() + static_cast<int>(all.width() * f);
  const QRect bar(all.left(), all.top(), edge - all.left(), all.height());
  // QRect's right() is the last pixel inside, hence the + 1: bar and rest together cover the whole
  // control.
  const QRect rest(edge, all.top(), all.right() + 1 - edge, all.height());

  QPainter p(this);
  p.fillRect(bar, m_crBar);
  p.fillRect(rest, m_crBk);
  if (!m_bShowText) return;
  const QString text =
      m_strText.isEmpty() ? QStringLiteral("%1%").arg(static_cast<int>(f * 100.0)) : m_strText;
  // The same text is drawn twice in one place, clipped to each side, so a letter on the edge shows
  // both colours.
  p.setClipRect(bar);
  p.setPen(m_crTextOverBar);
  p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.setClipRect(rest);
  p.setPen(m_crTextOverBk);
  p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
}
