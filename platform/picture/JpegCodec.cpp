// JPEG through libjpeg. libjpeg reports errors by calling error_exit, which
// must not return; ours jumps back to the setjmp point of the one function per
// direction that drives the library. Those functions hold no C++ object with
// a destructor between setjmp and the library calls, so the jump skips no
// destructor; everything they fill belongs to their caller.
#include "Codecs.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include <jerror.h>

namespace picture::detail {

namespace {

// Progressive files are limited in scans: each scan costs a pass over the
// whole coefficient buffer, so a small file of many scans would be slow.
constexpr int kMaxScans = 1000;
// The coefficient buffer of a progressive picture at the size cap fits in this.
constexpr long kMaxMemory = 1L << 30;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpBack(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorManager*>(c->err);
    if (!e->message[0]) (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void onError(j_common_ptr c) {
    jumpBack(c);
}

void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return; // trace messages
    // Damaged compressed data (a file that ends early, a segment cut short, a
    // bad code, a lost restart marker) makes a damaged file, not a picture
    // with a gray or smeared rest: it is refused with libjpeg's reason.
    // Oddities that lose no data (stray bytes between markers, a repeated
    // scan, unusual colour transforms) keep libjpeg's own recovery.
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        jumpBack(c);
    default:
        break;
    }
    ++c->err->num_warnings;
}

void silent(j_common_ptr) {}

void onProgress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (c->is_decompressor && d->input_scan_number > kMaxScans) {
        auto* e = reinterpret_cast<ErrorManager*>(c->err);
        std::snprintf(e->message, sizeof e->message, "too many scans");
        std::longjmp(e->jump, 1);
    }
}

void setUpErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = silent;
    err.message[0] = 0;
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

bool allocatePicture(QImage& out, JDIMENSION w, JDIMENSION h) {
    if (w == 0 || h == 0 || w > JDIMENSION(kMaxSide) || h > JDIMENSION(kMaxSide)) return false;
    out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_BGR888);
    return !out.isNull();
}

void cmykToBgr(const JSAMPLE* s, uchar* d, JDIMENSION w, bool adobe) {
    for (JDIMENSION x = 0; x < w; ++x, s += 4, d += 3) {
        // Adobe writes CMYK inverted (255 = no ink); others store ink amounts.
        int c = adobe ? s[0] : 255 - s[0], m = adobe ? s[1] : 255 - s[1];
        int y = adobe ? s[2] : 255 - s[2], k = adobe ? s[3] : 255 - s[3];
        d[0] = static_cast<uchar>((y * k + 127) / 255);
        d[1] = static_cast<uchar>((m * k + 127) / 255);
        d[2] = static_cast<uchar>((c * k + 127) / 255);
    }
}

bool runDecode(Decoder& dec, const unsigned char* data, unsigned long size, QImage& out,
               std::vector<JSAMPLE>& row) {
    dec.cinfo.err = &dec.err.pub;
    setUpErrors(dec.err);
    if (setjmp(dec.err.jump)) {
        jpeg_destroy_decompress(&dec.cinfo);
        return false;
    }
    jpeg_create_decompress(&dec.cinfo);
    dec.progress.progress_monitor = onProgress;
    dec.cinfo.progress = &dec.progress;
    dec.cinfo.mem->max_memory_to_use = kMaxMemory;
    jpeg_mem_src(&dec.cinfo, data, size);
    jpeg_read_header(&dec.cinfo, TRUE);
    if (dec.cinfo.image_width == 0 || dec.cinfo.image_height == 0 ||
        dec.cinfo.image_width > JDIMENSION(kMaxSide) || dec.cinfo.image_height > JDIMENSION(kMaxSide)) {
        std::snprintf(dec.err.message, sizeof dec.err.message, "the picture size %u x %u is out of range",
                      dec.cinfo.image_width, dec.cinfo.image_height);
        jpeg_destroy_decompress(&dec.cinfo);
        return false;
    }
    // Huffman-coded data spend at least one bit on every 8 x 8 block of every
    // component, so a file too small for its blocks cannot be whole; it is
    // refused before the picture is allocated.
    if (!dec.cinfo.arith_code) {
        std::uint64_t blocks = 0;
        for (int c = 0; c < dec.cinfo.num_components; ++c)
            blocks += std::uint64_t(dec.cinfo.comp_info[c].width_in_blocks) * dec.cinfo.comp_info[c].height_in_blocks;
        if (std::uint64_t(size) * 8 < blocks) {
            std::snprintf(dec.err.message, sizeof dec.err.message,
                          "the file is too small for a picture of %u x %u pixels", dec.cinfo.image_width,
                          dec.cinfo.image_height);
            jpeg_destroy_decompress(&dec.cinfo);
            return false;
        }
    }
    const bool cmyk = dec.cinfo.jpeg_color_space == JCS_CMYK || dec.cinfo.jpeg_color_space == JCS_YCCK;
    dec.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&dec.cinfo);
    if (!allocatePicture(out, dec.cinfo.output_width, dec.cinfo.output_height)) {
        std::snprintf(dec.err.message, sizeof dec.err.message, "not enough memory for the picture");
        jpeg_destroy_decompress(&dec.cinfo);
        return false;
    }
    if (cmyk) row.resize(static_cast<std::size_t>(dec.cinfo.output_width) * 4);
    while (dec.cinfo.output_scanline < dec.cinfo.output_height) {
        const int y = static_cast<int>(dec.cinfo.output_scanline);
        JSAMPROW p = cmyk ? row.data() : out.scanLine(y);
        jpeg_read_scanlines(&dec.cinfo, &p, 1);
        if (cmyk) cmykToBgr(row.data(), out.scanLine(y), dec.cinfo.output_width, dec.cinfo.saw_Adobe_marker);
    }
    // No jpeg_finish_decompress: whatever follows the last scan line (a missing
    // end marker, trailing bytes) does not matter once every pixel is in.
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
}

