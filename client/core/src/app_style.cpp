#include "core/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

// The skin's palette.
const QColor kBackground(0x14, 0x16, 0x1A);
const QColor kPanel(0x1E, 0x21, 0x27);
const QColor kRaised(0x2A, 0x2E, 0x36);
const QColor kHairline(0x3A, 0x3F, 0x4A);
const QColor kText(0xE8, 0xEA, 0xED);
const QColor kTextDim(0x9A, 0xA0, 0xA6);
const QColor kAccent(0x2F, 0x8C, 0xFF);
// Under white text (selected rows and items): a shade deeper than the pressed
// accent, which white reads on at 4.5:1 and more also where a style lightens
// it for the row under the pointer (the accent itself gives 3.3:1).
const QColor kSelection(0x1A, 0x62, 0xC2);
const QColor kRed(0xE5, 0x48, 0x4D);
const QColor kAmber(0xF5, 0xA5, 0x24);

// A message-box icon: a ring in the kind's colour with its sign, 1.75 px
// strokes with round caps, as the skin's icons are drawn.
QPixmap LineIcon(QStyle::StandardPixmap kind, int side, qreal dpr) {
  QPixmap pm(QSize(side, side) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = side;
  const qreal w = 1.75 * s / 24.0;
  QColor colour = kAccent;
  if (kind == QStyle::SP_MessageBoxWarning) colour = kAmber;
  if (kind == QStyle::SP_MessageBoxCritical) colour = kRed;
  QPen pen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box(w, w, s - 2 * w, s - 2 * w);
  if (kind == QStyle::SP_MessageBoxWarning) {
    QPainterPath tri;
    tri.moveTo(s / 2, w * 1.5);
    tri.lineTo(s - w, s - w * 1.5);
    tri.lineTo(w, s - w * 1.5);
    tri.closeSubpath();
    p.drawPath(tri);
  } else {
    p.drawEllipse(box);
  }
  const qreal cx = s / 2;
  switch (kind) {
    case QStyle::SP_MessageBoxInformation:
      p.drawLine(QPointF(cx, s * 0.45), QPointF(cx, s * 0.72));
      p.drawPoint(QPointF(cx, s * 0.30));
      break;
    case QStyle::SP_MessageBoxWarning:
      p.drawLine(QPointF(cx, s * 0.38), QPointF(cx, s * 0.62));
      p.drawPoint(QPointF(cx, s * 0.76));
      break;
    case QStyle::SP_MessageBoxCritical:
      p.drawLine(QPointF(s * 0.36, s * 0.36), QPointF(s * 0.64, s * 0.64));
      p.drawLine(QPointF(s * 0.64, s * 0.36), QPointF(s * 0.36, s * 0.64));
      break;
    default: {  // question
      QPainterPath q;
      q.moveTo(s * 0.38, s * 0.38);
      q.cubicTo(s * 0.38, s * 0.24, s * 0.62, s * 0.24, s * 0.62, s * 0.38);
      q.cubicTo(s * 0.62, s * 0.48, cx, s * 0.48, cx, s * 0.60);
      p.drawPath(q);
      p.drawPoint(QPointF(cx, s * 0.74));
      break;
    }
  }
  return pm;
}

// The outline of an empty mark: between the field and the text colours of
// wherever it stands, so it shows on the dark panels and the white pages
// alike, and fainter when off.
QColor MarkOutline(const QStyleOption* opt) {
  const bool enabled = opt->state & QStyle::State_Enabled;
  const QColor text = opt->palette.color(QPalette::Active, QPalette::Text);
  const QColor field = opt->palette.color(QPalette::Active, QPalette::Base);
  const qreal t = enabled ? 0.6 : 0.3;
  return QColor::fromRgbF(field.redF() + (text.redF() - field.redF()) * t,
                          field.greenF() + (text.greenF() - field.greenF()) * t,
                          field.blueF() + (text.blueF() - field.blueF()) * t);
}

// A check box (also in lists and trees): empty, it is the field's colour
// with an outline (never a filled square, which reads as ticked); ticked,
// it is filled with the accent and carries a white tick.
void DrawCheckIndicator(const QStyleOption* opt, QPainter* p) {
  const bool enabled = opt->state & QStyle::State_Enabled;
  const bool on = opt->state & QStyle::State_On;
  const bool partial = opt->state & QStyle::State_NoChange;
  const qreal side = std::min(opt->rect.width(), opt->rect.height()) - 2;
  if (side < 4) return;
  const QRectF r(opt->rect.x() + (opt->rect.width() - side) / 2.0, opt->rect.y() + (opt->rect.height() - side) / 2.0,
                 side, side);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QColor mark = enabled ? kAccent : MarkOutline(opt);
  p->setPen(QPen(on || partial ? mark : MarkOutline(opt), 1.2));
  p->setBrush(on || partial ? mark : opt->palette.color(QPalette::Active, QPalette::Base));
  p->drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), 3, 3);
  p->setPen(QPen(Qt::white, std::max<qreal>(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  auto at = [&r](qreal x, qreal y) { return QPointF(r.x() + x * r.width(), r.y() + y * r.height()); };
  if (on) {
    QPainterPath tick;
    tick.moveTo(at(0.26, 0.52));
    tick.lineTo(at(0.43, 0.69));
    tick.lineTo(at(0.75, 0.33));
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
  } else if (partial) {
    p->drawLine(at(0.28, 0.5), at(0.72, 0.5));
  }
  p->restore();
}

// A radio: a ring in the outline colour, with an accent dot when chosen.
void DrawRadioIndicator(const QStyleOption* opt, QPainter* p) {
  const bool enabled = opt->state & QStyle::State_Enabled;
  const bool on = opt->state & QStyle::State_On;
  const qreal side = std::min(opt->rect.width(), opt->rect.height()) - 1;
  if (side < 4) return;
  const QRectF r(opt->rect.x() + (opt->rect.width() - side) / 2.0, opt->rect.y() + (opt->rect.height() - side) / 2.0,
                 side, side);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QPen(on && enabled ? kAccent : MarkOutline(opt), 1.2));
  p->setBrush(opt->palette.color(QPalette::Active, QPalette::Base));
  p->drawEllipse(r.adjusted(0.6, 0.6, -0.6, -0.6));
  if (on) {
    p->setPen(Qt::NoPen);
    p->setBrush(enabled ? kAccent : opt->palette.color(QPalette::Disabled, QPalette::Text));
    p->drawEllipse(r.center(), side * 0.25, side * 0.25);
  }
  p->restore();
}

class AppStyle : public QProxyStyle {
 public:
  AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                QStyleHintReturn* ret) const override {
    // Text-only buttons, as the skin's dialogs have.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, opt, w, ret);
  }

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    if (pe == PE_IndicatorCheckBox || pe == PE_IndicatorItemViewItemCheck) {
      DrawCheckIndicator(opt, p);
      return;
    }
    if (pe == PE_IndicatorRadioButton) {
      DrawRadioIndicator(opt, p);
      return;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
  }

  QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override {
    switch (sp) {
      case SP_MessageBoxInformation:
      case SP_MessageBoxWarning:
      case SP_MessageBoxCritical:
      case SP_MessageBoxQuestion: {
        QIcon icon;
        for (int side : {16, 24, 32, 48, 64}) icon.addPixmap(LineIcon(sp, side, 1.0));
        return icon;
      }
      default:
        return QProxyStyle::standardIcon(sp, opt, w);
    }
  }
};

