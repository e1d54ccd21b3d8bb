// The skinned property sheet: a background picture fills it, the tab strip is
// hidden and a list of page titles at the left, drawn by the sheet, chooses
// the page. The sheet is 586 by 434 with pages of 398 by 352. A derived sheet
// adds its pages and their titles (AddPageTitle) before the sheet is shown.
#pragma once

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>

#include <string>
#include <vector>

#include "controls/control_messages.h"
#include "controls/property_sheet.h"

// Control id of the page list.
constexpr int kPageListId = 0xFFFF;

class CMyPropertySheet : public CPropertySheet {
    Q_OBJECT
public:
    static constexpr QSize kSheetSize{586, 434};
    static constexpr QSize kPageSize{398, 352};
    // Titles are kept to this many characters in the current-title buffer.
    static constexpr int kTitleChars = 127;

    CMyPropertySheet(const QString& caption, QWidget* parent, UINT iSelectPage);

    int AddPageTitle(std::wstring title);
    void ClearPageTitles();
    // Refills the page list from the titles and selects the active page.
    void RebuildPageList();

    BOOL OnInitDialog() override;
    void OnActivePageChanged() override;
    // A click on the page list at item (-1: below the items).
    void OnClickPageList(int item);

    QListWidget* m_pageList = nullptr;
    int m_nCurPage = 0;
    QFont m_itemFont;
    COLORREF m_clrItem[3] = {0xFF8400, 0xEED300, 0xEED3A4};  // kept for the derived sheet
    std::wstring m_szTitle;
    QRect m_rcPage;
    std::vector<std::wstring> m_titles;
    int m_bFirstPaint = 0;
    QFont m_listFont;
    QImage m_hBackground;
    int m_nFirstPage = 0;
    // The strip at the top shows the current page's title beside the icon.
    QLabel* m_titleStrip = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void LayOut() override;

private:
    friend class PageListDelegate;
    void FillPageList();
    void SetTitle(const std::wstring& title);
    void DrawPageListItem(QPainter& p, const QRect& rect, int row, bool selected);
};
