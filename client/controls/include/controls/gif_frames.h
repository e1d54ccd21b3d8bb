// The GIF block walker of the picture control: it counts the images of a GIF
// and cuts each into a stand-alone single-image GIF (the file's header and
// global colour table, the image's own blocks, a trailer) that a decoder can
// read by itself.
//
// Blocks (GIF89a), with the lengths the walker skips:
//
//   bytes    block
//   0..5     "GIF87a" or "GIF89a"
//   6..12    logical screen: width, height (16-bit LE), packed, background
//            index, aspect; packed bit 7 = global colour table of
//            3 * 2^((packed & 7) + 1) bytes following at 13
//   21 FF    application extension: 14 bytes, then a sub-block chain
//   21 FE    comment: 2 bytes, then a chain
//   21 F9    graphic control extension: 8 bytes; packed at +3 (disposal in
//            bits 2-4), delay in hundredths at +4 (16-bit LE)
//   21 01    plain text: 15 bytes, then a chain
//   2C       image: 10 bytes (left, top, width, height at +1, +3, +5, +7;
//            packed at +9), a local colour table when packed bit 7 is set,
//            1 byte of code size, then a chain
//   3B       trailer
//   a chain is sub-blocks of (size, size bytes), ended by a zero size.
//
// Every read is checked against the data's length. A GIF whose walk does not
// end cleanly at its trailer is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Largest logical screen accepted, in each direction, and most images.
constexpr int kGifMaxSide = 4096;
constexpr int kGifMaxImages = 2048;

struct GifFrameBlock {
    std::size_t from = 0, to = 0;  // its blocks in the data: control extension (or image) to image end
    int left = 0, top = 0, width = 0, height = 0;
    int delay = -1;    // hundredths of a second; -1 when the frame has none
    int disposal = 0;  // 0 when the frame has no graphic control extension
};

struct GifLayout {
    int width = 0, height = 0;
    int globalTableSize = 0;  // bytes
    bool hasBackground = false;
    std::uint8_t background[3] = {0, 0, 0};  // the global table's background entry
    int imageCount = 0;
    std::vector<GifFrameBlock> frames;  // filled only when imageCount > 1
};

// True when the data starts with "GIF87a" or "GIF89a".
bool IsGifSignature(std::span<const std::uint8_t> data);

// Walks a GIF; nullopt when it is not one, its screen is empty or larger
// than kGifMaxSide, it holds no image or more than kGifMaxImages, or any
// block is cut or unknown.
std::optional<GifLayout> ParseGif(std::span<const std::uint8_t> data);

// The stand-alone GIF of one frame of a parsed GIF: the first 13 + table
// bytes of the data, the frame's blocks and a trailer.
std::vector<std::uint8_t> StandAloneGif(std::span<const std::uint8_t> data, const GifLayout& layout,
                                        const GifFrameBlock& frame);
