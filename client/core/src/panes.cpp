/*
 * A frameless tool window of fixed width that shows the channels of theApp.m_config as a list. The
 * rows are a copy that does not follow the configuration, so a change there needs another
 * FillChannelLists.
 */
#include "core/panes.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "core/app.h"

CRightPanel::CRightPanel() {
  setObjectName(QStringLiteral("CRightPanel"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setFixedWidth(180);
  // The colours of the skin's frame, so the pane reads as part of the window.
  setStyleSheet(QStringLiteral("QDialog { background: #1E2127; }"
                               "QListWidget { background: #1E2127; color: #E8EAED; border: none; }"
                               "QListWidget::item:selected { background: #2F8CFF; color: #FFFFFF; }"));
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("channel_list"));
  m_list->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(m_list);
}

void CRightPanel::FillChannelLists() {
  const TZ_UI_Config& cfg = theApp.m_config;
  m_list->clear();
  for (const auto& ch : cfg.m_arrChannels)
    m_list->addItem(QStringLiteral("%1  %2").arg(ch.id).arg(QString::fromStdWString(ch.name)));
  // m_nCurChannel is a row index, not a channel id. Out of range, such as -1 or any value with an
  // empty list, it leaves the selection alone.
  if (cfg.m_nCurChannel >= 0 && cfg.m_nCurChannel < m_list->count()) m_list->setCurrentRow(cfg.m_nCurChannel);
}

void CRightPanel::ClearChannelLists() { m_list->clear(); }
