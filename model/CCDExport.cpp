#include "CCDExport.h"
#include "FilePath.h"

#include "AtomicFile.h"

#include "CCDData.h"
#include "CCDFile.h"
#include "CCDRender.h"

#include "Exception.h"
#include "Picture.h"
#include "parallel.h"

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint8_t kTrueColor = picture::ifTrueColor;

picture::TImageFormat checkedPixelFormat(std::uint8_t pixelFormat) {
    if (pixelFormat > kTrueColor)
        throw Exception("Unknown pixel format " + std::to_string(int(pixelFormat)) + ".");
    return static_cast<picture::TImageFormat>(pixelFormat);
}

picture::TTiffCompression checkedTiffCompression(std::uint8_t compression) {
    if (compression > picture::tcJPEG)
        throw Exception("Unknown TIFF compression " + std::to_string(int(compression)) + ".");
    return static_cast<picture::TTiffCompression>(compression);
}

// A palette format stores, for every rendered colour, the nearest entry of the
// format's fixed palette: no optimised palette and no dithering.
QImage nearestFixedEntry(const QImage& trueColor, std::uint8_t pixelFormat) {
    return picture::reduce(trueColor, static_cast<picture::TImageFormat>(pixelFormat), false, false);
}

void writeGray(const CCDRender& renderer, const CCDFile* file, const QString& fileName,
               picture::Format format, picture::WriteOptions options) {
    if (!file || !file->data || !file->data->Pixels()) throw Exception("The document holds no gray image.");
    // A refused option fails before the (possibly long) render.
    if (format == picture::Format::Tiff)
        picture::checkTiffCompression(options.pixelFormat, options.tiffCompression);
    const QImage rendered = renderer.RenderToDIB(file, options.pixelFormat, &nearestFixedEntry);
    options.quantize = false;
    options.dither = false;
    picture::write(rendered, CCDExport::ExportFileName(fileName, picture::extension(format)), format,
                   options);
}

void writeColor(const QImage& source, const QString& fileName, picture::Format format,
                const picture::WriteOptions& options) {
    if (source.isNull()) throw Exception("There is no picture to write.");
    // The writer keeps a palette picture's own colours when they fit, so the
    // reduction must start from the colours, not from an older reduction.
    const QImage colors =
        source.format() == QImage::Format_BGR888 ? source : source.convertToFormat(QImage::Format_BGR888);
    if (colors.isNull()) throw Exception("Not enough memory to convert the picture.");
    picture::write(colors, CCDExport::ExportFileName(fileName, picture::extension(format)), format, options);
}

picture::WriteOptions colorOptions(std::uint8_t pixelFormat, bool quantize, bool dither) {
    picture::WriteOptions o;
    o.pixelFormat = checkedPixelFormat(pixelFormat);
    o.quantize = quantize;
    o.dither = dither;
    return o;
}

// ---- Composition ------------------------------------------------------------

struct Frame {
    const CCDData* data = nullptr;
    const std::uint8_t* lut = nullptr;
    int width = 0;
    float weight = 0.0f;

    std::uint8_t at(int x, int y) const {
        // Each frame at its own position, so frames of other widths line up.
        return lut[data->ToWeightedByte(y * width + x, weight)];
    }
};

struct Frames {
    Frame f[3];
    int width = 0;
    int height = 0;
};

Frames takeFrames(const CCDFile* first, const CCDFile* second, const CCDFile* third, const float* weights,
                  QImage* result) {
    if (!weights) throw Exception("The colour composition needs three weights.");
    if (!result) throw Exception("The colour composition needs a result picture.");
    Frames fs;
    const CCDFile* files[3] = {first, second, third};
    for (int j = 0; j < 3; ++j) {
        const CCDFile* file = files[j];
        if (!file || !file->data || !file->data->Pixels())
            throw Exception("Every frame of a colour composition must be a gray image.");
        Frame& f = fs.f[j];
        f.data = file->data.get();
        f.lut = f.data->GetCurve(file->curve).lut.data();
        f.width = f.data->Width();
        f.weight = weights[j];
        fs.width = j == 0 ? f.width : std::min(fs.width, f.width);
        fs.height = j == 0 ? f.data->Height() : std::min(fs.height, f.data->Height());
    }
    return fs;
}

QImage newResult(int width, int height) {
    QImage img(width, height, QImage::Format_BGR888);
    if (img.isNull()) throw Exception("Not enough memory for the colour picture.");
    return img;
}

