// TIFF through libtiff, on memory: every kind libtiff's RGBA interface knows on
// reading; 1-bit (none, PackBits, CCITT G3 1-D/2-D, G4, Deflate), 4- and 8-bit
// gray and palette, and RGB (also JPEG) on writing. libtiff's warnings and
// errors go to handlers of ours that keep the first error and print nothing.
#include "Codecs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace picture::detail {

namespace {

// One strip of a picture at the size cap, uncompressed, fits in this.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t(1536) << 20;
// QByteArray cannot hold more.
constexpr std::uint64_t kMaxFileSize = std::uint64_t(1) << 31;

struct MemFile {
    const std::uint8_t* data = nullptr; // reading
    QByteArray* out = nullptr;          // writing
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    char message[512] = {};
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (!f->data || n < 0 || f->pos >= f->size) return 0;
    std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, count);
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (!f->out || n < 0) return -1;
    const std::uint64_t end = f->pos + static_cast<std::uint64_t>(n);
    if (end >= kMaxFileSize) return -1;
    try {
        if (end > static_cast<std::uint64_t>(f->out->size()))
            f->out->resize(static_cast<qsizetype>(end), '\0');
    } catch (...) {
        return -1; // no C++ exception may cross libtiff
    }
    std::memcpy(f->out->data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos = end;
    f->size = std::max(f->size, end);
    return n;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    f->pos = base + off;
    return f->pos;
}

int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return static_cast<MemFile*>(h)->size;
}

int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemFile*>(h);
    if (!f->data) return 0;
    *base = const_cast<std::uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* f = static_cast<MemFile*>(user);
    if (!f->message[0]) {
        char text[400];
        std::vsnprintf(text, sizeof text, fmt, ap);
        std::snprintf(f->message, sizeof f->message, "%s%s%s", module ? module : "", module ? ": " : "",
                      text);
    }
    return 1; // handled: nothing reaches the process-wide handlers
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The photometric interpretation the first directory of a classic TIFF file
// states, before libtiff's repairs; -1 when the file does not say.
int firstPhotometric(const MemFile& f) {
    if (f.size < 8) return -1;
    const bool little = f.data[0] == 'I';
    const auto u16 = [&](std::uint64_t at) {
        return at + 2 > f.size ? -1 : little ? f.data[at] | (f.data[at + 1] << 8) : (f.data[at] << 8) | f.data[at + 1];
    };
    const auto u32 = [&](std::uint64_t at) -> std::uint64_t {
        const int lo = u16(at + (little ? 0 : 2)), hi = u16(at + (little ? 2 : 0));
        return lo < 0 || hi < 0 ? ~std::uint64_t(0) : (std::uint64_t(hi) << 16) | std::uint64_t(lo);
    };
    if (u16(2) != 42) return -1; // BigTIFF and other files: libtiff's reading stands
    const std::uint64_t ifd = u32(4);
    const int n = u16(ifd);
    for (int i = 0; i < n; ++i) {
        const std::uint64_t entry = ifd + 2 + 12 * static_cast<std::uint64_t>(i);
        if (u16(entry) == TIFFTAG_PHOTOMETRIC && u16(entry + 2) == TIFF_SHORT) return u16(entry + 8);
    }
    return -1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr open(MemFile& file, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) fail("not enough memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxSingleAlloc);
    TIFF* tif = TIFFClientOpenExt("picture", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(tif);
}

std::string why(const MemFile& f, const char* fallback) {
    return f.message[0] ? f.message : fallback;
}

} // namespace

QImage decodeTiff(const QByteArray& data) {
    MemFile file;
    file.data = reinterpret_cast<const std::uint8_t*>(data.constData());
    file.size = static_cast<std::uint64_t>(data.size());
    TiffPtr tif = open(file, "r");
    if (!tif) fail("bad TIFF data (" + why(file, "cannot open") + ")");
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        fail("the TIFF picture has no size");
    checkSize(w, h);
    // libtiff reads a palette picture without its colour map as gray, or as
    // RGB: the colours would be made up.
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (firstPhotometric(file) == PHOTOMETRIC_PALETTE && !TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
        fail("the TIFF picture is damaged: its palette is missing");
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), reason)) fail(std::string("unsupported TIFF layout (") + reason + ")");
    // The smallest number of bytes any file of this size and compression can
    // have: a fax codec spends at least a bit on every row, PackBits two bytes
    // on every 128 of a row, deflate one byte on about 1032, JPEG a bit on
    // every 8 x 8 block. A smaller file is damaged and would only give a huge
    // picture of filler; it is refused before the picture is allocated.
    std::uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    const std::uint64_t rowBytes = (std::uint64_t(w) * samples * bits + 7) / 8;
    std::uint64_t least = 0;
    switch (compression) {
    case COMPRESSION_NONE:
        least = rowBytes * h;
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        least = h / 8;
        break;
    case COMPRESSION_PACKBITS:
        least = std::uint64_t(h) * ((rowBytes + 127) / 128) * 2;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        least = rowBytes * h / 1032;
        break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        least = (std::uint64_t(w) / 8) * (h / 8) / 8;
        break;
    default:
        break;
    }
    if (file.size < least)
        fail("the file is too small for a TIFF picture of " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels");
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
        fail("bad TIFF data (" + why(file, "cannot read the pixels") + ")");
    QImage img = newPicture(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* s = raster.data() + static_cast<std::size_t>(y) * w;
        uchar* d = img.scanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x, d += 3) {
            d[0] = static_cast<uchar>(TIFFGetB(s[x]));
            d[1] = static_cast<uchar>(TIFFGetG(s[x]));
            d[2] = static_cast<uchar>(TIFFGetR(s[x]));
        }
    }
    return img;
}

