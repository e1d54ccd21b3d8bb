// The QMenu behind a COfficeXPMenu: it tells the menu style which action an
// item is, so the style can hand the item to its menu's MeasureItem and
// DrawItem. A class of its own to style sheets too, so the program's rules
// for plain menus (".QMenu") leave it to its own drawing.
#pragma once

#include <QMenu>
#include <QStyleOptionMenuItem>

class COfficeXPMenu;

class XPMenuWidget : public QMenu {
    Q_OBJECT
public:
    XPMenuWidget(COfficeXPMenu* owner, QWidget* parent);
    COfficeXPMenu* Owner() const { return m_owner; }
    void Detach() { m_owner = nullptr; }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    COfficeXPMenu* m_owner;
};
