// Paint Shop Pro pictures, file format 3 (Paint Shop Pro 5) and later: the
// raster layers of the layer bank, 1-, 4-, 8-, 24- or 48-bit, uncompressed,
// RLE or LZ77, laid over a white canvas with their opacity and transparency
// masks. Every blend mode is drawn as normal; vector and adjustment layers are
// left out, since only their raster equivalents carry pixels.
#include "Codecs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

namespace picture::detail {

namespace {

enum BlockId { ImageBlock = 0, ColorBlock = 2, LayerStartBlock = 3, LayerBlock = 4, ChannelBlock = 5 };
enum Compression { None = 0, Rle = 1, Lz77 = 2 };

struct Block {
    int id;
    std::uint64_t start; // first byte after the header
    std::uint64_t end;
    std::uint32_t initialLength; // format 3 only: length of the block's info chunk
};

Block readBlock(ByteReader& r, bool v3, std::uint64_t limit) {
    const std::uint8_t* sig = r.take(4);
    if (std::memcmp(sig, "~BK\0", 4) != 0) fail("bad Paint Shop Pro block header");
    Block b{};
    b.id = r.u16le();
    if (v3) b.initialLength = r.u32le();
    const std::uint32_t total = r.u32le();
    b.start = r.pos();
    b.end = b.start + total;
    if (b.end > limit) fail("a Paint Shop Pro block runs past its container");
    return b;
}

struct Attributes {
    std::int32_t width = 0, height = 0;
    int compression = 0, depth = 0;
    bool grey = false;
};

struct Channel {
    std::vector<std::uint8_t> data;
    std::size_t stride = 0;
};

// The bytes of one channel's row of `width` pixels at `depth` bits.
std::uint64_t rowBytes(std::int64_t width, int depth) {
    const auto w = static_cast<std::uint64_t>(width);
    return depth == 24 ? w : depth == 48 ? 2 * w : (w * static_cast<std::uint64_t>(depth) + 7) / 8;
}

// The most bytes that n stored bytes of a channel can give: a run of RLE
// gives at most 127 bytes from 2, deflate at most about 1032 from 1.
std::uint64_t mostBytesFrom(std::uint64_t n, int compression) {
    return compression == None ? n : compression == Rle ? n / 2 * 127 + 127 : n * 1032 + 64;
}

// Decodes one channel of rows x minRow bytes (rows may be padded wider).
Channel decodeChannel(const std::uint8_t* s, std::size_t n, std::uint32_t uncompressed, int compression,
                      std::size_t minRow, std::size_t rows) {
    // Rows are at most padded to 4 bytes, so no honest channel is larger.
    const std::size_t maxBytes = (minRow + 4) * rows;
    std::size_t size = compression == None ? n : (uncompressed ? uncompressed : minRow * rows);
    if (size < minRow * rows) fail("a Paint Shop Pro channel is too short for its layer");
    if (size > maxBytes) fail("a Paint Shop Pro channel is longer than its layer");
    // No more room than the compressed bytes can fill.
    if (size > mostBytesFrom(n, compression))
        fail("a Paint Shop Pro channel holds less data than its layer needs");
    Channel ch;
    ch.data.resize(size);
    if (compression == None) {
        std::memcpy(ch.data.data(), s, size);
    } else if (compression == Rle) {
        std::size_t i = 0, o = 0;
        while (o < size) {
            if (i >= n) fail("Paint Shop Pro RLE data ends early");
            std::size_t count = s[i++];
            if (count > 128) {
                count -= 128;
                if (i >= n) fail("a Paint Shop Pro run lacks its value");
                if (count > size - o) fail("a Paint Shop Pro run runs past the end of its channel");
                std::memset(ch.data.data() + o, s[i++], count);
            } else {
                if (count > n - i) fail("Paint Shop Pro RLE data ends early");
                if (count > size - o) fail("a Paint Shop Pro run runs past the end of its channel");
                std::memcpy(ch.data.data() + o, s + i, count);
                i += count;
            }
            o += count;
        }
    } else {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) fail("cannot start decompression");
        z.next_in = const_cast<Bytef*>(s);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = ch.data.data();
        z.avail_out = static_cast<uInt>(size);
        const int rc = inflate(&z, Z_FINISH);
        const bool full = z.avail_out == 0;
        inflateEnd(&z);
        if (!full || (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR))
            fail("bad Paint Shop Pro LZ77 data");
    }
    ch.stride = size / rows;
    if (ch.stride < minRow) fail("a Paint Shop Pro channel is too short for its layer");
    return ch;
}

void drawLayer(QImage& canvas, const Attributes& attr, const std::array<QRgb, 256>& palette, ByteReader& r,
               const Block& layer, bool v3) {
    r.seek(layer.start);
    const std::uint64_t infoStart = r.pos();
    std::uint32_t infoSize = 0;
    if (v3) {
        r.skip(256);
    } else {
        infoSize = r.u32le();
        r.skip(r.u16le()); // name
    }
    const int type = r.u8();
    r.skip(16); // image rectangle
    const std::int32_t left = r.s32le(), top = r.s32le(), right = r.s32le(), bottom = r.s32le();
    const int opacity = r.u8();
    r.u8(); // blend mode
    const int flags = r.u8();
    r.skip(2 + 32 + 2); // protection, link group, mask rectangles, mask flags
    int channelCount = 0;
    std::uint64_t channelsAt = 0;
    if (v3) {
        r.skip(43);
        r.u16le();
        channelCount = r.u16le();
        channelsAt = layer.start + layer.initialLength;
    } else {
        // Only raster and floating-selection layers hold their pixels here.
        if (type != 1 && type != 2) return;
        r.seek(infoStart + infoSize);
        const std::uint64_t bitmapStart = r.pos();
        const std::uint32_t bitmapSize = r.u32le();
        r.u16le();
        channelCount = r.u16le();
        channelsAt = bitmapStart + bitmapSize;
    }
    const bool visible = v3 ? flags != 0 : (flags & 1) != 0;
    if (!visible || right <= left || bottom <= top) return;
    const std::int64_t lw = std::int64_t(right) - left, lh = std::int64_t(bottom) - top;
    checkSize(lw, lh);
    // The part of the layer on the canvas, found once: a layer far off the
    // canvas costs nothing.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0), x1 = std::min<std::int64_t>(right, canvas.width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min<std::int64_t>(bottom, canvas.height());
    if (x0 >= x1 || y0 >= y1) return;

    const int depth = attr.depth;
    const auto minRow = static_cast<std::size_t>(rowBytes(lw, depth));
    Channel image[4]; // composite or red, green, blue
    Channel mask;
    bool haveMask = false;
    r.seek(channelsAt);
    for (int k = 0; k < channelCount; ++k) {
        const Block cb = readBlock(r, v3, layer.end);
        if (cb.id != ChannelBlock) fail("a Paint Shop Pro layer holds a block that is not a channel");
        std::uint32_t chunk = 0;
        if (!v3) chunk = r.u32le();
        const std::uint32_t compressed = r.u32le(), uncompressed = r.u32le();
        const int bitmapType = r.u16le(), channelType = r.u16le();
        const std::uint64_t dataAt = v3 ? cb.start + cb.initialLength : cb.start + chunk;
        if (dataAt > cb.end || compressed > cb.end - dataAt)
            fail("a Paint Shop Pro channel runs past its block");
        if ((bitmapType == 0 && channelType <= 3) || bitmapType == 1) {
            const std::size_t row = bitmapType == 1 ? std::size_t(lw) : minRow;
            Channel ch = decodeChannel(r.at(dataAt, compressed), compressed, uncompressed, attr.compression,
                                       row, std::size_t(lh));
            if (bitmapType == 1) {
                mask = std::move(ch);
                haveMask = true;
            } else {
                image[channelType] = std::move(ch);
            }
        }
        r.seek(cb.end);
    }

    // A layer without pixel data in the file has nothing to draw.
    const bool anyImage = depth >= 24 ? !(image[1].data.empty() && image[2].data.empty() && image[3].data.empty())
                                      : !image[0].data.empty();
    if (!anyImage) return;

    auto sample = [](const Channel& c, std::size_t x, std::size_t y, int bytes) -> int {
        if (c.data.empty()) return 0;
        const std::uint8_t* p = c.data.data() + y * c.stride;
        return bytes == 2 ? ((p[2 * x] | (p[2 * x + 1] << 8)) * 255 + 32767) / 65535 : p[x];
    };
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::int64_t ly = y - top;
        uchar* d = bits + y * stride;
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::int64_t lx = x - left;
            const auto sx = static_cast<std::size_t>(lx), sy = static_cast<std::size_t>(ly);
            int rr, gg, bb;
            if (depth >= 24) {
                const int bytes = depth == 48 ? 2 : 1;
                rr = sample(image[1], sx, sy, bytes);
                gg = sample(image[2], sx, sy, bytes);
                bb = sample(image[3], sx, sy, bytes);
            } else {
                const Channel& c = image[0];
                int index = 0;
                if (!c.data.empty()) {
                    const std::uint8_t* p = c.data.data() + sy * c.stride;
                    index =
                        depth == 8
                            ? p[sx]
                            : (p[sx * depth / 8] >> (8 - depth * (static_cast<int>(sx) % (8 / depth) + 1))) &
                                  ((1 << depth) - 1);
                }
                const QRgb col = palette[static_cast<std::size_t>(index)];
                rr = qRed(col);
                gg = qGreen(col);
                bb = qBlue(col);
            }
            int a = haveMask ? mask.data[sy * mask.stride + sx] : 255;
            a = (a * opacity + 127) / 255;
            uchar* q = d + 3 * x;
            q[0] = static_cast<uchar>((bb * a + q[0] * (255 - a) + 127) / 255);
            q[1] = static_cast<uchar>((gg * a + q[1] * (255 - a) + 127) / 255);
            q[2] = static_cast<uchar>((rr * a + q[2] * (255 - a) + 127) / 255);
        }
    }
}

} // namespace

