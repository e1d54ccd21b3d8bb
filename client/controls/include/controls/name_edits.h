// In-place edits that tell the window their owner names when editing ends:
// on Enter and again whenever they lose the focus. The owner reads the text.
#pragma once

#include <QLineEdit>

#include "controls/control_messages.h"
#include "platform/ui/window.h"

// Characters as the user sees them (grapheme clusters): an emoji, a flag, a
// letter with its accents each count one.
int SeenCharacters(const QString& text);
// A name as it is kept and sent: composed (NFC), so that "e" + U+0301 is the
// "é" a code page has.
QString ComposedName(const QString& text);

class TZ_UI_InPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    TZ_UI_InPlaceEdit(UINT endMessage, QWidget* parent, int id);

    // Limits what the user types to `characters` seen characters: an edit
    // that would make the text longer than that, and longer than it was, is
    // refused whole (never half a character). A text the owner sets is never
    // cut, however long: a name opened and left unchanged goes back whole.
    void LimitText(int characters);
    // The owner's text, taken whole (it hides QLineEdit::setText so that
    // every owner's text is).
    void setText(const QString& text);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }
    // Creates the edit at rect in parent (hidden until the owner shows it).
    BOOL Create(const QRect& rect, QWidget* parent, int id);

    UINT EndMessage() const { return m_nEndMessage; }

    HWND m_hNotifyWnd = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void PostEnd();

    UINT m_nEndMessage;
    int m_nControlId = 0;
    int m_nLimit = 0;     // seen characters the user may type up to; 0: none
    QString m_strBefore;  // the text before the edit being judged
    friend class TZ_UI_SeenLengthValidator;
};

// Channel page of the settings.
class TZ_UI_EditName : public TZ_UI_InPlaceEdit {
    Q_OBJECT
public:
    explicit TZ_UI_EditName(QWidget* parent = nullptr, int id = 0)
        : TZ_UI_InPlaceEdit(TZ_UI_MSG_EDITNAME_END, parent, id) {}
};

// Play list.
class TZ_UI_RenameEdit : public TZ_UI_InPlaceEdit {
    Q_OBJECT
public:
    explicit TZ_UI_RenameEdit(QWidget* parent = nullptr, int id = 0)
        : TZ_UI_InPlaceEdit(TZ_UI_MSG_RENAMEEDIT_END, parent, id) {}
};

// Channel list.
class TZ_UI_Edit_CH_Name : public TZ_UI_InPlaceEdit {
    Q_OBJECT
public:
    explicit TZ_UI_Edit_CH_Name(QWidget* parent = nullptr, int id = 0)
        : TZ_UI_InPlaceEdit(TZ_UI_MSG_EDIT_CH_NAME_END, parent, id) {}
};
