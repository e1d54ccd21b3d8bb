/*
 * Collects pictures of controls in titled rows and paints them onto one dark sheet. A picture goes
 * into the latest row, and a second time into the flat public list that checks can walk without
 * knowing the rows. Composing runs one layout routine twice, first to learn the height and then to
 * draw, so both runs must move through the rows in the same way. Fonts and widget grabs need a
 * running QApplication.
 */
#include "gallery.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

const QColor kBackground(0x14, 0x16, 0x1A);
const QColor kText(0xE8, 0xEA, 0xED);
const QColor kTextDim(0x9A, 0xA0, 0xA6);
constexpr int kWidth = 1560;
constexpr int kMargin = 24;
constexpr int kGap = 18;

QFont Font(double pt, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

}  // namespace

void Gallery::Row(const QString& title)
{
    m_rows.push_back({title, {}});
}

void Gallery::Add(const std::string& caption, const QImage& image)
{
    // Opens an untitled row when none exists yet, since back() on an empty vector is undefined.
    if (m_rows.empty())
        Row(QString());
    m_rows.back().shots.push_back({caption, image});
    shots.push_back({caption, image});
}

void Gallery::Grab(const std::string& caption, QWidget* w)
{
    // A widget that was not shown yet may still lack its final style and font; polishing applies
    // them before the grab.
    w->ensurePolished();
    Add(caption, w->grab().toImage());
}

QImage Gallery::Compose() const
{
    const QFont titleFont = Font(11, true), captionFont = Font(8.5, false);
    const QFontMetrics tm(titleFont), cm(captionFont);
    // First pass measures, second draws.
    auto layout = [&](QPainter* p) {
        int y = kMargin;
        for (const GalleryRow& row : m_rows) {
            if (p) {
                p->setFont(titleFont);
                p->setPen(kText);
                p->drawText(QPoint(kMargin, y + tm.ascent()), row.title);
            }
            y += tm.height() + 10;
            int x = kMargin, lineHeight = 0;
            for (const GalleryShot& s : row.shots) {
                const QString caption = QString::fromStdString(s.caption);
                // A caption wider than its picture widens the cell, so it cannot run into the next
                // one.
                const int w = std::max(s.image.width(), cm.horizontalAdvance(caption));
                const int h = s.image.height() + 6 + cm.height();
                // The right limit is 1560 - 24 = 1536. Of pictures 500 wide, the first two start
                // at 24 and 542, and the third would end at 1060 + 500 = 1560, so it wraps. The
                // first test keeps an overwide picture from leaving an empty line above itself.
                if (x > kMargin && x + w > kWidth - kMargin) {
                    x = kMargin;
                    y += lineHeight + kGap;
                    lineHeight = 0;
                }
                if (p) {
                    p->drawImage(QPoint(x, y), s.image);
                    p->setFont(captionFont);
                    p->setPen(kTextDim);
                    p->drawText(QPoint(x, y + s.image.height() + 6 + cm.ascent()), caption);
                }
                x += w + kGap;
                lineHeight = std::max(lineHeight, h);
            }
            y += lineHeight + 2 * kGap;
        }
        return y;
    };
    const int height = layout(nullptr);
    QImage img(kWidth, height, QImage::Format_RGB32);
    img.fill(kBackground);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    layout(&p);
    return img;
}
