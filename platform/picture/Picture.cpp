#include "Picture.h"

#include "AtomicFile.h"

#include "Codecs.h"

#include <QFile>

#include <cstring>
#include <new>
#include <string>

namespace picture {

namespace detail {

void checkSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        fail("the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    if (width > kMaxSide || height > kMaxSide)
        fail("the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
             "; at most " + std::to_string(kMaxSide) + " a side)");
}

QImage newPicture(std::int64_t width, std::int64_t height) {
    checkSize(width, height);
    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_BGR888);
    if (img.isNull()) fail("not enough memory for a picture of this size");
    return img;
}

std::vector<QRgb> paletteOf(const QImage& reduced, int entries) {
    std::vector<QRgb> p(static_cast<std::size_t>(entries), qRgb(0, 0, 0));
    const QList<QRgb> table = reduced.colorTable();
    for (int i = 0; i < table.size() && i < entries; ++i)
        p[static_cast<std::size_t>(i)] = table[i];
    return p;
}

} // namespace detail

namespace {

using detail::fail;

// Files above this cannot be a picture of at most kMaxSide a side in any of
// our formats' layouts, and QByteArray could not hold them anyway.
constexpr qint64 kMaxFileBytes = qint64(1) << 31;

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception("Cannot open " + path.toStdString() + ": " + f.errorString().toStdString());
    if (f.size() >= kMaxFileBytes)
        throw Exception("The file " + path.toStdString() + " is too large for a picture.");
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Exception("Cannot read " + path.toStdString() + ": " + f.errorString().toStdString());
    return data;
}

bool startsWith(const QByteArray& head, const char* magic, std::size_t n) {
    return head.size() >= static_cast<qsizetype>(n) && std::memcmp(head.constData(), magic, n) == 0;
}

} // namespace

Format detectFormat(const QByteArray& head) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    if (startsWith(head, "\x89PNG\r\n\x1a\n", 8)) return Format::Png;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return Format::Jpeg;
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4) || startsWith(head, "II+\0", 4) ||
        startsWith(head, "MM\0+", 4))
        return Format::Tiff;
    if (startsWith(head, "BM", 2)) return Format::Bmp;
    if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)) return Format::Gif;
    if (startsWith(head, "\xB1\x68\xDE\x3A", 4)) return Format::Dcx;
    if (startsWith(head, "8BPS", 4)) return Format::Psd;
    if (startsWith(head, "Paint Shop Pro Image File\n\x1a", 27)) return Format::Psp;
    if (n >= 2 && p[0] == 0x01 && p[1] == 0xDA) return Format::Sgi;
    if (n >= 3 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6' &&
        (p[2] == ' ' || p[2] == '\t' || p[2] == '\n' || p[2] == '\r' || p[2] == '#'))
        return Format::Pnm;
    // PCX: manufacturer 10, a known version, encoding 0 or 1, a known depth.
    if (n >= 4 && p[0] == 0x0A && (p[1] == 0 || (p[1] >= 2 && p[1] <= 5)) && p[2] <= 1 &&
        (p[3] == 1 || p[3] == 2 || p[3] == 4 || p[3] == 8))
        return Format::Pcx;
    return Format::Unknown;
}

Format formatFromExtension(const QString& fileName) {
    QString name = fileName.mid(fileName.lastIndexOf('/') + 1);
    qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return Format::Unknown;
    const QString ext = name.mid(dot).toLower();
    struct Row {
        const char* ext;
        Format format;
    };
    static const Row rows[] = {
        {".bmp", Format::Bmp},   {".jpeg", Format::Jpeg}, {".jpg", Format::Jpeg}, {".png", Format::Png},
        {".tiff", Format::Tiff}, {".tif", Format::Tiff},  {".pcx", Format::Pcx},  {".pcc", Format::Pcx},
        {".dcx", Format::Dcx},   {".tga", Format::Tga},   {".vst", Format::Tga},  {".afi", Format::Tga},
        {".psd", Format::Psd},   {".pdd", Format::Psd},   {".psp", Format::Psp},  {".ppm", Format::Pnm},
        {".pgm", Format::Pnm},   {".pbm", Format::Pnm},   {".bw", Format::Sgi},   {".rgb", Format::Sgi},
        {".rgba", Format::Sgi},  {".sgi", Format::Sgi},   {".gif", Format::Gif},
    };
    for (const Row& r : rows)
        if (ext == QLatin1String(r.ext)) return r.format;
    return Format::Unknown;
}

