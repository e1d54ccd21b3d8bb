// The picture control's loader over any bytes: GIF walking, frame cutting
// and decoding. A load either fails and leaves nothing, or gives a picture
// within the size limits.
#include <QApplication>

#include <cstdint>
#include <cstdlib>

#include "controls/gif_frames.h"
#include "controls/picture_ex.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CPictureEx pic;
    if (!pic.LoadFromMemory(data, size)) {
        if (!pic.PictureSize().isEmpty() || pic.FrameCount() != 0)
            std::abort();
        return 0;
    }
    const QSize s = pic.PictureSize();
    if (s.width() <= 0 || s.height() <= 0 || s.width() > kGifMaxSide || s.height() > kGifMaxSide)
        std::abort();
    pic.StartDraw();  // a still picture draws; an animation starts and stops with the control
    return 0;
}