struct Destination {
    jpeg_destination_mgr pub;
    QByteArray* out;
    JOCTET buffer[65536];
};

void initDestination(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

void flush(j_compress_ptr c, std::size_t n) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    try {
        d->out->append(reinterpret_cast<const char*>(d->buffer), static_cast<qsizetype>(n));
    } catch (...) {
        // No C++ exception may cross libjpeg; report it through its own error path.
        c->err->msg_code = JERR_OUT_OF_MEMORY;
        (*c->err->error_exit)(reinterpret_cast<j_common_ptr>(c));
    }
}

boolean emptyOutput(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    flush(c, sizeof d->buffer);
    initDestination(c);
    return TRUE;
}

void termDestination(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    flush(c, sizeof d->buffer - d->pub.free_in_buffer);
}

struct Encoder {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest;
};

// Rows handed to libjpeg: 1 byte a pixel for gray, B, G, R for colour.
void fillRow(const QImage& reduced, int y, bool gray, const std::vector<QRgb>& palette,
             std::vector<JSAMPLE>& row) {
    const uchar* s = reduced.constScanLine(y);
    const int w = reduced.width();
    if (reduced.format() == QImage::Format_BGR888) {
        std::memcpy(row.data(), s, 3 * static_cast<std::size_t>(w));
        return;
    }
    for (int x = 0; x < w; ++x) {
        QRgb c = palette[s[x]];
        if (gray) {
            row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(qRed(c));
        } else {
            row[3 * static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(qBlue(c));
            row[3 * static_cast<std::size_t>(x) + 1] = static_cast<JSAMPLE>(qGreen(c));
            row[3 * static_cast<std::size_t>(x) + 2] = static_cast<JSAMPLE>(qRed(c));
        }
    }
}

bool runEncode(Encoder& enc, const QImage& reduced, const WriteOptions& options,
               const std::vector<QRgb>& palette, std::vector<JSAMPLE>& row, QByteArray& out) {
    enc.cinfo.err = &enc.err.pub;
    setUpErrors(enc.err);
    if (setjmp(enc.err.jump)) {
        jpeg_destroy_compress(&enc.cinfo);
        return false;
    }
    jpeg_create_compress(&enc.cinfo);
    enc.dest.out = &out;
    enc.dest.pub.init_destination = initDestination;
    enc.dest.pub.empty_output_buffer = emptyOutput;
    enc.dest.pub.term_destination = termDestination;
    enc.cinfo.dest = &enc.dest.pub;
    const bool gray = isGray(options.pixelFormat);
    enc.cinfo.image_width = static_cast<JDIMENSION>(reduced.width());
    enc.cinfo.image_height = static_cast<JDIMENSION>(reduced.height());
    enc.cinfo.input_components = gray ? 1 : 3;
    enc.cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&enc.cinfo);
    jpeg_set_quality(&enc.cinfo, options.jpegQuality, TRUE);
    if (options.progressive) jpeg_simple_progression(&enc.cinfo);
    jpeg_start_compress(&enc.cinfo, TRUE);
    while (enc.cinfo.next_scanline < enc.cinfo.image_height) {
        fillRow(reduced, static_cast<int>(enc.cinfo.next_scanline), gray, palette, row);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&enc.cinfo, &p, 1);
    }
    jpeg_finish_compress(&enc.cinfo);
    jpeg_destroy_compress(&enc.cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& data) {
    auto dec = std::make_unique<Decoder>();
    QImage out;
    std::vector<JSAMPLE> row;
    if (!runDecode(*dec, reinterpret_cast<const unsigned char*>(data.constData()),
                   static_cast<unsigned long>(data.size()), out, row))
        fail(std::string("bad JPEG data (") + dec->err.message + ")");
    return out;
}

QByteArray encodeJpeg(const QImage& reduced, const WriteOptions& options) {
    auto enc = std::make_unique<Encoder>();
    const std::vector<QRgb> palette = paletteOf(reduced, 256);
    std::vector<JSAMPLE> row(3 * static_cast<std::size_t>(reduced.width()));
    QByteArray out;
    if (!runEncode(*enc, reduced, options, palette, row, out))
        fail(std::string("cannot encode the JPEG picture (") + enc->err.message + ")");
    return out;
}

} // namespace picture::detail