// Fills rows of 3-byte pixels (stride `stride`) with put(a1, a2, a3, pixel).
template <class Put> void fillRows(const Frames& fs, std::uint8_t* base, std::size_t stride, Put put) {
    vexm5::parallelRows(fs.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = base + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < fs.width; ++x, p += 3)
                put(fs.f[0].at(x, y), fs.f[1].at(x, y), fs.f[2].at(x, y), p);
        }
    });
}

void composeDirect(const CCDFile* first, const CCDFile* second, const CCDFile* third, const float* weights,
                   QImage* result, bool complement) {
    const Frames fs = takeFrames(first, second, third, weights, result);
    QImage img = newResult(fs.width, fs.height);
    const std::uint8_t k = complement ? 255 : 0;
    fillRows(fs, img.bits(), static_cast<std::size_t>(img.bytesPerLine()),
             [k](std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t* p) {
                 p[0] = static_cast<std::uint8_t>(k ^ blue); // k ^ v is 255 - v for k = 255
                 p[1] = static_cast<std::uint8_t>(k ^ green);
                 p[2] = static_cast<std::uint8_t>(k ^ red);
             });
    *result = std::move(img);
}

// The three channel values go to OpenCV in the order the conversion names
// them (H, L, S or H, S, V); the _FULL codes spread hue 0..255 over the circle.
void composeConverted(const CCDFile* first, const CCDFile* second, const CCDFile* third, const float* weights,
                      QImage* result, int code) {
    const Frames fs = takeFrames(first, second, third, weights, result);
    QImage img = newResult(fs.width, fs.height);
    try {
        cv::Mat source(fs.height, fs.width, CV_8UC3);
        fillRows(fs, source.data, source.step[0],
                 [](std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t* p) {
                     p[0] = a1;
                     p[1] = a2;
                     p[2] = a3;
                 });
        cv::Mat target(fs.height, fs.width, CV_8UC3, img.bits(),
                       static_cast<std::size_t>(img.bytesPerLine()));
        cv::cvtColor(source, target, code);
        if (target.data != img.bits()) throw Exception("The colour conversion did not fill the picture.");
    } catch (const cv::Exception& e) {
        throw Exception(std::string("Colour conversion failed: ") + e.what());
    }
    *result = std::move(img);
}

// Compresses the file `from` into the atomic file `to`, which stays open.
void gzipInto(const std::string& from, AtomicFile& to) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
    if (!in) throw Exception("Cannot read \"" + from + "\": " + std::strerror(errno));
    // zlib closes what it is given, so it gets a copy of the descriptor.
    const int fd = ::dup(to.Descriptor());
    gzFile gz = fd >= 0 ? gzdopen(fd, "wb") : nullptr;
    if (!gz) {
        if (fd >= 0) ::close(fd);
        throw Exception("Cannot create \"" + to.Target() + "\": " + std::strerror(errno));
    }
    std::vector<char> buffer(1 << 20);
    bool failed = false;
    int error = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (n > 0 && gzwrite(gz, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
            error = errno;
            failed = true;
            break;
        }
        if (n < buffer.size()) {
            failed = std::ferror(in.get()) != 0;
            break;
        }
    }
    const int closed = gzclose(gz);
    if (closed != Z_OK && !error) error = errno;
    if (failed || closed != Z_OK)
        throw Exception("Cannot write the compressed file \"" + to.Target() + "\"" +
                        (error ? std::string(": ") + std::strerror(error) : std::string(".")));
}

} // namespace

CCDExport::CCDExport(const CCDRender& renderer) : renderer_(renderer) {}

// ---- Gray exporters -----------------------------------------------------------

