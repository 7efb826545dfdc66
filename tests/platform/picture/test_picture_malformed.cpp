// Hostile input: a corpus of damaged files, built here from good ones, goes
// through every reader. Each must fail with Exception; none may crash, hang or
// allocate beyond the size cap (run this suite under the sanitizers too).
#include "PictureFixtures.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>

using namespace picture;
using namespace fixtures;

namespace {

struct Bad {
    std::string name;
    Format format;
    QByteArray file;
};

void PrintTo(const Bad& c, std::ostream* os) {
    *os << c.name;
}

QByteArray mutated(QByteArray b, const std::function<void(QByteArray&)>& change) {
    change(b);
    return b;
}

QByteArray good(Format f, TImageFormat pf = ifTrueColor, bool rle = false) {
    WriteOptions o;
    o.pixelFormat = pf;
    o.quantize = true;
    o.rle = rle;
    if (f == Format::Tiff && pf == ifBlackWhite) o.tiffCompression = tcGroup4;
    return encode(gradient(), f, o);
}

// Rewrites a PNG chunk's data and its CRC.
void patchPngChunk(QByteArray& png, const char* type, int offsetInData, const QByteArray& bytes) {
    const int at = static_cast<int>(png.indexOf(type));
    ASSERT_GT(at, 0);
    png.replace(at + 4 + offsetInData, static_cast<qsizetype>(bytes.size()), bytes);
    const quint32 length = (quint32(quint8(png[at - 4])) << 24) | (quint32(quint8(png[at - 3])) << 16) |
                           (quint32(quint8(png[at - 2])) << 8) | quint8(png[at - 1]);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at), 4 + length);
    put32be(png, at + 4 + static_cast<int>(length), static_cast<std::uint32_t>(crc));
}

QByteArray be32(std::uint32_t v) {
    QByteArray b(4, '\0');
    put32be(b, 0, v);
    return b;
}

// Index of a TIFF tag's value field in a little-endian file with one IFD.
int tiffTagValue(const QByteArray& t, unsigned tag) {
    const auto u16 = [&](int at) { return unsigned(quint8(t[at])) | (unsigned(quint8(t[at + 1])) << 8); };
    const int ifd =
        static_cast<int>(quint8(t[4]) | (quint8(t[5]) << 8) | (quint8(t[6]) << 16) | (quint8(t[7]) << 24));
    const unsigned n = u16(ifd);
    for (unsigned i = 0; i < n; ++i) {
        const int e = ifd + 2 + 12 * static_cast<int>(i);
        if (u16(e) == tag) return e + 8;
    }
    return -1;
}

