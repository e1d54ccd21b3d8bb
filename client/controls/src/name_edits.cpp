#include "controls/name_edits.h"

#include <QKeyEvent>

TZ_UI_InPlaceEdit::TZ_UI_InPlaceEdit(UINT endMessage, QWidget* parent, int id)
    : QLineEdit(parent), m_nEndMessage(endMessage)
{
    SetControlId(id);
}

void TZ_UI_InPlaceEdit::SetControlId(int id)
{
    m_nControlId = id;
    setObjectName(QStringLiteral("ctl_%1").arg(id));
}

BOOL TZ_UI_InPlaceEdit::Create(const QRect& rect, QWidget* parent, int id)
{
    if (parent != parentWidget())
        setParent(parent);
    SetControlId(id);
    setGeometry(rect);
    return TRUE;
}

void TZ_UI_InPlaceEdit::PostEnd()
{
    PostMessage(m_hNotifyWnd, m_nEndMessage, 0, 0);
}

void TZ_UI_InPlaceEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        PostEnd();
    QLineEdit::keyPressEvent(e);
}

void TZ_UI_InPlaceEdit::focusOutEvent(QFocusEvent* e)
{
    // The edit's own context menu takes the focus for a moment: the edit
    // goes on.
    if (e->reason() != Qt::PopupFocusReason)
        PostEnd();
    QLineEdit::focusOutEvent(e);
}
