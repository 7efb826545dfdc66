#include "RGBImage.h"

#include "Exception.h"
#include "parallel.h"
#include "vexg.h"
#include "vexm5.h"

#include <QImage>

#include <cstring>

RGBImage* ColorEngine = nullptr;

namespace {

QImage& bgr(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888)
        *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

VexgRect clipped(const QImage& img, const TRect* rect) {
    VexgRect bounds{0, 0, img.width(), img.height()};
    VexgRect r{rect->left, rect->top, rect->right, rect->bottom};
    return _AdjustRectBounds(&bounds, &r);
}

} // namespace

void RGBImage::FillRegion(QImage* picture, const TRect* rect) {
    QImage& img = bgr(picture);
    if (!rect) return;
    VexgRect c = clipped(img, rect);
    if (c.right <= c.left || c.bottom <= c.top) return;
    const std::size_t bytes = static_cast<std::size_t>(c.right - c.left) * 3;
    uchar* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    for (int y = c.top; y < c.bottom; ++y)
        std::memset(bits + y * stride + c.left * 3, 0, bytes);
}

void RGBImage::CropImage(QImage* picture, const TRect* rect) {
    QImage& img = bgr(picture);
    if (!rect) return;
    VexgRect c = clipped(img, rect);
    if (c.right <= c.left || c.bottom <= c.top) return;
    img = img.copy(c.left, c.top, c.right - c.left, c.bottom - c.top);
}

void RGBImage::FlipTopBottom(QImage* picture) {
    bgr(picture).mirror(false, true);
}

void RGBImage::FlipLeftRight(QImage* picture) {
    bgr(picture).mirror(true, false);
}
