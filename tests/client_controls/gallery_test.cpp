// The controls gallery: every skinned control in every state, laid out on one
// picture, under the program's own style. The test checks that each piece
// was drawn (no empty grabs) and writes the picture to controls.png in the
// build folder; scripts/shots makes docs/controls.png with it under Xvfb.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QPainter>

#include <functional>
#include <string>
#include <vector>

#include "controls/office_xp_menu.h"
#include "core/app_style.h"
#include "gallery.h"
#include "look_shot.h"
#include "skin_env.h"

namespace {

TEST(Gallery, LaysOutEveryControlInEveryState)
{
    ApplyAppStyle(TestApp());
    DefaultSkinIni();
    Gallery g;
    AddGalleryMenus(g);
    AddGalleryLists(g);
    AddGalleryPictures(g);
    AddGallerySheets(g);
    AddGalleryTabs(g);
    AddGalleryButtons(g);

    for (const GalleryShot& s : g.shots) {
        EXPECT_FALSE(s.image.isNull()) << s.caption;
        EXPECT_GT(s.image.width(), 4) << s.caption;
        // A grab that is one flat colour drew nothing.
        const QImage img = s.image.convertToFormat(QImage::Format_RGB32);
        bool varied = false;
        for (int y = 0; y < img.height() && !varied; ++y)
            for (int x = 0; x < img.width() && !varied; ++x)
                varied = img.pixel(x, y) != img.pixel(0, 0);
        EXPECT_TRUE(varied) << s.caption;
    }
    const QImage sheet = g.Compose();
    const QString out =
        look::Pictures() ? look::PictureFile(QStringLiteral("controls")) : QStringLiteral(CORVANE_BIN_DIR "/../controls.png");
    EXPECT_TRUE(sheet.save(out, "PNG")) << out.toStdString();
}

}  // namespace