std::vector<Bad> corpus() {
    std::vector<Bad> c;
    auto add = [&](const std::string& name, Format f, const QByteArray& b) { c.push_back({name, f, b}); };

    // Every format: empty, a few header bytes, half the file.
    const struct {
        const char* tag;
        Format format;
        QByteArray file;
    } bases[] = {
        {"bmp", Format::Bmp, good(Format::Bmp)},
        {"bmp8rle", Format::Bmp, good(Format::Bmp, ifColor256, true)},
        {"pcx", Format::Pcx, good(Format::Pcx)},
        {"pcx256", Format::Pcx, good(Format::Pcx, ifColor256)},
        {"dcx", Format::Dcx, good(Format::Dcx)},
        {"tga", Format::Tga, good(Format::Tga)},
        {"tgarle", Format::Tga, good(Format::Tga, ifTrueColor, true)},
        {"jpeg", Format::Jpeg, good(Format::Jpeg)},
        {"png", Format::Png, good(Format::Png)},
        {"tiff", Format::Tiff, good(Format::Tiff)},
        {"tiffg4", Format::Tiff, good(Format::Tiff, ifBlackWhite)},
        {"psd", Format::Psd, psd(gradient(), false)},
        {"psdrle", Format::Psd, psd(gradient(), true)},
        {"psp", Format::Psp, psp(kW, kH, {pspLayer(gradient())}, 1)},
        {"psplz77", Format::Psp, psp(kW, kH, {pspLayer(gradient())}, 2)},
        {"sgi", Format::Sgi, sgi(gradient(), false)},
        {"sgirle", Format::Sgi, sgi(gradient(), true)},
        {"ppm", Format::Pnm, ppm(gradient())},
    };
    for (const auto& b : bases) {
        add(std::string(b.tag) + "_empty", b.format, QByteArray());
        for (int n : {1, 4, 10, 17, 30})
            add(std::string(b.tag) + "_header_" + std::to_string(n), b.format, b.file.left(n));
        add(std::string(b.tag) + "_half", b.format, b.file.left(b.file.size() / 2));
    }

    // BMP
    const QByteArray bmp = good(Format::Bmp);
    add("bmp_width_0", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 18, 0); }));
    add("bmp_height_0", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 22, 0); }));
    add("bmp_width_100000", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 18, 100000); }));
    add("bmp_height_minus_100000", Format::Bmp,
        mutated(bmp, [](QByteArray& b) { put32le(b, 22, static_cast<std::uint32_t>(-100000)); }));
    add("bmp_height_int_min", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 22, 0x80000000u); }));
    add("bmp_lying_height", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 22, 2000); }));
    add("bmp_offset_past_end", Format::Bmp,
        mutated(bmp, [](QByteArray& b) { put32le(b, 10, static_cast<std::uint32_t>(b.size() + 10)); }));
    add("bmp_offset_0", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 10, 0); }));
    add("bmp_depth_7", Format::Bmp, mutated(bmp, [](QByteArray& b) { put16le(b, 28, 7); }));
    add("bmp_header_size_1000", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 14, 1000); }));
    add("bmp_rle_on_24bit", Format::Bmp, mutated(bmp, [](QByteArray& b) { put32le(b, 30, 1); }));
    {
        // 4 x 2, RLE8: two good rows, then a third.
        QByteArray r(14 + 40 + 4 * 2, '\0');
        r[0] = 'B';
        r[1] = 'M';
        put32le(r, 10, static_cast<std::uint32_t>(r.size()));
        put32le(r, 14, 40);
        put32le(r, 18, 4);
        put32le(r, 22, 2);
        put16le(r, 26, 1);
        put16le(r, 28, 8);
        put32le(r, 30, 1);
        put32le(r, 46, 2);
        const QByteArray rows("\x04\x01\x00\x00\x04\x00\x00\x00", 8);
        add("bmp_rle_run_past_last_row", Format::Bmp, r + rows + QByteArray("\x04\x01\x00\x01", 4));
        add("bmp_rle_delta_past_picture", Format::Bmp, r + QByteArray("\x00\x02\x00\x05\x00\x01", 6));
        add("bmp_rle_ends_early", Format::Bmp, r + QByteArray("\x04\x01", 2));
        add("bmp_rle_absolute_past_data", Format::Bmp, r + QByteArray("\x00\xFF\x01\x02", 4));
    }

    // PCX and DCX
    const QByteArray pcx = good(Format::Pcx);
    add("pcx_window_reversed", Format::Pcx, mutated(pcx, [](QByteArray& b) {
            put16le(b, 8, 0);
            put16le(b, 4, 10);
        }));
    add("pcx_width_65536", Format::Pcx, mutated(pcx, [](QByteArray& b) { put16le(b, 8, 65535); }));
    add("pcx_line_too_short", Format::Pcx, mutated(pcx, [](QByteArray& b) { put16le(b, 66, 3); }));
    add("pcx_line_0", Format::Pcx, mutated(pcx, [](QByteArray& b) { put16le(b, 66, 0); }));
    add("pcx_planes_0", Format::Pcx, mutated(pcx, [](QByteArray& b) { b[65] = 0; }));
    add("pcx_planes_5", Format::Pcx, mutated(pcx, [](QByteArray& b) { b[65] = 5; }));
    add("pcx_depth_3", Format::Pcx, mutated(pcx, [](QByteArray& b) { b[3] = 3; }));
    add("pcx_encoding_2", Format::Pcx, mutated(pcx, [](QByteArray& b) { b[2] = 2; }));
    add("pcx_lying_height", Format::Pcx, mutated(pcx, [](QByteArray& b) { put16le(b, 10, 4000); }));
    add("pcx_run_at_end", Format::Pcx, pcx.left(128) + QByteArray("\xC5", 1));
    const QByteArray dcx = good(Format::Dcx);
    add("dcx_no_pages", Format::Dcx, mutated(dcx, [](QByteArray& b) { put32le(b, 4, 0); }));
    add("dcx_page_past_end", Format::Dcx,
        mutated(dcx, [](QByteArray& b) { put32le(b, 4, static_cast<std::uint32_t>(b.size() + 100)); }));
    add("dcx_page_in_table", Format::Dcx, mutated(dcx, [](QByteArray& b) { put32le(b, 4, 4); }));
    add("dcx_page_truncated", Format::Dcx, dcx.left(4100 + 200));
    add("dcx_only_magic", Format::Dcx, dcx.left(4));

    // TGA
    const QByteArray tga = good(Format::Tga);
    add("tga_type_0", Format::Tga, mutated(tga, [](QByteArray& b) { b[2] = 0; }));
    add("tga_type_32", Format::Tga, mutated(tga, [](QByteArray& b) { b[2] = 32; }));
    add("tga_depth_12", Format::Tga, mutated(tga, [](QByteArray& b) { b[16] = 12; }));
    add("tga_width_0", Format::Tga, mutated(tga, [](QByteArray& b) { put16le(b, 12, 0); }));
    add("tga_height_0", Format::Tga, mutated(tga, [](QByteArray& b) { put16le(b, 14, 0); }));
    add("tga_width_65535", Format::Tga, mutated(tga, [](QByteArray& b) { put16le(b, 12, 65535); }));
    add("tga_lying_height", Format::Tga, mutated(tga, [](QByteArray& b) { put16le(b, 14, 20000); }));
    add("tga_map_past_end", Format::Tga,
        mutated(good(Format::Tga, ifColor256), [](QByteArray& b) { put16le(b, 5, 65535); }));
    add("tga_mapped_without_map", Format::Tga,
        mutated(good(Format::Tga, ifColor256), [](QByteArray& b) { b[1] = 0; }));
    add("tga_id_past_end", Format::Tga, mutated(tga, [](QByteArray& b) {
            b[0] = '\xFF';
            b.truncate(18 + 100);
        }));
    {
        QByteArray r(18, '\0');
        r[2] = 10;
        put16le(r, 12, 2);
        put16le(r, 14, 2);
        r[16] = 24;
        add("tga_rle_run_past_end", Format::Tga, r + QByteArray("\x84\x01\x02\x03", 4)); // 5 pixels of 4
        add("tga_rle_raw_past_end", Format::Tga,
            r + QByteArray("\x02\x01\x02\x03\x01\x02\x03\x01\x02\x03\x81\x01\x02\x03", 14));
        add("tga_rle_ends_early", Format::Tga, r + QByteArray("\x81\x01\x02\x03", 4));
    }

    // JPEG
    const QByteArray jpg = good(Format::Jpeg);
    const int sof = static_cast<int>(jpg.indexOf(QByteArray("\xFF\xC0", 2)));
    for (int pct : {30, 60, 90})
        add("jpeg_cut_" + std::to_string(pct), Format::Jpeg, jpg.left(jpg.size() * pct / 100));
    add("jpeg_height_0", Format::Jpeg, mutated(jpg, [sof](QByteArray& b) { put16be(b, sof + 5, 0); }));
    add("jpeg_width_30000", Format::Jpeg, mutated(jpg, [sof](QByteArray& b) { put16be(b, sof + 7, 30000); }));
    add("jpeg_width_65535", Format::Jpeg, mutated(jpg, [sof](QByteArray& b) { put16be(b, sof + 7, 65535); }));
    {
        // A progressive frame keeps every coefficient: this one would need 2.4 GB.
        WriteOptions o;
        o.progressive = true;
        const QByteArray prog = encode(gradient(), Format::Jpeg, o);
        const int sof2 = static_cast<int>(prog.indexOf(QByteArray("\xFF\xC2", 2)));
        add("jpeg_progressive_20000_square", Format::Jpeg, mutated(prog, [sof2](QByteArray& b) {
                put16be(b, sof2 + 5, 20000);
                put16be(b, sof2 + 7, 20000);
            }));
    }
    add("jpeg_garbage_after_soi", Format::Jpeg, jpg.left(2) + QByteArray(64, '\x55'));
    add("jpeg_bad_component_count", Format::Jpeg, mutated(jpg, [sof](QByteArray& b) { b[sof + 9] = 9; }));

    // PNG
    const QByteArray png = good(Format::Png);
    add("png_width_0", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IHDR", 0, be32(0)); }));
    add("png_width_100000", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IHDR", 0, be32(100000)); }));
    add("png_height_30000", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IHDR", 4, be32(30000)); }));
    add("png_bad_depth", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IHDR", 8, QByteArray("\x03", 1)); }));
    add("png_ihdr_crc", Format::Png,
        mutated(png, [](QByteArray& b) { b[20] = static_cast<char>(b[20] ^ 0x40); }));
    add("png_idat_garbage", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IDAT", 2, QByteArray(16, '\xA5')); }));
    add("png_lying_height", Format::Png,
        mutated(png, [](QByteArray& b) { patchPngChunk(b, "IHDR", 4, be32(2000)); }));

    // TIFF
    const QByteArray tif = good(Format::Tiff);
    add("tiff_ifd_past_end", Format::Tiff,
        mutated(tif, [](QByteArray& b) { put32le(b, 4, static_cast<std::uint32_t>(b.size() + 64)); }));
    add("tiff_ifd_0", Format::Tiff, mutated(tif, [](QByteArray& b) { put32le(b, 4, 0); }));
    add("tiff_width_30000", Format::Tiff,
        mutated(tif, [](QByteArray& b) { put32le(b, tiffTagValue(b, 256), 30000); }));
    add("tiff_width_0", Format::Tiff,
        mutated(tif, [](QByteArray& b) { put32le(b, tiffTagValue(b, 256), 0); }));
    add("tiff_lying_height", Format::Tiff,
        mutated(tif, [](QByteArray& b) { put32le(b, tiffTagValue(b, 257), 5000); }));
    add("tiff_strip_past_end", Format::Tiff, mutated(tif, [](QByteArray& b) {
            put32le(b, tiffTagValue(b, 273), static_cast<std::uint32_t>(b.size() + 1000));
        }));
    add("tiff_bits_13", Format::Tiff, mutated(tif, [](QByteArray& b) {
            // Bits per sample of three samples live outside the entry; make it one sample of 13.
            put16le(b, tiffTagValue(b, 277), 1);
            const int e = tiffTagValue(b, 258) - 8;
            put32le(b, e + 4, 1);
            put16le(b, e + 8, 13);
        }));
    add("tiff_g4_garbage", Format::Tiff, mutated(good(Format::Tiff, ifBlackWhite), [](QByteArray& b) {
            const int strip = static_cast<int>(quint8(b[tiffTagValue(b, 273)]) |
                                               (quint8(b[tiffTagValue(b, 273) + 1]) << 8));
            for (int i = 0; i < 12; ++i)
                b[strip + i] = '\x00';
        }));

    // PSD
    const QByteArray ps = psd(gradient(), false);
    add("psd_channels_0", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 12, 0); }));
    add("psd_channels_57", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 12, 57); }));
    add("psd_width_0", Format::Psd, mutated(ps, [](QByteArray& b) { put32be(b, 18, 0); }));
    add("psd_width_100000", Format::Psd, mutated(ps, [](QByteArray& b) { put32be(b, 18, 100000); }));
    add("psd_lying_height", Format::Psd, mutated(ps, [](QByteArray& b) { put32be(b, 14, 3000); }));
    add("psd_depth_7", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 22, 7); }));
    add("psd_mode_5", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 24, 5); }));
    add("psd_version_3", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 4, 3); }));
    add("psd_color_data_past_end", Format::Psd,
        mutated(ps, [](QByteArray& b) { put32be(b, 26, 0x7FFFFFFF); }));
    add("psd_resources_past_end", Format::Psd,
        mutated(ps, [](QByteArray& b) { put32be(b, 30, 0xFFFFFFF0u); }));
    add("psd_zip", Format::Psd, mutated(ps, [](QByteArray& b) { put16be(b, 38, 2); }));
    add("psd_indexed_without_table", Format::Psd, mutated(ps, [](QByteArray& b) {
            put16be(b, 24, 2);
            put16be(b, 12, 1);
        }));
    {
        const QByteArray pr = psd(gradient(), true);
        add("psd_rle_counts_past_end", Format::Psd,
            mutated(pr, [](QByteArray& b) { put16be(b, 40, 0xFFFF); }));
        // First row: a run of 100 copies where the row holds 37 bytes.
        QByteArray run = pr;
        const int rows = 3 * kH;
        const int data = 40 + 2 * rows;
        run.replace(data, 2, QByteArray("\x9D\x07", 2));
        add("psd_rle_run_past_row", Format::Psd, run);
        QByteArray lit = pr;
        lit[data] = 127; // a literal of 128 bytes
        add("psd_rle_literal_past_row", Format::Psd, lit);
    }

    // PSP
    const QByteArray pp = psp(kW, kH, {pspLayer(gradient())}, 0);
    constexpr int attr = 36 + 10; // after the file header and the first block header
    add("psp_width_100000", Format::Psp,
        mutated(pp, [](QByteArray& b) { put32le(b, attr + 4, 100000); }));
    add("psp_width_0", Format::Psp, mutated(pp, [](QByteArray& b) { put32le(b, attr + 4, 0); }));
    add("psp_depth_7", Format::Psp, mutated(pp, [](QByteArray& b) { put16le(b, attr + 23, 7); }));
    add("psp_compression_5", Format::Psp, mutated(pp, [](QByteArray& b) { put16le(b, attr + 21, 5); }));
    add("psp_block_past_end", Format::Psp,
        mutated(pp, [](QByteArray& b) { put32le(b, 36 + 6, 0x7FFFFFF0); }));
    add("psp_bad_block_magic", Format::Psp, mutated(pp, [](QByteArray& b) { b[36] = 'X'; }));
    add("psp_major_2", Format::Psp, mutated(pp, [](QByteArray& b) { put16le(b, 32, 2); }));
    add("psp_no_attributes", Format::Psp, pp.left(36));
    {
        // The channel's compressed length claims more than its block.
        QByteArray ch = pp;
        const int at = static_cast<int>(ch.lastIndexOf(QByteArray("~BK\0\x05\0", 6)));
        put32le(ch, at + 10 + 4, 0x7FFFFFFF);
        add("psp_channel_past_block", Format::Psp, ch);
        QByteArray layer = pp;
        const int la = static_cast<int>(layer.indexOf(QByteArray("~BK\0\x04\0", 6)));
        put32le(layer, la + 10 + 4 + 2 + 5 + 1 + 16 + 8, 100000); // saved rectangle's right edge
        add("psp_layer_100000_wide", Format::Psp, layer);
    }
    {
        QByteArray rle = psp(2, 1, {pspLayer(gradient(2, 1))}, 1);
        // The red channel's data: replace by one run of 100 copies.
        const int at = static_cast<int>(rle.indexOf(QByteArray("~BK\0\x05\0", 6)));
        rle.replace(at + 10 + 16, 2, QByteArray("\xE4\x07", 2));
        add("psp_rle_run_past_channel", Format::Psp, rle);
        QByteArray lz = psp(kW, kH, {pspLayer(gradient())}, 2);
        const int lzAt = static_cast<int>(lz.indexOf(QByteArray("~BK\0\x05\0", 6)));
        for (int i = 0; i < 8; ++i)
            lz[lzAt + 10 + 16 + 2 + i] = '\x5A';
        add("psp_lz77_garbage", Format::Psp, lz);
    }

    // SGI
    const QByteArray sg = sgi(gradient(), false);
    add("sgi_bpc_3", Format::Sgi, mutated(sg, [](QByteArray& b) { b[3] = 3; }));
    add("sgi_dimension_4", Format::Sgi, mutated(sg, [](QByteArray& b) { put16be(b, 4, 4); }));
    add("sgi_width_0", Format::Sgi, mutated(sg, [](QByteArray& b) { put16be(b, 6, 0); }));
    add("sgi_width_30000", Format::Sgi, mutated(sg, [](QByteArray& b) { put16be(b, 6, 30000); }));
    add("sgi_lying_height", Format::Sgi, mutated(sg, [](QByteArray& b) { put16be(b, 8, 4000); }));
    add("sgi_storage_2", Format::Sgi, mutated(sg, [](QByteArray& b) { b[2] = 2; }));
    add("sgi_colormap_3", Format::Sgi, mutated(sg, [](QByteArray& b) { put32be(b, 104, 3); }));
    {
        const QByteArray sr = sgi(gradient(), true);
        add("sgi_rle_offset_past_end", Format::Sgi,
            mutated(sr, [](QByteArray& b) { put32be(b, 512, static_cast<std::uint32_t>(b.size())); }));
        add("sgi_rle_length_past_end", Format::Sgi,
            mutated(sr, [](QByteArray& b) { put32be(b, 512 + 4 * 3 * kH, 0x7FFFFFFF); }));
        QByteArray run = sr;
        const int first = static_cast<int>((quint8(run[512]) << 24) | (quint8(run[513]) << 16) |
                                           (quint8(run[514]) << 8) | quint8(run[515]));
        run[first] = 0x7F; // a run of 127 where the row holds 37
        add("sgi_rle_run_past_row", Format::Sgi, run);
        QByteArray noEnd = sr;
        put32be(noEnd, 512 + 4 * 3 * kH, 2); // the row's data stops before its end mark
        add("sgi_rle_row_without_end", Format::Sgi, noEnd);
    }

    // PPM/PGM/PBM
    add("pnm_width_0", Format::Pnm, QByteArray("P6 0 5 255\n"));
    add("pnm_width_100000", Format::Pnm, QByteArray("P6 100000 1 255\n") + QByteArray(300000, '\0'));
    add("pnm_huge_number", Format::Pnm, QByteArray("P5 99999999999 1 255\n"));
    add("pnm_maxval_0", Format::Pnm, QByteArray("P5 1 1 0\n\x00", 10));
    add("pnm_maxval_70000", Format::Pnm, QByteArray("P5 1 1 70000\n\x00\x00", 15));
    add("pnm_missing_height", Format::Pnm, QByteArray("P5 12"));
    add("pnm_kind_7", Format::Pnm, QByteArray("P7 1 1 255\n\x00", 12));
    add("pnm_plain_bit_2", Format::Pnm, QByteArray("P1 2 1 0 2"));
    add("pnm_plain_short", Format::Pnm, QByteArray("P2 3 3 255 1 2 3"));
    add("pnm_raw_short", Format::Pnm, ppm(gradient()).left(200));
    add("pnm_no_space_before_data", Format::Pnm, QByteArray("P5 1 1 255"));
    return c;
}