QByteArray encodeTiff(const QImage& reduced, const WriteOptions& options) {
    const TImageFormat fmt = options.pixelFormat;
    const TTiffCompression tc = options.tiffCompression;
    checkTiffCompression(fmt, tc);
    QByteArray out;
    MemFile file;
    file.out = &out;
    TiffPtr tif = open(file, "w");
    if (!tif) fail("cannot create the TIFF picture (" + why(file, "out of memory") + ")");
    TIFF* t = tif.get();
    const int w = reduced.width(), h = reduced.height();
    const int bits = bitsPerPixel(fmt) == 24 ? 8 : bitsPerPixel(fmt);
    const int samples = fmt == ifTrueColor ? 3 : 1;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(RESUNIT_INCH));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0f);

    std::uint16_t compression = COMPRESSION_NONE;
    switch (tc) {
    case tcNone:
        break;
    case tcPackbits:
        compression = COMPRESSION_PACKBITS;
        break;
    case tcGroup3_1d:
    case tcGroup3_2d:
        compression = COMPRESSION_CCITTFAX3;
        break;
    case tcGroup4:
        compression = COMPRESSION_CCITTFAX4;
        break;
    case tcZLib:
        compression = COMPRESSION_ADOBE_DEFLATE;
        break;
    case tcJPEG:
        compression = COMPRESSION_JPEG;
        break;
    }
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                     static_cast<std::uint32_t>(tc == tcGroup3_2d ? GROUP3OPT_2DENCODING : 0));

    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (fmt == ifBlackWhite)
        photometric = PHOTOMETRIC_MINISWHITE; // the fax convention: a set bit is black
    else if (fmt == ifColor16 || fmt == ifColor256)
        photometric = PHOTOMETRIC_PALETTE;
    else if (fmt == ifTrueColor)
        photometric = compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    if (photometric == PHOTOMETRIC_PALETTE) {
        const int n = 1 << bits;
        const std::vector<QRgb> pal = paletteOf(reduced, n);
        std::vector<std::uint16_t> r(static_cast<std::size_t>(n)), g(r.size()), b(r.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i] = static_cast<std::uint16_t>(qRed(pal[i]) * 257);
            g[i] = static_cast<std::uint16_t>(qGreen(pal[i]) * 257);
            b[i] = static_cast<std::uint16_t>(qBlue(pal[i]) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

    const std::size_t rowBytes = (static_cast<std::size_t>(w) * bits * samples + 7) / 8;
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < h; ++y) {
        const uchar* s = reduced.constScanLine(y);
        if (fmt == ifTrueColor) {
            for (int x = 0; x < w; ++x) {
                row[3 * static_cast<std::size_t>(x)] = s[3 * x + 2];
                row[3 * static_cast<std::size_t>(x) + 1] = s[3 * x + 1];
                row[3 * static_cast<std::size_t>(x) + 2] = s[3 * x];
            }
        } else if (bits == 8) {
            std::memcpy(row.data(), s, static_cast<std::size_t>(w));
        } else if (bits == 4) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x / 2)] |=
                    static_cast<std::uint8_t>((s[x] & 15) << ((x & 1) ? 0 : 4));
        } else {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x)
                if (s[x] == 0)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            fail("cannot encode the TIFF picture (" + why(file, "write error") + ")");
    }
    if (!TIFFFlush(t)) fail("cannot encode the TIFF picture (" + why(file, "write error") + ")");
    tif.reset();
    if (file.message[0]) fail("cannot encode the TIFF picture (" + why(file, "write error") + ")");
    return out;
}

} // namespace picture::detail
