// Arbitrary bytes as skin.ini: the rectangles and sizes a loader reads are
// then placed the way the windows place them, in windows of a few sizes.
// UBSan reports any arithmetic that overflows on the way. The first byte
// picks the loader (each reads dozens of keys; all of them per input would
// slow the run down tenfold).
#include <QPoint>
#include <QRect>

#include <cstdint>

#include "controls/skin_layout.h"
#include "controls/skin_loader.h"
#include "fuzz_folder.h"

namespace {

// Unsigned: the sum of placed corners wraps over many runs, which is fine.
volatile unsigned g_sink = 0;

void Place(const SkinRect& r) {
  for (const QSize& s : {QSize(0, 0), QSize(446, 385), QSize(1920, 1080)}) {
    const QRect placed(SkinOrigin(r, s.width(), s.height()), QSize(r.cx, r.cy));
    g_sink = g_sink + static_cast<unsigned>(placed.left()) + static_cast<unsigned>(placed.top()) +
             (placed.isEmpty() ? 1u : 0u);
  }
}

template <std::size_t N>
void PlaceAll(const SkinRect (&rects)[N]) {
  for (const SkinRect& r : rects) Place(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz_folder::Put("skin.ini", data + 1, size - 1);
  const std::string ini = ".\\skin.ini";
  SkinLayout skin;
  switch (data[0] % 8) {
    case 0: LoadSkinWindowRects(skin, ini); PlaceAll(skin.m_windowRects); break;
    case 1: LoadSkinButtonRects(skin, ini); PlaceAll(skin.m_buttonRects); break;
    case 2: LoadSkinInfobarRect(skin, ini); Place(skin.m_infobarRect); break;
    case 3: LoadSkinVolumeSlider(skin, ini); PlaceAll(skin.m_volumeRects); break;
    case 4:
      LoadSkinVideoBoxSizes(skin, ini);
      Place(SkinRect{0, 0, 0, skin.m_videoBox[0], skin.m_videoBox[1], 0});
      Place(SkinRect{0, 0, 0, skin.m_videoBox[2], skin.m_videoBox[3], 0});
      break;
    case 5: LoadSkinTvKeyRects(skin, ini); PlaceAll(skin.m_tvKeyRects); break;
    case 6: LoadSkinAvKeyRects(skin, ini); PlaceAll(skin.m_avKeyRects); break;
    default: LoadSkinDvbtKeyRects(skin, ini); PlaceAll(skin.m_dvbtKeyRects); break;
  }
  return 0;
}
