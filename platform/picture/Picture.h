// The picture-format layer: readers and writers of the ordinary picture files
// (BMP, PCX, DCX, TGA, JPEG, PNG, TIFF) and the read-only kinds (Photoshop,
// Paint Shop Pro, SGI, PPM/PGM/PBM, GIF), plus the colour reduction the writers and
// the rendered-view export share.
//
// Every picture read is delivered as a QImage in Format_BGR888, whatever its
// depth in the file; transparency is dropped (16-bit samples are rounded to 8
// bits). Every failure throws Exception with a message for the user;
// a damaged or hostile file never crashes and never allocates more than its
// capped size (kMaxSide a side) allows.
#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>

namespace picture {

// Pictures larger than this on either side are refused before any allocation.
constexpr int kMaxSide = 20480;

enum class Format : std::uint8_t { Unknown, Bmp, Pcx, Dcx, Tga, Jpeg, Png, Tiff, Psd, Psp, Sgi, Pnm, Gif };

// Pixel formats a picture can be written in.
enum TImageFormat : std::uint8_t {
    ifBlackWhite = 0,
    ifGray16 = 1,
    ifGray256 = 2,
    ifColor16 = 3,
    ifColor256 = 4,
    ifTrueColor = 5
};

// TIFF compressions, in the order the save dialog lists them.
enum TTiffCompression : std::uint8_t {
    tcNone = 0,
    tcPackbits = 1,
    tcGroup3_1d = 2,
    tcGroup3_2d = 3,
    tcGroup4 = 4,
    tcZLib = 5,
    tcJPEG = 6
};

struct WriteOptions {
    TImageFormat pixelFormat = ifTrueColor;
    // Colour reduction for ifColor16 / ifColor256: quantize computes an optimised
    // palette (else the fixed palette is used); dither diffuses the error
    // (Floyd-Steinberg) and also applies to ifGray16 and ifBlackWhite.
    bool quantize = false;
    bool dither = false;
    int jpegQuality = 100;    // 0-100
    bool progressive = false; // JPEG
    int pngCompression = 0;   // 0 "Low", 1 "Medium", 2 "High": deflate levels 1, 5, 9
    bool interlaced = false;  // PNG, Adam7
    TTiffCompression tiffCompression = tcNone;
    bool rle = false; // BMP (4- and 8-bit pictures only) and TGA run-length encoding
};

// --- Reading -----------------------------------------------------------------

// Reads a picture, recognising its format by its content (TGA, which has no
// signature, by its extension). The detected format is stored in *detected.
QImage read(const QString& path, Format* detected = nullptr);
// Reads a picture that must be of the given format.
QImage readAs(const QString& path, Format format);
// The same from bytes in memory.
QImage decode(const QByteArray& data, Format format);

// The format whose signature starts these bytes; Unknown when none does (TGA).
Format detectFormat(const QByteArray& head);
// The format of a file name's extension (the text after the last "." of the
// part after the last "/", in any case); Unknown for unlisted extensions,
// among them ".pcd" and ".ico", which are not opened.
Format formatFromExtension(const QString& fileName);

// --- Writing -----------------------------------------------------------------

bool canWrite(Format format);
// The extension a written picture takes: ".bmp", ".dcx", ".pcx", ".tga",
// ".jpg", ".png", ".tif"; empty for the read-only formats.
QString extension(Format format);
QString formatName(Format format);

// Writes image (any QImage format; Format_Indexed8 pictures made by reduce()
// are written with their own palette) in the given format. The file is written
// to a temporary file in the target folder and renamed over the target when
// complete, so a failed write leaves an old file intact.
void write(const QImage& image, const QString& path, Format format, const WriteOptions& options = {});
// The file's bytes, as write() would store them.
QByteArray encode(const QImage& image, Format format, const WriteOptions& options = {});

// --- Colour reduction --------------------------------------------------------

// Reduces a picture to a pixel format. ifTrueColor gives a Format_BGR888 copy;
// every other format gives a Format_Indexed8 picture whose colour table is the
// palette: black and white, 16 or 256 gray levels, the fixed 16- or 256-colour
// palette, or with quantize an optimised palette (median cut) of at most 16 or
// 256 colours that holds every colour exactly when the picture has no more.
// Gray formats take the luminance 0.299 R + 0.587 G + 0.114 B. With dither the
// error is diffused Floyd-Steinberg, left to right, top to bottom.
QImage reduce(const QImage& image, TImageFormat format, bool quantize, bool dither);
// The fixed palette of a pixel format (empty for ifTrueColor).
QList<QRgb> fixedPalette(TImageFormat format);
// The number of palette entries a pixel format holds (0 for ifTrueColor).
int paletteSize(TImageFormat format);
int bitsPerPixel(TImageFormat format);
bool isGray(TImageFormat format);

// --- TIFF compression accept table -------------------------------------------

// ifBlackWhite takes every compression but tcJPEG; ifGray16, ifColor16 and
// ifColor256 only tcNone, tcPackbits and tcZLib; ifGray256 and ifTrueColor
// tcNone, tcPackbits, tcZLib and tcJPEG.
bool tiffCompressionAccepted(TImageFormat format, TTiffCompression compression);
// Throws "%s compression not supported with %s images" for a refused pair.
void checkTiffCompression(TImageFormat format, TTiffCompression compression);
// "None", "Packbits", "Group3 1d", "Group3 2d", "Group4", "ZLib", "JPEG".
QString tiffCompressionName(TTiffCompression compression);
// "Black and White", "16 Gray", "256 Gray", "16 Color", "256 Color", "True Color".
QString pixelFormatName(TImageFormat format);
// Deflate level of a PNG compression choice (0, 1, 2 -> 1, 5, 9).
int pngDeflateLevel(int choice);

} // namespace picture