class MalformedFiles : public ::testing::TestWithParam<Bad> {};

TEST_P(MalformedFiles, FailWithAnException) {
    const Bad& c = GetParam();
    try {
        const QImage img = decode(c.file, c.format);
        ADD_FAILURE() << c.name << " was read as a picture of " << img.width() << " x " << img.height();
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(PictureCorpus, MalformedFiles, ::testing::ValuesIn(corpus()),
                         [](const auto& info) { return info.param.name; });

// Each scan of a progressive JPEG is a pass over the whole picture, so a small
// file repeating one scan thousands of times would take minutes to decode.
TEST(MalformedJpeg, EndlessScansAreRefused) {
    WriteOptions o;
    o.progressive = true;
    const QByteArray jpg = encode(gradient(), Format::Jpeg, o);
    // The first scan (DC of every component) runs from its SOS marker to the
    // next marker; repeating it keeps the stream decodable.
    const qsizetype sos = jpg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    qsizetype next = sos + 2 + ((quint8(jpg[sos + 2]) << 8) | quint8(jpg[sos + 3]));
    while (next + 1 < jpg.size() && !(quint8(jpg[next]) == 0xFF && quint8(jpg[next + 1]) != 0 &&
                                      (quint8(jpg[next + 1]) & 0xF8) != 0xD0))
        ++next;
    ASSERT_LT(next + 1, jpg.size());
    const QByteArray scan = jpg.mid(sos, next - sos);
    auto repeated = [&](int times) { return jpg.left(next) + scan.repeated(times) + jpg.mid(next); };
    // A few repeats are tolerated like any odd progression...
    EXPECT_EQ(decode(repeated(5), Format::Jpeg).size(), QSize(kW, kH));
    // ...thousands are not.
    try {
        decode(repeated(1500), Format::Jpeg);
        ADD_FAILURE() << "1500 repeated scans were decoded";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("too many scans"), std::string::npos) << e.Message();
    }
}

// Every prefix and many single-byte changes of good files: each is either a
// picture within the cap or an Exception; anything else (a crash, a foreign
// exception) fails. Deterministic: the changes come from a fixed sequence.
TEST(MalformedSweep, PrefixesAndFlippedBytesNeverCrash) {
    const struct {
        Format format;
        QByteArray file;
    } files[] = {
        {Format::Bmp, good(Format::Bmp, ifColor16, true)},
        {Format::Bmp, good(Format::Bmp, ifColor256)},
        {Format::Pcx, good(Format::Pcx, ifColor16)},
        {Format::Dcx, good(Format::Dcx, ifColor256)},
        {Format::Tga, good(Format::Tga, ifColor256, true)},
        {Format::Jpeg, good(Format::Jpeg)},
        {Format::Png, good(Format::Png, ifColor16)},
        {Format::Tiff, good(Format::Tiff, ifColor16)},
        {Format::Tiff, good(Format::Tiff, ifBlackWhite)},
        {Format::Psd, psd(gradient(9, 5), true)},
        {Format::Psp, psp(9, 5, {pspLayer(gradient(9, 5))}, 1, 5)},
        {Format::Psp, psp(9, 5, {pspLayer(gradient(9, 5))}, 2, 3)},
        {Format::Sgi, sgi(gradient(9, 5), true)},
        {Format::Pnm, QByteArray("P3 2 2 255 1 2 3 4 5 6 7 8 9 10 11 12")},
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto survive = [](const QByteArray& bytes, Format f) {
        try {
            const QImage img = decode(bytes, f);
            return !img.isNull() && img.format() == QImage::Format_BGR888 && img.width() <= kMaxSide &&
                   img.height() <= kMaxSide;
        } catch (const Exception&) {
            return true;
        }
    };
    for (const auto& f : files) {
        const int n = static_cast<int>(f.file.size());
        const int step = std::max(1, n / 300);
        for (int len = 0; len < n; len += step)
            EXPECT_TRUE(survive(f.file.left(len), f.format))
                << formatName(f.format).toStdString() << " prefix " << len;
        for (int i = 0; i < 300; ++i) {
            QByteArray b = f.file;
            const int flips = 1 + static_cast<int>(next() % 3);
            for (int k = 0; k < flips; ++k) {
                const int at = static_cast<int>(next() % static_cast<std::uint32_t>(n));
                b[at] = static_cast<char>(next() & 0xFF);
            }
            EXPECT_TRUE(survive(b, f.format)) << formatName(f.format).toStdString() << " change " << i;
        }
    }
}

} // namespace
