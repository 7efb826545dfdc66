// SGI (Iris) pictures: 1 to 4 channels of 8 or 16 bits, verbatim or RLE,
// rows stored bottom first, one plane per channel.
#include "Codecs.h"

#include <cstring>

namespace picture::detail {

namespace {

constexpr int kMagic = 474;

// One RLE row into exactly out.size() samples of bpc bytes.
void unpackRow(const std::uint8_t* s, std::size_t n, int bpc, std::vector<std::uint16_t>& out) {
    std::size_t i = 0, o = 0;
    auto next = [&]() -> unsigned {
        if (i + static_cast<std::size_t>(bpc) > n) fail("an SGI row ends inside a run");
        unsigned v = bpc == 1 ? s[i] : static_cast<unsigned>((s[i] << 8) | s[i + 1]);
        i += static_cast<std::size_t>(bpc);
        return v;
    };
    while (true) {
        const unsigned code = next();
        const std::size_t count = code & 0x7F;
        if (count == 0) break;
        if (count > out.size() - o) fail("an SGI run runs past the end of its row");
        if (code & 0x80) {
            for (std::size_t k = 0; k < count; ++k)
                out[o++] = static_cast<std::uint16_t>(next());
        } else {
            const auto v = static_cast<std::uint16_t>(next());
            for (std::size_t k = 0; k < count; ++k)
                out[o++] = v;
        }
    }
    if (o != out.size()) fail("an SGI row is shorter than the picture");
}

} // namespace

QImage decodeSgi(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (r.u16be() != kMagic) fail("not an SGI picture");
    const int storage = r.u8();
    const int bpc = r.u8();
    const int dimension = r.u16be();
    const int xsize = r.u16be();
    int ysize = r.u16be();
    int zsize = r.u16be();
    r.skip(12 + 80); // pixmin, pixmax, dummy, name
    const std::uint32_t colormap = r.u32be();
    if (storage > 1) fail("unknown SGI storage " + std::to_string(storage));
    if (bpc != 1 && bpc != 2) fail("unsupported SGI sample size of " + std::to_string(bpc) + " bytes");
    if (dimension < 1 || dimension > 3) fail("bad SGI dimension " + std::to_string(dimension));
    if (colormap != 0) fail("SGI colour-map pictures are not supported");
    if (dimension == 1) ysize = 1;
    if (dimension < 3) zsize = 1;
    if (zsize < 1) fail("the SGI picture has no channels");
    checkSize(xsize, ysize);
    const int used = zsize >= 3 ? 3 : 1; // alpha and extra channels are ignored
    const std::size_t w = static_cast<std::size_t>(xsize), h = static_cast<std::size_t>(ysize);

    std::vector<std::uint64_t> offset(static_cast<std::size_t>(used) * h), length(offset.size());
    if (storage == 0) {
        const std::uint64_t rowBytes = w * static_cast<std::size_t>(bpc);
        r.at(512, rowBytes * h * static_cast<std::uint64_t>(used));
        for (std::size_t i = 0; i < offset.size(); ++i) {
            offset[i] = 512 + i * rowBytes;
            length[i] = rowBytes;
        }
    } else {
        const std::size_t rows = h * static_cast<std::size_t>(zsize);
        ByteReader starts(r.at(512, 4 * std::uint64_t(rows)), 4 * rows);
        ByteReader lengths(r.at(512 + 4 * std::uint64_t(rows), 4 * std::uint64_t(rows)), 4 * rows);
        // A row takes at least a run code and its value for every 127
        // samples, and the closing code: a shorter row cannot be read, so it
        // is refused before the picture is allocated.
        const std::uint64_t leastRow =
            ((std::uint64_t(w) + 126) / 127 * 2 + 1) * static_cast<std::uint64_t>(bpc);
        for (std::size_t i = 0; i < offset.size(); ++i) {
            offset[i] = starts.u32be();
            length[i] = lengths.u32be();
            r.at(offset[i], length[i]);
            if (length[i] < leastRow) fail("an SGI row is too short for the picture width");
        }
    }

    QImage img = newPicture(xsize, ysize);
    std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(used),
                                                 std::vector<std::uint16_t>(w));
    for (std::size_t y = 0; y < h; ++y) {
        for (int c = 0; c < used; ++c) {
            const std::size_t i = static_cast<std::size_t>(c) * h + y;
            const std::uint8_t* s = r.at(offset[i], length[i]);
            std::vector<std::uint16_t>& row = rows[static_cast<std::size_t>(c)];
            if (storage == 0)
                for (std::size_t x = 0; x < w; ++x)
                    row[x] = bpc == 1 ? s[x] : static_cast<std::uint16_t>((s[2 * x] << 8) | s[2 * x + 1]);
            else
                unpackRow(s, static_cast<std::size_t>(length[i]), bpc, row);
        }
        auto to8 = [bpc](unsigned v) { return static_cast<uchar>(bpc == 1 ? v : (v * 255 + 32767) / 65535); };
        uchar* d = img.scanLine(static_cast<int>(h - 1 - y));
        for (std::size_t x = 0; x < w; ++x, d += 3) {
            if (used == 3) {
                d[0] = to8(rows[2][x]);
                d[1] = to8(rows[1][x]);
                d[2] = to8(rows[0][x]);
            } else {
                d[0] = d[1] = d[2] = to8(rows[0][x]);
            }
        }
    }
    return img;
}

} // namespace picture::detail
