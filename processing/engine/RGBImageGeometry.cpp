// Colour engine: resize, border, rotation and shift of 24-bit pictures.
#include "RGBImage.h"

#include "Exception.h"
#include "Resample.h"
#include "VexiImage.h"
#include "Warp.h"
#include "parallel.h"
#include "vexg.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstring>

namespace {

QImage& bgr(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888) *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

vexwarp::Plane<const std::uint8_t> constPlane(const QImage& img) {
    return {img.constBits(), img.width(), img.height(), static_cast<std::ptrdiff_t>(img.bytesPerLine())};
}

vexwarp::Plane<std::uint8_t> plane(QImage& img) {
    return {img.bits(), img.width(), img.height(), static_cast<std::ptrdiff_t>(img.bytesPerLine())};
}

void fillBytes(const QColor& c, std::uint8_t out[3]) {
    out[0] = static_cast<std::uint8_t>(c.blue());
    out[1] = static_cast<std::uint8_t>(c.green());
    out[2] = static_cast<std::uint8_t>(c.red());
}

QImage newPicture(int width, int height) {
    VexiImage::CheckImageSize(width, height);
    QImage out(width, height, QImage::Format_BGR888);
    if (out.isNull()) throw Exception("Not enough memory for the new picture.");
    return out;
}

void warpPicture(QImage& img, int width, int height, const vexwarp::AffineMap& forward, int interpolation,
                 const QColor& fill) {
    const vexwarp::AffineMap inverse = forward.Inverse();
    if (interpolation < vexwarp::Nearest || interpolation > vexwarp::Cubic) throw Exception("Unknown interpolation.");
    QImage out = newPicture(width, height);
    std::uint8_t f[3];
    fillBytes(fill, f);
    vexwarp::WarpAffineBGR(constPlane(img), plane(out), inverse, interpolation, f);
    img = std::move(out);
}

} // namespace

void RGBImage::ResizeImage(QImage* picture, int width, int height, int filter) {
    QImage& img = bgr(picture);
    vexresample::FilterSupport(filter);
    QImage out = newPicture(width, height);
    vexresample::ResizeBGR(constPlane(img), plane(out), filter);
    img = std::move(out);
}

void RGBImage::AddBorder(QImage* picture, int top, int bottom, int left, int right, const QColor& fill) {
    QImage& img = bgr(picture);
    if (top < 0 || bottom < 0 || left < 0 || right < 0) throw Exception("Border sizes must not be negative.");
    const long long w = static_cast<long long>(img.width()) + left + right;
    const long long h = static_cast<long long>(img.height()) + top + bottom;
    VexiImage::CheckImageSize(w, h);
    if (w == img.width() && h == img.height()) return;
    QImage out = newPicture(static_cast<int>(w), static_cast<int>(h));
    std::uint8_t f[3];
    fillBytes(fill, f);
    const QImage& src = img;
    const uchar* sbits = src.constBits();
    uchar* dbits = out.bits();
    const qsizetype ss = src.bytesPerLine(), ds = out.bytesPerLine();
    const int sw3 = src.width() * 3, sh = src.height(), ow = out.width();
    vexm5::parallelRows(out.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            uchar* d = dbits + ds * y;
            const int sy = y - top;
            const bool inside = sy >= 0 && sy < sh;
            for (int x = 0; x < ow; ++x) {
                if (inside && x == left) {
                    std::memcpy(d + 3 * x, sbits + ss * sy, static_cast<std::size_t>(sw3));
                    x += src.width() - 1;
                    continue;
                }
                d[3 * x] = f[0];
                d[3 * x + 1] = f[1];
                d[3 * x + 2] = f[2];
            }
        }
    });
    img = std::move(out);
}

void RGBImage::RotateImage(QImage* picture, double centreX, double centreY, double angle, int interpolation,
                           bool enlarge, const QColor& fill) {
    QImage& img = bgr(picture);
    if (!std::isfinite(angle)) throw Exception("The angle is not a number.");
    int w = 0, h = 0;
    VexiImage::RotatedSize(img.width(), img.height(), angle, enlarge, &w, &h);
    vexwarp::AffineMap forward;
    if (enlarge) {
        int dx = 0, dy = 0;
        _BoundingRect(VexgRect{0, 0, img.width(), img.height()}, angle * M_PI / 180.0, &dx, &dy);
        forward = vexwarp::Translation(dx, dy).After(vexwarp::Rotation(angle));
    } else {
        if (!std::isfinite(centreX) || !std::isfinite(centreY)) throw Exception("The centre is not a number.");
        // The centre is the point the user gave, rows counted from the top.
        forward = vexwarp::RotationAbout(centreX, centreY, angle);
    }
    warpPicture(img, w, h, forward, interpolation, fill);
}

void RGBImage::ShiftImage(QImage* picture, double dx, double dy, int channel, int interpolation,
                          const QColor& fill) {
    QImage& img = bgr(picture);
    if (!std::isfinite(dx) || !std::isfinite(dy)) throw Exception("The shift is not a number.");
    if (channel < 0 || channel > 3) throw Exception("Unknown colour channel.");
    if (channel == 0) {
        warpPicture(img, img.width(), img.height(), vexwarp::Translation(dx, dy), interpolation, fill);
        return;
    }
    QImage moved = img.copy();
    warpPicture(moved, img.width(), img.height(), vexwarp::Translation(dx, dy), interpolation, fill);
    const int c = channel - 1, w = img.width();
    const uchar* mbits = moved.constBits();
    uchar* ibits = img.bits();
    const qsizetype ms = moved.bytesPerLine(), is = img.bytesPerLine();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y)
            for (int x = 0; x < w; ++x) ibits[is * y + 3 * x + c] = mbits[ms * y + 3 * x + c];
    });
}
