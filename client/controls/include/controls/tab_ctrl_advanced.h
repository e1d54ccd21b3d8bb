// A tab strip whose tabs are pictures: each tab shows a 46 by 29 image, a
// different one on the current tab, over a dark strip. The owner keeps one
// CTabItemInfo per tab (text, colour, images) and hands its address over
// with the tab.
#pragma once

#include <QBrush>
#include <QImage>
#include <QRegion>
#include <QTabBar>

#include "controls/control_messages.h"

class CTabItemInfo {
public:
    QString m_strText;
    COLORREF m_crColor = 0xC0C0C0;  // the tab's background brush
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
    QImage m_hImage;          // a tab that is not current
    QImage m_hSelectedImage;  // the current tab
};

// What one tab is drawn with.
struct TZ_TABDRAWITEM {
    static constexpr UINT ODT_TAB = 101;
    static constexpr UINT ODA_SELECT = 2;
    UINT CtlType = ODT_TAB;
    UINT CtlID = 0xE900;
    UINT itemID = 0;
    UINT itemAction = ODA_SELECT;
    UINT itemState = 0;  // 1 (selected) for the current tab, every other bit for the rest
    QRect rcItem;
};

class CTabCtrlAdvanced : public QTabBar {
    Q_OBJECT
public:
    static constexpr UINT kMsgTabBrush = 1025;    // WM_USER + 1: lParam the tab
    static constexpr UINT kMsgPaneBrush = 1026;   // WM_USER + 2
    static constexpr UINT kMsgStripBrush = 1027;  // WM_USER + 3
    static constexpr QSize kImageSize{46, 29};

    explicit CTabCtrlAdvanced(QWidget* parent = nullptr, int id = 0);

    // Inserts a tab whose record the owner keeps; the index.
    int InsertItem(int index, const QString& text, CTabItemInfo* info);
    CTabItemInfo* GetItemInfo(int index) const;
    void SetItemSize(QSize size);
    QSize ItemSize() const { return m_itemSize; }
    // false when the index names no tab.
    bool GetItemRect(int index, QRect* r) const;
    int GetRowCount() const { return count() > 0 ? 1 : 0; }

    virtual QBrush GetBrush(WPARAM wParam, LPARAM lParam, UINT message);
    virtual void DrawTab(QPainter& p, QRegion& clip, const TZ_TABDRAWITEM& dis);
    virtual void DrawTabBackground(QPainter& p, const TZ_TABDRAWITEM& dis);
    virtual void DrawTabLabel(QPainter& p, const TZ_TABDRAWITEM& dis);
    // The tab's rectangle moved up and left by one (two at the bottom) and
    // the same shrunk by 2 but at the bottom; false when it has none.
    bool GetItemRegions(int index, QRegion* outer, QRegion* inner) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* e) override;

private:
    QSize m_itemSize{51, 35};
};