QString formatName(Format format) {
    switch (format) {
    case Format::Bmp:
        return "BMP";
    case Format::Pcx:
        return "PCX";
    case Format::Dcx:
        return "DCX";
    case Format::Tga:
        return "TGA";
    case Format::Jpeg:
        return "JPEG";
    case Format::Png:
        return "PNG";
    case Format::Tiff:
        return "TIFF";
    case Format::Psd:
        return "Photoshop";
    case Format::Psp:
        return "Paint Shop Pro";
    case Format::Sgi:
        return "SGI";
    case Format::Pnm:
        return "PPM/PGM/PBM";
    case Format::Gif:
        return "GIF";
    case Format::Unknown:
        break;
    }
    return "unknown";
}

bool canWrite(Format format) {
    switch (format) {
    case Format::Bmp:
    case Format::Pcx:
    case Format::Dcx:
    case Format::Tga:
    case Format::Jpeg:
    case Format::Png:
    case Format::Tiff:
        return true;
    default:
        return false;
    }
}

QString extension(Format format) {
    switch (format) {
    case Format::Bmp:
        return ".bmp";
    case Format::Pcx:
        return ".pcx";
    case Format::Dcx:
        return ".dcx";
    case Format::Tga:
        return ".tga";
    case Format::Jpeg:
        return ".jpg";
    case Format::Png:
        return ".png";
    case Format::Tiff:
        return ".tif";
    default:
        return {};
    }
}

namespace {

QImage decodeBytes(const QByteArray& data, Format format) {
    switch (format) {
    case Format::Bmp:
        return detail::decodeBmp(data);
    case Format::Pcx:
        return detail::decodePcx(data);
    case Format::Dcx:
        return detail::decodeDcx(data);
    case Format::Tga:
        return detail::decodeTga(data);
    case Format::Jpeg:
        return detail::decodeJpeg(data);
    case Format::Png:
        return detail::decodePng(data);
    case Format::Tiff:
        return detail::decodeTiff(data);
    case Format::Psd:
        return detail::decodePsd(data);
    case Format::Psp:
        return detail::decodePsp(data);
    case Format::Sgi:
        return detail::decodeSgi(data);
    case Format::Pnm:
        return detail::decodePnm(data);
    case Format::Gif:
        return detail::decodeGif(data);
    case Format::Unknown:
        break;
    }
    fail("unrecognised picture format");
}

} // namespace

QImage decode(const QByteArray& data, Format format) {
    try {
        return decodeBytes(data, format);
    } catch (const std::bad_alloc&) {
        fail("not enough memory to read the picture");
    }
}

namespace {

QImage decodeFile(const QString& path, const QByteArray& data, Format format) {
    try {
        return decode(data, format);
    } catch (const Exception& e) {
        throw Exception("Cannot read the " + formatName(format).toStdString() + " picture " +
                        path.toStdString() + ": " + e.Message() + ".");
    }
}

} // namespace

QImage read(const QString& path, Format* detected) {
    QByteArray data = readFile(path);
    Format format = detectFormat(data.left(32));
    if (format == Format::Unknown && formatFromExtension(path) == Format::Tga) format = Format::Tga;
    if (detected) *detected = format;
    if (format == Format::Unknown)
        throw Exception("The file " + path.toStdString() + " is not a picture in a known format.");
    return decodeFile(path, data, format);
}

QImage readAs(const QString& path, Format format) {
    if (format == Format::Unknown)
        throw Exception("No picture format was given for " + path.toStdString() + ".");
    return decodeFile(path, readFile(path), format);
}

// --- TIFF compression accept table ---------------------------------------------

bool tiffCompressionAccepted(TImageFormat format, TTiffCompression compression) {
    if (compression > tcJPEG) return false;
    switch (format) {
    case ifBlackWhite:
        return compression != tcJPEG;
    case ifGray16:
    case ifColor16:
    case ifColor256:
        return compression == tcNone || compression == tcPackbits || compression == tcZLib;
    case ifGray256:
    case ifTrueColor:
        return compression == tcNone || compression == tcPackbits || compression == tcZLib ||
               compression == tcJPEG;
    }
    return false;
}

