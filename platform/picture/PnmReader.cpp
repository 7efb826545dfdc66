// The portable pixmap family: PBM, PGM and PPM, plain (P1-P3) and raw
// (P4-P6), with any maximum value up to 65535.
#include "Codecs.h"

namespace picture::detail {

namespace {

class Tokens {
public:
    explicit Tokens(ByteReader& r) : r_(r) {}

    // Skips white space and comments; a comment runs to the end of its line.
    void skipSpace() {
        while (!r_.atEnd()) {
            const std::uint8_t c = *r_.at(r_.pos(), 1);
            if (c == '#') {
                while (!r_.atEnd() && r_.u8() != '\n') {
                }
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                r_.skip(1);
            } else {
                break;
            }
        }
    }
    std::uint32_t number(const char* what) {
        skipSpace();
        std::uint64_t v = 0;
        int digits = 0;
        while (!r_.atEnd()) {
            const std::uint8_t c = *r_.at(r_.pos(), 1);
            if (c < '0' || c > '9') break;
            r_.skip(1);
            v = v * 10 + (c - '0');
            if (v > 0xFFFFFFFFu) fail(std::string("the ") + what + " is too large");
            ++digits;
        }
        if (!digits) fail(std::string("the ") + what + " is missing");
        return static_cast<std::uint32_t>(v);
    }
    // A plain PBM pixel: one digit, white space optional.
    int bit() {
        skipSpace();
        const std::uint8_t c = r_.u8();
        if (c != '0' && c != '1') fail("a plain PBM pixel is not 0 or 1");
        return c - '0';
    }

private:
    ByteReader& r_;
};

} // namespace

QImage decodePnm(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (r.u8() != 'P') fail("not a PBM, PGM or PPM file");
    const int kind = r.u8() - '0';
    if (kind < 1 || kind > 6) fail("unknown portable pixmap kind");
    Tokens tokens(r);
    const std::uint32_t w = tokens.number("width"), h = tokens.number("height");
    const bool bitmap = kind == 1 || kind == 4;
    const std::uint32_t maxValue = bitmap ? 1 : tokens.number("maximum value");
    checkSize(w, h);
    if (maxValue < 1 || maxValue > 65535) fail("bad maximum value " + std::to_string(maxValue));
    const bool color = kind == 3 || kind == 6;
    const bool raw = kind >= 4;
    const int channels = color ? 3 : 1;
    // Raw data starts after exactly one white-space character.
    if (raw) {
        const std::uint8_t c = r.u8();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') fail("no white space before the pixel data");
    }
    const int sampleBytes = maxValue > 255 ? 2 : 1;
    const std::uint64_t rawRow =
        kind == 4 ? (std::uint64_t(w) + 7) / 8 : std::uint64_t(w) * channels * sampleBytes;
    const std::uint8_t* pixels = raw ? r.at(r.pos(), rawRow * h) : nullptr;
    // Plain files need at least one character a sample (two but for PBM).
    if (!raw && r.remaining() < std::uint64_t(w) * h * channels) fail("the pixel data ends early");

    QImage img = newPicture(w, h);
    auto scale = [maxValue](std::uint32_t v) {
        if (v >= maxValue) return uchar(255);
        return static_cast<uchar>((v * 255 + maxValue / 2) / maxValue);
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        uchar* d = img.scanLine(static_cast<int>(y));
        const std::uint8_t* s = raw ? pixels + rawRow * y : nullptr;
        for (std::uint32_t x = 0; x < w; ++x, d += 3) {
            if (bitmap) {
                const int b = raw ? (s[x / 8] >> (7 - x % 8)) & 1 : tokens.bit();
                d[0] = d[1] = d[2] = b ? 0 : 255; // 1 is black
                continue;
            }
            std::uint32_t v[3] = {0, 0, 0};
            for (int c = 0; c < channels; ++c) {
                if (raw) {
                    v[c] = sampleBytes == 1 ? s[0] : static_cast<std::uint32_t>((s[0] << 8) | s[1]);
                    s += sampleBytes;
                } else {
                    v[c] = tokens.number("sample");
                }
            }
            if (color) {
                d[0] = scale(v[2]);
                d[1] = scale(v[1]);
                d[2] = scale(v[0]);
            } else {
                d[0] = d[1] = d[2] = scale(v[0]);
            }
        }
    }
    return img;
}

} // namespace picture::detail
