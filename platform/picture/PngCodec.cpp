// PNG through libpng. libpng's errors longjmp back to the setjmp point of the
// one function per direction that drives it; those functions create no C++
// object with a destructor after setjmp, and what they fill is their caller's.
#include "Codecs.h"

#include <cstdio>
#include <cstring>

#include <png.h>

namespace picture::detail {

namespace {

// Ancillary chunks (profiles, text) larger than this are refused, so a small
// file cannot make libpng allocate without bound.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    char message[256];
};

void onError(png_structp png, png_const_charp msg) {
    auto* s = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", msg);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->size - s->pos) png_error(png, "the file ends early");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

bool runDecode(Source& src, QImage& out, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, onError, onWarning);
    if (!png) {
        std::snprintf(src.message, sizeof src.message, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(src.message, sizeof src.message, "not enough memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, readBytes);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 3 * static_cast<png_size_t>(w))
        png_error(png, "unexpected row layout");
    out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_BGR888);
    if (out.isNull()) png_error(png, "not enough memory for the picture");
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.scanLine(static_cast<int>(y));
    png_read_image(png, rows.data());
    // Chunks after the pixels (text, a damaged end) do not matter here.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct Sink {
    QByteArray* out;
    char message[256];
};

void onWriteError(png_structp png, png_const_charp msg) {
    auto* s = static_cast<Sink*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", msg);
    png_longjmp(png, 1);
}

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* s = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        s->out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n));
    } catch (...) {
        png_error(png, "not enough memory");
    }
}

void flushBytes(png_structp) {}

struct Layout {
    int colorType;
    int bitDepth;
};

Layout layoutOf(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return {PNG_COLOR_TYPE_GRAY, 1};
    case ifGray16:
        return {PNG_COLOR_TYPE_GRAY, 4};
    case ifGray256:
        return {PNG_COLOR_TYPE_GRAY, 8};
    case ifColor16:
        return {PNG_COLOR_TYPE_PALETTE, 4};
    case ifColor256:
        return {PNG_COLOR_TYPE_PALETTE, 8};
    case ifTrueColor:
        break;
    }
    return {PNG_COLOR_TYPE_RGB, 8};
}

bool runEncode(Sink& sink, const QImage& reduced, const WriteOptions& options,
               const std::vector<png_color>& palette, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onWriteError, onWarning);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "not enough memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    png_set_compression_level(png, pngDeflateLevel(options.pngCompression));
    const Layout layout = layoutOf(options.pixelFormat);
    png_set_IHDR(png, info, static_cast<png_uint_32>(reduced.width()),
                 static_cast<png_uint_32>(reduced.height()), layout.bitDepth, layout.colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    if (layout.colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
    // Indexed rows hold one byte a pixel (index, or gray level for the gray
    // formats); libpng packs them to the bit depth.
    if (layout.bitDepth < 8) png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QImage decodePng(const QByteArray& data) {
    Source src{reinterpret_cast<const std::uint8_t*>(data.constData()),
               static_cast<std::size_t>(data.size()),
               0,
               {}};
    QImage out;
    std::vector<png_bytep> rows;
    if (!runDecode(src, out, rows)) fail(std::string("bad PNG data (") + src.message + ")");
    return out;
}

QByteArray encodePng(const QImage& reduced, const WriteOptions& options) {
    QByteArray out;
    Sink sink{&out, {}};
    std::vector<png_color> palette;
    if (options.pixelFormat == ifColor16 || options.pixelFormat == ifColor256) {
        const int n = std::max(1, static_cast<int>(reduced.colorCount()));
        for (QRgb c : paletteOf(reduced, n))
            palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                               static_cast<png_byte>(qBlue(c))});
    }
    // libpng only reads the rows; it transforms its own copy of each.
    std::vector<png_bytep> rows(static_cast<std::size_t>(reduced.height()));
    for (int y = 0; y < reduced.height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(reduced.constScanLine(y));
    if (!runEncode(sink, reduced, options, palette, rows))
        fail(std::string("cannot encode the PNG picture (") + sink.message + ")");
    return out;
}

} // namespace picture::detail
