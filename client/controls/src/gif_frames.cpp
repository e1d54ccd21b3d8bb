/*
 * Checks the block structure of a GIF and finds its frames without decoding pixels. ParseGif reads
 * the header, then walks the blocks twice with GifWalker: first to count images and prove the
 * trailer is reached, then to record where each frame's bytes lie. StandAloneGif later uses that
 * layout, with the same data, to cut one frame out as a GIF of its own.
 */
#include "controls/gif_frames.h"

#include <cstring>

namespace {

enum class Block { AppExt, Comment, Control, PlainText, Image, Trailer, Error };

// A cursor over the block stream. The offset stays at or below the data size, because Skip
// advances by lengths that were checked first; the subtractions in Fixed and Chain rely on this,
// as they are unsigned. Whoever calls Rewind must keep to the same limit.
class GifWalker {
public:
    explicit GifWalker(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t Offset() const { return m_pos; }
    void Rewind(std::size_t at) { m_pos = at; }

    // Looks at the block under the cursor without moving. An extension needs its second byte to be
    // identified, so a lone 0x21 at the end is an error.
    Block Kind() const
    {
        if (m_pos >= m_data.size())
            return Block::Error;
        switch (m_data[m_pos]) {
        case 0x2C: return Block::Image;
        case 0x3B: return Block::Trailer;
        case 0x21:
            if (m_pos + 1 >= m_data.size())
                return Block::Error;
            switch (m_data[m_pos + 1]) {
            case 0xFF: return Block::AppExt;
            case 0xFE: return Block::Comment;
            case 0xF9: return Block::Control;
            case 0x01: return Block::PlainText;
            default: return Block::Error;
            }
        default: return Block::Error;
        }
    }

    // Moves past the block at the offset; false (offset unchanged) when it is
    // cut short or unknown.
    bool Skip()
    {
        std::size_t len = 0;
        switch (Kind()) {
        // The head counts the bytes before the sub-block chain: introducer, label, a size byte and
        // 11 data bytes make 14. A plain-text extension has 12 data bytes, hence 15, while a
        // comment goes straight from its two bytes into the chain.
        case Block::AppExt: len = Chain(14); break;
        case Block::Comment: len = Chain(2); break;
        case Block::Control: len = Fixed(8); break;
        case Block::PlainText: len = Chain(15); break;
        case Block::Image: {
            // The descriptor has to be complete before its packed byte at offset 9 is read.
            if (Fixed(10) == 0)
                return false;
            const std::uint8_t packed = m_data[m_pos + 9];
            // The low three bits give the local colour table size: 2 means 3 << 3 = 24 bytes, or 8
            // colours. The extra 1 in the head below is the LZW code size byte between the table
            // and the image data.
            const std::size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
            len = Chain(10 + table + 1);
            break;
        }
        case Block::Trailer: len = 1; break;
        case Block::Error: return false;
        }
        if (len == 0)
            return false;
        m_pos += len;
        return true;
    }

    // Little-endian and without a bounds check: the caller must already know that both bytes
    // exist.
    std::uint16_t Word(std::size_t at) const { return std::uint16_t(m_data[at] | (m_data[at + 1] << 8)); }

    // Walks to the end of the next image: extensions before it skipped, a
    // graphic control extension and the extensions after it too (a plain-text
    // extension or the trailer there ends the walk). *control and *image get
    // where those blocks start (control = npos when there is none).
    enum class Next { Image, End, Error };
    Next SkipToNextImage(std::size_t* control, std::size_t* image)
    {
        *control = std::size_t(-1);
        for (;;) {
            switch (Kind()) {
            case Block::AppExt:
            case Block::Comment:
            case Block::PlainText:
                if (!Skip())
                    return Next::Error;
                continue;
            case Block::Trailer: return Next::End;
            case Block::Error: return Next::Error;
            case Block::Control:
                *control = m_pos;
                // Once a control block is seen an image has to follow, so a trailer or a second
                // control block here is an error, whereas a trailer met before it ends the walk
                // normally.
                if (!Skip())
                    return Next::Error;
                while (Kind() == Block::AppExt || Kind() == Block::Comment)
                    if (!Skip())
                        return Next::Error;
                if (Kind() != Block::Image)
                    return Next::Error;
                [[fallthrough]];
            case Block::Image:
                *image = m_pos;
                // On success the cursor rests just past the image data, which ParseGif takes as
                // the end of the frame.
                return Skip() ? Next::Image : Next::Error;
            }
        }
    }

private:
    // Length of a fixed block at the offset, 0 when it runs past the end.
    std::size_t Fixed(std::size_t n) const { return m_data.size() - m_pos >= n ? n : 0; }

    // Length of a head of n bytes plus the sub-block chain after it; 0 when
    // the chain is cut.
    std::size_t Chain(std::size_t head) const
    {
        if (head > m_data.size() - m_pos)
            return 0;
        // With the cursor at 0, a head of 2 and the chain 03 a b c 00, the position goes from 2 to
        // 6, finds the zero there and gives a length of 7.
        std::size_t at = m_pos + head;
        for (;;) {
            if (at >= m_data.size())
                return 0;
            const std::size_t size = m_data[at];
            if (size == 0)
                return at + 1 - m_pos;
            // Compared with what is left rather than by adding to the position. A sub-block that
            // ends exactly at the end of the data passes here, but the next turn returns 0 because
            // the terminator is absent.
            if (size + 1 > m_data.size() - at)
                return 0;
            at += size + 1;
        }
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

}  // namespace

bool IsGifSignature(std::span<const std::uint8_t> data)
{
    return data.size() >= 6 &&
           (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

std::optional<GifLayout> ParseGif(std::span<const std::uint8_t> data)
{
    // 13 bytes are the 6-byte signature plus the 7-byte screen descriptor, which covers the fixed
    // offsets read below.
    if (!IsGifSignature(data) || data.size() < 13)
        return std::nullopt;
    GifLayout out;
    GifWalker w(data);
    out.width = w.Word(6);
    out.height = w.Word(8);
    if (out.width <= 0 || out.height <= 0 || out.width > kGifMaxSide || out.height > kGifMaxSide)
        return std::nullopt;
    const std::uint8_t packed = data[10];
    if (packed & 0x80) {
        out.globalTableSize = 3 << ((packed & 7) + 1);
        if (std::size_t(13 + out.globalTableSize) > data.size())
            return std::nullopt;
        const std::size_t entry = 13 + 3 * std::size_t(data[11]);
        // The background index may point outside the table. With 4 colours the table ends at 25:
        // index 3 starts at 22 and fits, index 4 starts at 25 and leaves hasBackground unset.
        if (entry + 3 <= std::size_t(13 + out.globalTableSize)) {
            out.hasBackground = true;
            std::memcpy(out.background, data.data() + entry, 3);
        }
    }
    const std::size_t first = 13 + std::size_t(out.globalTableSize);

    // Count the images; the walk must end at the trailer.
    w.Rewind(first);
    std::size_t control = 0, image = 0;
    for (;;) {
        const auto next = w.SkipToNextImage(&control, &image);
        if (next == GifWalker::Next::Error)
            return std::nullopt;
        if (next == GifWalker::Next::End)
            break;
        // The cap stops the walk early and also bounds the number of frames stored by the second
        // pass.
        if (++out.imageCount > kGifMaxImages)
            return std::nullopt;
    }
    if (out.imageCount == 0)
        return std::nullopt;
    // A single image returns with frames empty, so callers have to go by imageCount and not by the
    // size of frames.
    if (out.imageCount == 1)
        return out;

    w.Rewind(first);
    for (int i = 0; i < out.imageCount; ++i) {
        if (w.SkipToNextImage(&control, &image) != GifWalker::Next::Image)
            return std::nullopt;
        GifFrameBlock f;
        // The range starts at the control block if there is one, so that transparency and timing
        // travel with the frame, along with extensions between it and the image.
        f.from = control != std::size_t(-1) ? control : image;
        f.to = w.Offset();
        if (control != std::size_t(-1)) {
            // The packed byte is the fourth of the control block and holds the disposal in bits 2
            // to 4: 0x09 gives 2. The delay word follows it.
            f.disposal = (data[control + 3] >> 2) & 7;
            f.delay = w.Word(control + 4);
        }
        f.left = w.Word(image + 1);
        f.top = w.Word(image + 3);
        f.width = w.Word(image + 5);
        f.height = w.Word(image + 7);
        out.frames.push_back(std::move(f));
    }
    return out;
}

std::vector<std::uint8_t> StandAloneGif(std::span<const std::uint8_t> data, const GifLayout& layout,
                                        const GifFrameBlock& frame)
{
    const std::size_t head = 13 + std::size_t(layout.globalTableSize);
    // The layout and frame must belong to this data; a range that doesn't fit gives an empty
    // result. The frame may not start inside the header, which is copied separately.
    if (head > data.size() || frame.from > frame.to || frame.to > data.size() || frame.from < head)
        return {};
    std::vector<std::uint8_t> gif;
    gif.reserve(head + (frame.to - frame.from) + 1);
    // The header keeps the full screen size and the global table, so the frame's position and
    // colours still hold in the new file.
    gif.assign(data.begin(), data.begin() + long(head));
    gif.insert(gif.end(), data.begin() + long(frame.from), data.begin() + long(frame.to));
    gif.push_back(0x3B);
    return gif;
}