QImage decodePsp(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (std::memcmp(r.take(32), "Paint Shop Pro Image File\n\x1a", 27) != 0)
        fail("not a Paint Shop Pro file");
    const int major = r.u16le();
    r.u16le();
    if (major < 3) fail("Paint Shop Pro file format " + std::to_string(major) + " is not supported");
    const bool v3 = major == 3;

    Attributes attr;
    bool haveAttributes = false, havePalette = false;
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    std::vector<Block> layers;
    while (!r.atEnd()) {
        const Block b = readBlock(r, v3, r.size());
        if (b.id == ImageBlock) {
            // A file has one picture; a second attributes block would
            // redefine the canvas under the layers already read.
            if (haveAttributes) fail("the Paint Shop Pro file has two image attribute blocks");
            if (!v3) r.u32le();
            attr.width = r.s32le();
            attr.height = r.s32le();
            r.skip(9); // resolution and its unit
            attr.compression = r.u16le();
            attr.depth = r.u16le();
            r.skip(6); // planes, colours
            attr.grey = r.u8() != 0;
            haveAttributes = true;
        } else if (b.id == ColorBlock) {
            std::uint64_t entriesAt = 0;
            if (!v3) {
                const std::uint32_t chunk = r.u32le();
                entriesAt = b.start + chunk;
            }
            const std::uint32_t count = r.u32le();
            if (v3) entriesAt = r.pos();
            if (count > 256) fail("the Paint Shop Pro palette has more than 256 colours");
            const std::uint8_t* p = r.at(entriesAt, 4 * std::uint64_t(count));
            for (std::uint32_t i = 0; i < count; ++i)
                palette[i] = qRgb(p[4 * i + 2], p[4 * i + 1], p[4 * i]);
            havePalette = true;
        } else if (b.id == LayerStartBlock) {
            r.seek(b.start);
            while (r.pos() < b.end) {
                const Block layer = readBlock(r, v3, b.end);
                if (layer.id == LayerBlock) layers.push_back(layer);
                r.seek(layer.end);
            }
        }
        r.seek(b.end);
    }
    if (!haveAttributes) fail("the Paint Shop Pro file has no image attributes");
    checkSize(attr.width, attr.height);
    const int depth = attr.depth;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 48)
        fail("unsupported Paint Shop Pro depth of " + std::to_string(depth) + " bits");
    if (attr.compression > Lz77)
        fail("unsupported Paint Shop Pro compression " + std::to_string(attr.compression));
    // The whole file, were it all one channel, must be able to fill one
    // channel of the canvas. A smaller file is damaged: it would only cost a
    // canvas of hundreds of megabytes, nearly all of it the white background.
    const std::uint64_t canvasChannel = rowBytes(attr.width, depth) * static_cast<std::uint64_t>(attr.height);
    if (canvasChannel > mostBytesFrom(r.size(), attr.compression))
        fail("the Paint Shop Pro file is damaged: " + std::to_string(r.size()) +
             " bytes are too few for a canvas of " + std::to_string(attr.width) + " x " +
             std::to_string(attr.height));
    if (layers.empty()) fail("the Paint Shop Pro file has no layers");
    if (depth <= 8 && !havePalette) {
        if (!attr.grey) fail("the Paint Shop Pro file has no palette");
        const int n = 1 << depth;
        for (int i = 0; i < n; ++i) {
            const int v = i * 255 / (n - 1);
            palette[static_cast<std::size_t>(i)] = qRgb(v, v, v);
        }
    }

    QImage canvas = newPicture(attr.width, attr.height);
    canvas.fill(Qt::white);
    for (const Block& layer : layers)
        drawLayer(canvas, attr, palette, r, layer, v3);
    return canvas;
}

} // namespace picture::detail