QString tiffCompressionName(TTiffCompression compression) {
    static const char* names[] = {"None", "Packbits", "Group3 1d", "Group3 2d", "Group4", "ZLib", "JPEG"};
    return compression <= tcJPEG ? QString(names[compression]) : QString("Unknown");
}

QString pixelFormatName(TImageFormat format) {
    static const char* names[] = {"Black and White", "16 Gray",   "256 Gray",
                                  "16 Color",        "256 Color", "True Color"};
    return format <= ifTrueColor ? QString(names[format]) : QString("Unknown");
}

void checkTiffCompression(TImageFormat format, TTiffCompression compression) {
    if (!tiffCompressionAccepted(format, compression))
        throw Exception(QString("%1 compression not supported with %2 images")
                            .arg(tiffCompressionName(compression), pixelFormatName(format))
                            .toStdString());
}

int pngDeflateLevel(int choice) {
    switch (choice) {
    case 0:
        return 1;
    case 1:
        return 5;
    default:
        return 9;
    }
}

// --- Writing -------------------------------------------------------------------

namespace {

// The picture in the pixel format it will be stored in.
QImage prepare(const QImage& image, const WriteOptions& options) {
    // Gray files store the index as the gray level, so a gray picture must carry
    // exactly the gray ramp of its format.
    const bool paletteFits =
        isGray(options.pixelFormat)
            ? image.colorTable() == fixedPalette(options.pixelFormat)
            : image.colorCount() >= 1 && image.colorCount() <= paletteSize(options.pixelFormat);
    if (image.format() == QImage::Format_Indexed8 && options.pixelFormat != ifTrueColor && paletteFits) {
        // Already reduced: but indices must stay inside the palette the file will hold.
        const int colors = image.colorCount();
        for (int y = 0; y < image.height(); ++y) {
            const uchar* p = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (p[x] >= colors)
                    return reduce(image, options.pixelFormat, options.quantize, options.dither);
        }
        return image;
    }
    return reduce(image, options.pixelFormat, options.quantize, options.dither);
}

} // namespace

QByteArray encode(const QImage& image, Format format, const WriteOptions& options) {
    if (image.isNull()) throw Exception("There is no picture to write.");
    if (!canWrite(format)) throw Exception(formatName(format).toStdString() + " pictures cannot be written.");
    if (options.pixelFormat > ifTrueColor)
        throw Exception("Unknown pixel format " + std::to_string(int(options.pixelFormat)) + ".");
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        throw Exception("The picture is too large to write (at most " + std::to_string(kMaxSide) +
                        " a side).");
    if (format == Format::Tiff) checkTiffCompression(options.pixelFormat, options.tiffCompression);
    if (format == Format::Jpeg && (options.jpegQuality < 0 || options.jpegQuality > 100))
        throw Exception("JPEG quality must be 0 to 100, not " + std::to_string(options.jpegQuality) + ".");
    if (format == Format::Png && (options.pngCompression < 0 || options.pngCompression > 2))
        throw Exception("PNG compression must be 0, 1 or 2, not " + std::to_string(options.pngCompression) +
                        ".");

    const QImage reduced = prepare(image, options);
    switch (format) {
    case Format::Bmp:
        return detail::encodeBmp(reduced, options);
    case Format::Pcx:
        return detail::encodePcx(reduced, options);
    case Format::Dcx:
        return detail::encodeDcx(reduced, options);
    case Format::Tga:
        return detail::encodeTga(reduced, options);
    case Format::Jpeg:
        return detail::encodeJpeg(reduced, options);
    case Format::Png:
        return detail::encodePng(reduced, options);
    case Format::Tiff:
        return detail::encodeTiff(reduced, options);
    default:
        break;
    }
    throw Exception(formatName(format).toStdString() + " pictures cannot be written.");
}

void write(const QImage& image, const QString& path, Format format, const WriteOptions& options) {
    const QByteArray bytes = encode(image, format, options);
    AtomicFile file(QFile::encodeName(path).toStdString());
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
}

} // namespace picture
