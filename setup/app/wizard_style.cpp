#include "wizard_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

void ApplyWizardStyle(QApplication&) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette pal = QApplication::style()->standardPalette();
  // White on the selection, and the selection's blue on white (the progress
  // bars' texts), read at 4.5:1 or more.
  pal.setColor(QPalette::Highlight, QColor(0x1F, 0x6F, 0xD6));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  QApplication::setPalette(pal);
}
