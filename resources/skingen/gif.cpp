/*
 * Turns a list of images into the bytes of one looping GIF89a stream and saves them to a file.
 * WriteAnimatedGif gives each image a frame spec, EncodeGif lays out header, shared colour table
 * and frame blocks, and the result is written in one go. Within a frame, Nearest maps pixels to
 * palette indices, Lzw compresses them through BitWriter, and the output is cut into
 * length-prefixed blocks. The palette size sets both the table size and the LZW code width, so
 * these must stay in step.
 */
#include "gif.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// Packs codes of varying width into bytes, lowest bits first as GIF requires. Fewer than 8 bits
// remain between calls, so a 12-bit code needs at most 19 of the accumulator's 32 bits. Flush must
// come last, because it pads the final partial byte with zeros.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(uint32_t code, int bits)
    {
        m_acc |= code << m_n;
        m_n += bits;
        while (m_n >= 8) {
            m_out.push_back(uint8_t(m_acc & 0xFF));
            m_acc >>= 8;
            m_n -= 8;
        }
    }
    void Flush()
    {
        if (m_n > 0)
            m_out.push_back(uint8_t(m_acc & 0xFF));
        m_acc = 0;
        m_n = 0;
    }

private:
    std::vector<uint8_t>& m_out;
    uint32_t m_acc = 0;
    int m_n = 0;
};

// Each pixel must be below 1 << minCodeSize, or it would collide with the clear and end codes.
// With minCodeSize 2, pixels 1,1,1,1 give the codes 4 (clear), 1, 6, 1, 5 (end), where 6 stands
// for the pair 1,1.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels, int minCodeSize)
{
    std::vector<uint8_t> out;
    BitWriter bits(out);
    const uint32_t clear = 1u << minCodeSize;
    const uint32_t eoi = clear + 1;
    int codeSize = minCodeSize + 1;
    uint32_t maxCode = eoi;
    std::unordered_map<uint32_t, uint32_t> dict;
    bits.Put(clear, codeSize);
    uint32_t prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        // The pixel fills the low 8 bits and the prefix code those above, so each pair has its own
        // key.
        const uint32_t key = (prefix << 8) | pixels[i];
        auto it = dict.find(key);
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        bits.Put(prefix, codeSize);
        ++maxCode;
        dict[key] = maxCode;
        // The decoder adds its entries one code later, so the width grows only once the new code
        // no longer fits: from 3 to 4 bits when code 8 is assigned, not 7.
        if (maxCode >= (1u << codeSize))
            ++codeSize;
        // GIF codes stop at 12 bits. The clear code goes out at the old width, before the reset,
        // because the decoder reads it at that width.
        if (maxCode == 4095) {
            bits.Put(clear, codeSize);
            dict.clear();
            codeSize = minCodeSize + 1;
            maxCode = eoi;
        }
        prefix = pixels[i];
    }
    bits.Put(prefix, codeSize);
    bits.Put(eoi, codeSize);
    bits.Flush();
    return out;
}

void Put16(std::vector<uint8_t>& v, int x)
{
    v.push_back(uint8_t(x & 0xFF));
    v.push_back(uint8_t((x >> 8) & 0xFF));
}

// Uses squared RGB distance and ignores alpha; on a tie the lowest index wins.
int Nearest(QRgb c, const QVector<QRgb>& palette)
{
    int best = 0;
    int bestD = INT32_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

QByteArray EncodeGif(QSize screen, const QVector<GifFrameSpec>& frames, const QVector<QRgb>& palette)
{
    if (palette.isEmpty() || palette.size() > 256)
        return {};
    // The table must hold a power of two entries: 5 colours need 3 bits and 8 entries, the spare
    // ones filled with black.
    int bitsPerIndex = 1;
    while ((1 << bitsPerIndex) < palette.size())
        ++bitsPerIndex;
    const int tableSize = 1 << bitsPerIndex;

    std::vector<uint8_t> v;
    const char head[] = "GIF89a";
    v.insert(v.end(), head, head + 6);
    Put16(v, screen.width());
    Put16(v, screen.height());
    v.push_back(uint8_t(0x80 | ((bitsPerIndex - 1) << 4) | (bitsPerIndex - 1)));
    v.push_back(0);  // background index
    v.push_back(0);  // aspect
    for (int i = 0; i < tableSize; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        v.push_back(uint8_t(qRed(c)));
        v.push_back(uint8_t(qGreen(c)));
        v.push_back(uint8_t(qBlue(c)));
    }
    // Loop forever.
    const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                            '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    v.insert(v.end(), loop, loop + sizeof loop);

    // GIF demands a minimum code size of 2 even for a two-colour palette.
    const int minCodeSize = std::max(2, bitsPerIndex);
    for (const GifFrameSpec& frame : frames) {
        const QImage img = frame.image.convertToFormat(QImage::Format_RGB32);
        const int w = img.width(), h = img.height();
        const bool see = frame.transparentIndex >= 0 && frame.transparentIndex < tableSize;
        v.insert(v.end(), {0x21, 0xF9, 0x04, uint8_t(((frame.disposal & 7) << 2) | (see ? 1 : 0))});
        Put16(v, frame.delayCs);
        v.push_back(uint8_t(see ? frame.transparentIndex : 0));
        v.push_back(0);
        v.push_back(0x2C);
        Put16(v, frame.left);
        Put16(v, frame.top);
        Put16(v, w);
        Put16(v, h);
        v.push_back(0);
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                pixels.push_back(uint8_t(Nearest(line[x], palette)));
        }
        v.push_back(uint8_t(minCodeSize));
        const std::vector<uint8_t> data = Lzw(pixels, minCodeSize);
        // Sub-blocks carry at most 255 bytes, so 600 bytes become 255, 255 and 90; the zero byte
        // afterwards ends the image data.
        for (size_t off = 0; off < data.size(); off += 255) {
            const size_t n = std::min<size_t>(255, data.size() - off);
            v.push_back(uint8_t(n));
            v.insert(v.end(), data.begin() + long(off), data.begin() + long(off + n));
        }
        v.push_back(0);
    }
    v.push_back(0x3B);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

bool WriteAnimatedGif(const QString& path, const QVector<QImage>& frames,
                      const QVector<QRgb>& palette, int delayCs, int transparentIndex)
{
    if (frames.isEmpty())
        return false;
    QVector<GifFrameSpec> specs;
    // Each frame is kept under the next, or cleared when it has see-through
    // pixels (which would show the frame before).
    for (const QImage& f : frames)
        specs.push_back({f, 0, 0, delayCs, transparentIndex >= 0 ? 2 : 1, transparentIndex});
    const QByteArray bytes = EncodeGif(frames[0].size(), specs, palette);
    // Checked before opening, so a rejected palette leaves an existing file untouched.
    if (bytes.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}
