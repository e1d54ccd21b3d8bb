// The picture tab strip: the current tab shows its selected image, the others
// their normal ones, swapping on a change; the strip is painted round them.
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/tab_ctrl_advanced.h"
#include "skin_env.h"

namespace {

QImage Solid(const QColor& c)
{
    QImage img(CTabCtrlAdvanced::kImageSize, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Drops the alpha byte, so a pixel compares equal to a plain 0xRRGGBB value such as 0x191919.
QRgb At(const QImage& img, QPoint p)
{
    return img.pixel(p) & 0xFFFFFF;
}

class Tabs : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            m_info[i].m_crColor = 0x191919;
            // All six pictures differ: red runs 40, 100, 160 in the normal ones, green does so
            // beside blue 200 in the selected ones, so one sampled pixel tells both the tab and
            // its state.
            m_info[i].m_hImage = Solid(QColor(40 + 60 * i, 10, 10));
            m_info[i].m_hSelectedImage = Solid(QColor(10, 40 + 60 * i, 200));
        }
        // A width of 170 leaves bare strip to the right of three 51 wide tabs (153), which the
        // test samples at x = 165.
        m_tabs.setGeometry(0, 0, 170, 40);
        m_tabs.SetItemSize(QSize(51, 35));
        for (int i = 0; i < 3; ++i)
            m_tabs.InsertItem(i, QString(), &m_info[i]);
        m_tabs.show();
    }
    // A point inside tab i's picture.
    QPoint Inside(int i)
    {
        QRect r;
        EXPECT_TRUE(m_tabs.GetItemRect(i, &r));
        return r.topLeft() + QPoint(1 + 20, 1 + 14);
    }
    // The member order matters: the application must exist before the widget, and m_info, whose
    // addresses the tabs are given, is destroyed after m_tabs.
    QApplication& m_app = TestApp();
    CTabItemInfo m_info[3];
    CTabCtrlAdvanced m_tabs{nullptr, 1263};
};

TEST_F(Tabs, CurrentTabShowsItsSelectedImageAndTheImagesSwapOnChange)
{
    m_tabs.setCurrentIndex(1);
    QImage img = m_tabs.grab().toImage();
    EXPECT_EQ(At(img, Inside(0)), m_info[0].m_hImage.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(img, Inside(1)), m_info[1].m_hSelectedImage.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(img, Inside(2)), m_info[2].m_hImage.pixel(0, 0) & 0xFFFFFF);
    // The strip beyond the last tab.
    EXPECT_EQ(At(img, QPoint(165, 20)), 0x191919u);

    m_tabs.setCurrentIndex(0);
    img = m_tabs.grab().toImage();
    EXPECT_EQ(At(img, Inside(0)), m_info[0].m_hSelectedImage.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(img, Inside(1)), m_info[1].m_hImage.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(m_tabs.GetItemInfo(2), &m_info[2]);
}

TEST_F(Tabs, MissingTabsAndAZeroHeightAreHarmless)
{
    QRect r;
    EXPECT_FALSE(m_tabs.GetItemRect(3, &r));
    EXPECT_FALSE(m_tabs.GetItemRegions(-1, nullptr, nullptr));
    EXPECT_EQ(m_tabs.GetItemInfo(5), nullptr);
    QRegion outer, inner;
    ASSERT_TRUE(m_tabs.GetItemRegions(0, &outer, &inner));
    ASSERT_TRUE(m_tabs.GetItemRect(0, &r));
    // For a 51 by 35 tab the outer region bounds 51 by 34, one pixel up and left; the inner bounds
    // 47 by 32 and shares its bottom edge.
    EXPECT_EQ(outer.boundingRect(), QRect(r.left() - 1, r.top() - 1, r.width(), r.height() - 1));
    EXPECT_EQ(inner.boundingRect(), outer.boundingRect().adjusted(2, 2, -2, 0));
    EXPECT_EQ(m_tabs.GetBrush(0, 1, CTabCtrlAdvanced::kMsgTabBrush).color(), QColor(0x19, 0x19, 0x19));
    EXPECT_EQ(m_tabs.GetBrush(0, 0, CTabCtrlAdvanced::kMsgStripBrush).color(), QColor(25, 25, 25));
    m_tabs.SetItemSize(QSize(51, 0));
    // grab() renders at once, so the painting code runs with the zero height here.
    EXPECT_FALSE(m_tabs.grab().isNull());
}

}  // namespace
