// Picture files and colour pictures made with the display renderer: the
// rendered view of a gray document, or a copy of a colour picture, written as
// BMP, DCX, PCX, TGA, JPEG, PNG or TIFF; colour pictures composed of three
// gray frames in the RGB, CMY, HLS or HSV model; and gzip-compressed FITS.
#pragma once

#include "vexu.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

class CCDFile;
class CCDRender;

class CCDExport {
public:
    // The gray exporters draw with this renderer's palettes; it must outlive
    // the exporter.
    explicit CCDExport(const CCDRender& renderer);

    // Gray exporters. Each writes the document as the display shows it
    // (stretch values, current curve, dither with one carry for the whole
    // picture, inversion, palette) in a pixel format 0..5 (ifBlackWhite ..
    // ifTrueColor); the palette formats store the nearest entry of the
    // format's fixed palette, without dithering. The file name's extension
    // is replaced by the format's (ExportFileName). Returns true; a document
    // without pixels, a refused option or a file that cannot be written
    // throws Exception, and an old file of that name is then left intact.
    bool SaveBMP(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const;
    bool SaveDCX(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const;
    bool SavePCX(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const;
    bool SaveTGA(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const;
    // quality 0..100; progressive writes a progressive JPEG.
    bool SaveJPEG(const CCDFile* file, QString fileName, std::uint8_t pixelFormat, std::uint8_t quality,
                  bool progressive) const;
    // compression 0 "Low", 1 "Medium", 2 "High" (deflate levels 1, 5, 9).
    bool SavePNG(const CCDFile* file, QString fileName, std::uint8_t pixelFormat, std::uint8_t compression,
                 bool interlaced) const;
    // compression 0 none .. 6 JPEG (TTiffCompression); a pair the TIFF
    // accept table refuses throws "%s compression not supported with %s
    // images" before anything is drawn.
    bool SaveTIFF(const CCDFile* file, QString fileName, std::uint8_t pixelFormat,
                  std::uint8_t compression) const;

    // Colour exporters: a copy of the picture (never changed itself) in a
    // pixel format; ifTrueColor copies it unchanged, the other formats reduce
    // it, quantize choosing an optimised palette for the 16- and 256-colour
    // formats (else the fixed palette) and dither diffusing the error. Names,
    // result and errors as for the gray exporters.
    static bool SaveColorBMP(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither);
    static bool SaveColorDCX(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither);
    static bool SaveColorPCX(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither);
    static bool SaveColorTGA(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither);
    static bool SaveColorJPEG(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                              std::uint8_t quality, bool progressive, bool quantize, bool dither);
    static bool SaveColorPNG(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                             std::uint8_t compression, bool interlaced, bool quantize, bool dither);
    static bool SaveColorTIFF(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                              std::uint8_t compression, bool quantize, bool dither);

    // Composers. *result becomes a Format_BGR888 picture as wide and high as
    // the narrowest and lowest frame; its pixel (x, y) takes from every frame
    // j its own pixel (x, y) times weights[j], scaled over that frame's
    // stretch values, rounded (ties to even), clamped to 0..255 and passed
    // through the frame's current curve: a1, a2, a3. No dither, inversion or
    // palette. RGB: red a1, green a2, blue a3. CMY: 255 - a1, 255 - a2,
    // 255 - a3. HLS: hue a1, lightness a2, saturation a3; HSV: hue a1,
    // saturation a2, value a3; hue 0..255 runs once round the colour circle.
    // Frames without pixels, a null weights or result pointer throw Exception.
    static void ComposeRGB(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result);
    static void ComposeCMY(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result);
    static void ComposeHLS(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result);
    static void ComposeHSV(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result);

    // The name a file is written under: the extension (from the last "."
    // that follows the last "/") replaced by `extension`, or `extension`
    // appended when the file-name part has no dot. "a.b/c" gives "a.b/c.png".
    static QString ExportFileName(const QString& fileName, const QString& extension);
    static std::string ExportFileName(const std::string& fileName, const std::string& extension);

    // Writes the document as FITS (CCDFile::WriteFITS, the given pixel type)
    // compressed with gzip under exactly `fileName`. The file appears only
    // when complete; on failure an old file of that name is left intact.
    // Returns what the FITS writer returned; its exceptions pass through.
    static bool WriteFITSGzip(CCDFile* file, const std::string& fileName, PixelType pixelType);

private:
    const CCDRender& renderer_;
};
