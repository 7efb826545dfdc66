// Truevision Targa: colour-mapped, true-colour and gray pictures, raw or RLE,
// in any of the four origins on reading; bottom-left origin on writing.
#include "Codecs.h"

#include <array>

namespace picture::detail {

namespace {

inline std::uint8_t expand5(unsigned v) {
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

} // namespace

QImage decodeTga(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    const int idLength = r.u8();
    const int mapType = r.u8();
    const int type = r.u8();
    const int mapFirst = r.u16le();
    const int mapLength = r.u16le();
    const int mapEntryBits = r.u8();
    r.u16le();
    r.u16le();
    const int w = r.u16le();
    const int h = r.u16le();
    const int depth = r.u8();
    const int descriptor = r.u8();

    const int base = type & ~8;
    const bool rle = (type & 8) != 0;
    if (base != 1 && base != 2 && base != 3) fail("unsupported TGA image type " + std::to_string(type));
    if (mapType > 1) fail("unknown TGA colour map type " + std::to_string(mapType));
    if (base == 1 && mapType != 1) fail("a colour-mapped TGA picture without a colour map");
    if ((base == 1 && depth != 8 && depth != 16) ||
        (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) ||
        (base == 3 && depth != 8 && depth != 16))
        fail("unsupported TGA depth of " + std::to_string(depth) + " bits");
    checkSize(w, h);
    r.skip(static_cast<std::uint64_t>(idLength));

    std::vector<QRgb> map;
    if (mapType == 1) {
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            fail("unsupported TGA colour map entry size " + std::to_string(mapEntryBits));
        const int entryBytes = (mapEntryBits + 7) / 8;
        const std::uint8_t* p =
            r.take(static_cast<std::uint64_t>(mapLength) * static_cast<std::uint64_t>(entryBytes));
        map.resize(static_cast<std::size_t>(mapLength));
        for (int i = 0; i < mapLength; ++i, p += entryBytes) {
            if (entryBytes == 2) {
                unsigned v = p[0] | (p[1] << 8);
                map[static_cast<std::size_t>(i)] =
                    qRgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
            } else {
                map[static_cast<std::size_t>(i)] = qRgb(p[2], p[1], p[0]);
            }
        }
    }

    const int bytesPerPixel = (depth + 7) / 8;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Reject a file too short for its claimed size before allocating for it:
    // a packet of 1 + bytesPerPixel bytes gives at most 128 pixels.
    const std::size_t minBytes = rle ? (count + 127) / 128 * static_cast<std::size_t>(1 + bytesPerPixel)
                                     : count * static_cast<std::size_t>(bytesPerPixel);
    if (r.remaining() < minBytes) fail("the TGA pixel data ends early");
    std::vector<std::uint8_t> raw(count * static_cast<std::size_t>(bytesPerPixel));
    if (!rle) {
        const std::uint8_t* p = r.take(raw.size());
        std::copy(p, p + raw.size(), raw.begin());
    } else {
        std::size_t done = 0;
        while (done < count) {
            const int header = r.u8();
            const std::size_t n = static_cast<std::size_t>((header & 0x7F) + 1);
            if (n > count - done) fail("a TGA run runs past the end of the picture");
            std::uint8_t* dst = raw.data() + done * static_cast<std::size_t>(bytesPerPixel);
            if (header & 0x80) {
                const std::uint8_t* px = r.take(static_cast<std::uint64_t>(bytesPerPixel));
                for (std::size_t i = 0; i < n; ++i)
                    std::copy(px, px + bytesPerPixel, dst + i * static_cast<std::size_t>(bytesPerPixel));
            } else {
                const std::uint8_t* px = r.take(n * static_cast<std::size_t>(bytesPerPixel));
                std::copy(px, px + n * static_cast<std::size_t>(bytesPerPixel), dst);
            }
            done += n;
        }
    }

    QImage img = newPicture(w, h);
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const bool topToBottom = (descriptor & 0x20) != 0;
    for (int row = 0; row < h; ++row) {
        const int y = topToBottom ? row : h - 1 - row;
        uchar* d = img.scanLine(y);
        const std::uint8_t* s = raw.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) *
                                                 static_cast<std::size_t>(bytesPerPixel);
        for (int col = 0; col < w; ++col, s += bytesPerPixel) {
            const int x = rightToLeft ? w - 1 - col : col;
            uchar* q = d + 3 * x;
            if (base == 1) {
                int index = (bytesPerPixel == 1 ? s[0] : (s[0] | (s[1] << 8))) - mapFirst;
                QRgb c = (index >= 0 && index < static_cast<int>(map.size()))
                             ? map[static_cast<std::size_t>(index)]
                             : qRgb(0, 0, 0);
                q[0] = static_cast<uchar>(qBlue(c));
                q[1] = static_cast<uchar>(qGreen(c));
                q[2] = static_cast<uchar>(qRed(c));
            } else if (base == 3) {
                q[0] = q[1] = q[2] = s[0]; // a 16-bit gray pixel is gray then alpha
            } else if (bytesPerPixel == 2) {
                unsigned v = s[0] | (s[1] << 8);
                q[0] = expand5(v & 31);
                q[1] = expand5((v >> 5) & 31);
                q[2] = expand5((v >> 10) & 31);
            } else {
                q[0] = s[0];
                q[1] = s[1];
                q[2] = s[2];
            }
        }
    }
    return img;
}

QByteArray encodeTga(const QImage& reduced, const WriteOptions& options) {
    const int w = reduced.width(), h = reduced.height();
    const TImageFormat fmt = options.pixelFormat;
    const bool gray = isGray(fmt);
    const bool mapped = !gray && fmt != ifTrueColor;
    const int bytesPerPixel = fmt == ifTrueColor ? 3 : 1;
    const int colors = mapped ? std::max(1, static_cast<int>(reduced.colorCount())) : 0;
    const int base = mapped ? 1 : (gray ? 3 : 2);

    ByteWriter out;
    out.u8(0);
    out.u8(mapped ? 1 : 0);
    out.u8(static_cast<unsigned>(base | (options.rle ? 8 : 0)));
    out.u16le(0);
    out.u16le(static_cast<unsigned>(colors));
    out.u8(mapped ? 24 : 0);
    out.u16le(0);
    out.u16le(0);
    out.u16le(static_cast<unsigned>(w));
    out.u16le(static_cast<unsigned>(h));
    out.u8(static_cast<unsigned>(8 * bytesPerPixel));
    out.u8(0); // bottom-left origin, no alpha
    if (mapped)
        for (QRgb c : paletteOf(reduced, colors)) {
            out.u8(static_cast<unsigned>(qBlue(c)));
            out.u8(static_cast<unsigned>(qGreen(c)));
            out.u8(static_cast<unsigned>(qRed(c)));
        }

    // Gray levels are stored as values, the picture's indices as indices.
    const std::vector<QRgb> pal = paletteOf(reduced, gray ? paletteSize(fmt) : 256);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * static_cast<std::size_t>(bytesPerPixel));
    for (int y = h - 1; y >= 0; --y) {
        const uchar* s = reduced.constScanLine(y);
        if (fmt == ifTrueColor)
            std::copy(s, s + row.size(), row.begin());
        else if (gray)
            for (int x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(qRed(pal[s[x]]));
        else
            std::copy(s, s + w, row.begin());
        if (!options.rle) {
            out.append(row.data(), row.size());
            continue;
        }
        // Packets never cross a row, as old readers expect.
        const auto px = [&](int x) {
            return row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
        };
        const auto same = [&](int a, int b) { return std::equal(px(a), px(a) + bytesPerPixel, px(b)); };
        int x = 0;
        while (x < w) {
            int run = 1;
            while (x + run < w && run < 128 && same(x, x + run))
                ++run;
            if (run >= 2) {
                out.u8(0x80 | static_cast<unsigned>(run - 1));
                out.append(px(x), static_cast<std::size_t>(bytesPerPixel));
                x += run;
                continue;
            }
            int n = 1;
            while (x + n < w && n < 128 && !(x + n + 1 < w && same(x + n, x + n + 1)))
                ++n;
            out.u8(static_cast<unsigned>(n - 1));
            out.append(px(x), static_cast<std::size_t>(n) * static_cast<std::size_t>(bytesPerPixel));
            x += n;
        }
    }
    return out.bytes();
}

} // namespace picture::detail