QPalette DarkPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, kPanel);
  pal.setColor(QPalette::WindowText, kText);
  pal.setColor(QPalette::Base, kBackground);
  pal.setColor(QPalette::AlternateBase, kRaised);
  pal.setColor(QPalette::ToolTipBase, kRaised);
  pal.setColor(QPalette::ToolTipText, kText);
  pal.setColor(QPalette::PlaceholderText, kTextDim);
  pal.setColor(QPalette::Text, kText);
  pal.setColor(QPalette::Button, kRaised);
  pal.setColor(QPalette::ButtonText, kText);
  pal.setColor(QPalette::BrightText, Qt::white);
  pal.setColor(QPalette::Light, kHairline);
  pal.setColor(QPalette::Midlight, kRaised);
  pal.setColor(QPalette::Mid, kHairline);
  pal.setColor(QPalette::Dark, kBackground);
  pal.setColor(QPalette::Shadow, Qt::black);
  pal.setColor(QPalette::Highlight, kSelection);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, kAccent);
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, r, kTextDim);
  pal.setColor(QPalette::Disabled, QPalette::Highlight, kHairline);
  return pal;
}

}  // namespace

void ApplyAppStyle(QApplication& app) {
  QApplication::setStyle(new AppStyle);
  QApplication::setPalette(DarkPalette());
  // Only widgets no skin draws: tool tips, plain menus and fields get the
  // hairline borders and radii of the skin. ".QMenu" is the plain menu
  // alone: the owner-drawn popup menus draw their items themselves.
  app.setStyleSheet(QStringLiteral(
      "QToolTip { color: #E8EAED; background: #2A2E36; border: 1px solid #3A3F4A; padding: 3px; }"
      ".QMenu { background: #1E2127; color: #E8EAED; border: 1px solid #3A3F4A; padding: 4px; }"
      ".QMenu::item { padding: 5px 22px 5px 22px; border-radius: 4px; }"
      ".QMenu::item:selected { background: #1A62C2; color: #FFFFFF; }"
      ".QMenu::item:disabled { color: #80868E; }"
      ".QMenu::separator { height: 1px; background: #3A3F4A; margin: 4px 8px; }"
      // The text colours come from the palette, whose off colour differs.
      "QLineEdit, QComboBox { background: #14161A; border: 1px solid #3A3F4A;"
      " border-radius: 4px; padding: 2px 6px; selection-background-color: #1A62C2; selection-color: #FFFFFF; }"
      "QLineEdit:focus, QComboBox:focus { border-color: #2F8CFF; }"
      "QLineEdit:disabled, QComboBox:disabled { color: #80868E; background: #1E2127; border-color: #2A2E36; }"
      // A combo box's list takes the colours of the combo box itself (light on
      // the white settings pages, dark elsewhere).
      "QComboBox QAbstractItemView { selection-background-color: #1A62C2; selection-color: #FFFFFF;"
      " border: 1px solid #3A3F4A; outline: 0; }"
      "QMessageBox QPushButton, QDialog#TZ_UI_ErrorInfoDlg QPushButton { min-width: 72px; padding: 4px 12px;"
      " background: #2A2E36; color: #E8EAED; border: 1px solid #3A3F4A; border-radius: 6px; }"
      "QMessageBox QPushButton:default, QDialog#TZ_UI_ErrorInfoDlg QPushButton:default { border-color: #2F8CFF; }"
      "QMessageBox QPushButton:hover, QDialog#TZ_UI_ErrorInfoDlg QPushButton:hover { background: #1A62C2; }"));
}