bool CCDExport::SaveBMP(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const {
    writeGray(renderer_, file, fileName, picture::Format::Bmp, colorOptions(pixelFormat, false, false));
    return true;
}

bool CCDExport::SaveDCX(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const {
    writeGray(renderer_, file, fileName, picture::Format::Dcx, colorOptions(pixelFormat, false, false));
    return true;
}

bool CCDExport::SavePCX(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const {
    writeGray(renderer_, file, fileName, picture::Format::Pcx, colorOptions(pixelFormat, false, false));
    return true;
}

bool CCDExport::SaveTGA(const CCDFile* file, QString fileName, std::uint8_t pixelFormat) const {
    writeGray(renderer_, file, fileName, picture::Format::Tga, colorOptions(pixelFormat, false, false));
    return true;
}

bool CCDExport::SaveJPEG(const CCDFile* file, QString fileName, std::uint8_t pixelFormat,
                         std::uint8_t quality, bool progressive) const {
    picture::WriteOptions o = colorOptions(pixelFormat, false, false);
    o.jpegQuality = quality;
    o.progressive = progressive;
    writeGray(renderer_, file, fileName, picture::Format::Jpeg, o);
    return true;
}

bool CCDExport::SavePNG(const CCDFile* file, QString fileName, std::uint8_t pixelFormat,
                        std::uint8_t compression, bool interlaced) const {
    picture::WriteOptions o = colorOptions(pixelFormat, false, false);
    o.pngCompression = compression;
    o.interlaced = interlaced;
    writeGray(renderer_, file, fileName, picture::Format::Png, o);
    return true;
}

bool CCDExport::SaveTIFF(const CCDFile* file, QString fileName, std::uint8_t pixelFormat,
                         std::uint8_t compression) const {
    picture::WriteOptions o = colorOptions(pixelFormat, false, false);
    o.tiffCompression = checkedTiffCompression(compression);
    writeGray(renderer_, file, fileName, picture::Format::Tiff, o);
    return true;
}

// ---- Colour exporters ---------------------------------------------------------

bool CCDExport::SaveColorBMP(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither) {
    writeColor(picture, fileName, picture::Format::Bmp, colorOptions(pixelFormat, quantize, dither));
    return true;
}

bool CCDExport::SaveColorDCX(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither) {
    writeColor(picture, fileName, picture::Format::Dcx, colorOptions(pixelFormat, quantize, dither));
    return true;
}

bool CCDExport::SaveColorPCX(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither) {
    writeColor(picture, fileName, picture::Format::Pcx, colorOptions(pixelFormat, quantize, dither));
    return true;
}

bool CCDExport::SaveColorTGA(const QImage& picture, QString fileName, std::uint8_t pixelFormat, bool quantize,
                             bool dither) {
    writeColor(picture, fileName, picture::Format::Tga, colorOptions(pixelFormat, quantize, dither));
    return true;
}

bool CCDExport::SaveColorJPEG(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                              std::uint8_t quality, bool progressive, bool quantize, bool dither) {
    picture::WriteOptions o = colorOptions(pixelFormat, quantize, dither);
    o.jpegQuality = quality;
    o.progressive = progressive;
    writeColor(picture, fileName, picture::Format::Jpeg, o);
    return true;
}

bool CCDExport::SaveColorPNG(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                             std::uint8_t compression, bool interlaced, bool quantize, bool dither) {
    picture::WriteOptions o = colorOptions(pixelFormat, quantize, dither);
    o.pngCompression = compression;
    o.interlaced = interlaced;
    writeColor(picture, fileName, picture::Format::Png, o);
    return true;
}

bool CCDExport::SaveColorTIFF(const QImage& picture, QString fileName, std::uint8_t pixelFormat,
                              std::uint8_t compression, bool quantize, bool dither) {
    picture::WriteOptions o = colorOptions(pixelFormat, quantize, dither);
    o.tiffCompression = checkedTiffCompression(compression);
    writeColor(picture, fileName, picture::Format::Tiff, o);
    return true;
}

// ---- Composers ------------------------------------------------------------------

void CCDExport::ComposeRGB(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result) {
    composeDirect(first, second, third, weights, result, false);
}

void CCDExport::ComposeCMY(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result) {
    composeDirect(first, second, third, weights, result, true);
}

void CCDExport::ComposeHLS(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result) {
    composeConverted(first, second, third, weights, result, cv::COLOR_HLS2BGR_FULL);
}

void CCDExport::ComposeHSV(const CCDFile* first, const CCDFile* second, const CCDFile* third,
                           const float* weights, QImage* result) {
    composeConverted(first, second, third, weights, result, cv::COLOR_HSV2BGR_FULL);
}

// ---- Names and compressed FITS ----------------------------------------------------

QString CCDExport::ExportFileName(const QString& fileName, const QString& extension) {
    return filepath::ReplaceExtension(fileName, extension);
}

std::string CCDExport::ExportFileName(const std::string& fileName, const std::string& extension) {
    return filepath::ReplaceExtension(fileName, extension);
}

bool CCDExport::WriteFITSGzip(CCDFile* file, const std::string& fileName, PixelType pixelType) {
    if (!file) throw Exception("There is no document to write.");
    // The plain FITS goes to a private folder; only the compressed file is
    // made next to the target, under a temporary name until it is complete.
    // The target folder is tried first, so an unwritable one fails before
    // the FITS writer touches the document.
    AtomicFile out(fileName);
    QTemporaryDir work;
    if (!work.isValid())
        throw Exception("Cannot create a temporary folder: " + work.errorString().toStdString());
    const std::string plain = work.path().toStdString() + "/image.fit";
    if (!file->WriteFITS(plain, pixelType)) return false;
    gzipInto(plain, out);
    out.Commit();
    return true;
}
