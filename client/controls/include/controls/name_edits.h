// In-place edits that tell the window their owner names when editing ends:
// on Enter and again whenever they lose the focus. The owner reads the text.
#pragma once

#include <QLineEdit>

#include "controls/control_messages.h"
#include "platform/ui/window.h"

class TZ_UI_InPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    TZ_UI_InPlaceEdit(UINT endMessage, QWidget* parent, int id);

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
