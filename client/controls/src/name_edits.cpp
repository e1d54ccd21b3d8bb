#include "controls/name_edits.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QValidator>

int SeenCharacters(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString ComposedName(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// Judges each change of the edit's text against the text before it (Qt
// asks before the change is shown, and takes back one found invalid).
class TZ_UI_SeenLengthValidator : public QValidator {
public:
    explicit TZ_UI_SeenLengthValidator(TZ_UI_InPlaceEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override
    {
        const int limit = edit_->m_nLimit;
        if (limit <= 0)
            return Acceptable;
        const int seen = SeenCharacters(input);
        return seen > limit && seen > SeenCharacters(edit_->m_strBefore) ? Invalid : Acceptable;
    }

private:
    TZ_UI_InPlaceEdit* edit_;
};

TZ_UI_InPlaceEdit::TZ_UI_InPlaceEdit(UINT endMessage, QWidget* parent, int id)
    : QLineEdit(parent), m_nEndMessage(endMessage)
{
    SetControlId(id);
    // What the text was before each change, for the limit's judgement.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { m_strBefore = now; });
}

void TZ_UI_InPlaceEdit::LimitText(int characters)
{
    m_nLimit = characters;
    if (!validator())
        setValidator(new TZ_UI_SeenLengthValidator(this));
}

void TZ_UI_InPlaceEdit::setText(const QString& text)
{
    m_strBefore = text;
    QLineEdit::setText(text);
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
