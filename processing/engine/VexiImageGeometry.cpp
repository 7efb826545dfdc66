// Gray engine: shift, rotation, resize, square pixels and borders.
#include "VexiImage.h"

#include "CCDFile.h"
#include "EngineBuffers.h"
#include "Exception.h"
#include "Warp.h"
#include "parallel.h"
#include "vexg.h"
#include "vexm5.h"
#include "vexu.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

vexm5::Image& pixelsOf(CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    return *doc->data->image;
}

vexwarp::Plane<const float> sourcePlane(const vexm5::Image& img) {
    return {img.pixelsF(), img.width(), img.height(), static_cast<std::ptrdiff_t>(img.rowBytes())};
}

vexwarp::Plane<float> planeOf(vexm5::Image& img) {
    return {img.pixelsF(), img.width(), img.height(), static_cast<std::ptrdiff_t>(img.rowBytes())};
}

void warpDocument(CCDFile* doc, int width, int height, const vexwarp::AffineMap& forward, int interpolation,
                  float fill) {
    const vexwarp::AffineMap inverse = forward.Inverse();
    if (interpolation < vexwarp::Nearest || interpolation > vexwarp::Cubic) throw Exception("Unknown interpolation.");
    std::unique_ptr<vexm5::Image> source = enginebuffers::TakeSource(doc, width, height);
    vexwarp::WarpAffine(sourcePlane(*source), planeOf(*doc->data->image), inverse, interpolation, fill);
    enginebuffers::Release(std::move(source));
    doc->UpdateHeader(true);
}

} // namespace

void VexiImage::CheckImageSize(long long width, long long height) {
    if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide)
        throw Exception("Image width or height exceeds program limits.");
}

void VexiImage::RotatedSize(int width, int height, double angle, bool enlarge, int* newWidth, int* newHeight) {
    int w = width, h = height;
    if (enlarge) {
        if (!std::isfinite(angle)) throw Exception("Image width or height exceeds program limits.");
        int dx = 0, dy = 0;
        const VexgRect box = _BoundingRect(VexgRect{0, 0, width, height}, angle * M_PI / 180.0, &dx, &dy);
        w = box.right - box.left;
        h = box.bottom - box.top;
    }
    CheckImageSize(w, h);
    if (newWidth) *newWidth = w;
    if (newHeight) *newHeight = h;
}

int VexiImage::SquarePixelsHeight(int height, double pixelWidth, double pixelHeight) {
    if (!(pixelWidth > 0.0) || !(pixelHeight > 0.0) || !std::isfinite(pixelWidth) || !std::isfinite(pixelHeight))
        throw Exception("Pixel width and height must be above 0.");
    const double h = height * (pixelHeight / pixelWidth);
    if (!(h < 2.0 * MaxImageSide)) throw Exception("Image width or height exceeds program limits.");
    const int newHeight = _RoundToInt(h);
    return newHeight;
}

void VexiImage::ShiftImage(CCDFile* doc, double dx, double dy, int interpolation, float fill) {
    vexm5::Image& img = pixelsOf(doc);
    if (!std::isfinite(dx) || !std::isfinite(dy)) throw Exception("The shift is not a number.");
    warpDocument(doc, img.width(), img.height(), vexwarp::Translation(dx, dy), interpolation, fill);
}

void VexiImage::RotateImage(CCDFile* doc, double centreX, double centreY, double angle, int interpolation,
                            bool enlarge, float fill) {
    vexm5::Image& img = pixelsOf(doc);
    if (!std::isfinite(angle)) throw Exception("The angle is not a number.");
    int w = 0, h = 0;
    RotatedSize(img.width(), img.height(), angle, enlarge, &w, &h);
    vexwarp::AffineMap forward;
    if (enlarge) {
        // Turned about the corner (0, 0), then moved into the new canvas.
        int dx = 0, dy = 0;
        _BoundingRect(VexgRect{0, 0, img.width(), img.height()}, angle * M_PI / 180.0, &dx, &dy);
        forward = vexwarp::Translation(dx, dy).After(vexwarp::Rotation(angle));
    } else {
        if (!std::isfinite(centreX) || !std::isfinite(centreY)) throw Exception("The centre is not a number.");
        forward = vexwarp::RotationAbout(centreX, centreY, angle);
    }
    warpDocument(doc, w, h, forward, interpolation, fill);
}

void VexiImage::ResizeImage(CCDFile* doc, int width, int height, int interpolation) {
    vexm5::Image& img = pixelsOf(doc);
    CheckImageSize(width, height);
    if (interpolation < vexwarp::Nearest || interpolation > vexwarp::Cubic) throw Exception("Unknown interpolation.");
    (void)img;
    std::unique_ptr<vexm5::Image> source = enginebuffers::TakeSource(doc, width, height);
    vexwarp::Resize(sourcePlane(*source), planeOf(*doc->data->image), interpolation);
    enginebuffers::Release(std::move(source));
    doc->UpdateHeader(true);
}

void VexiImage::SquarePixels(CCDFile* doc, double pixelWidth, double pixelHeight, int interpolation) {
    vexm5::Image& img = pixelsOf(doc);
    ResizeImage(doc, img.width(), SquarePixelsHeight(img.height(), pixelWidth, pixelHeight), interpolation);
}

void VexiImage::AddBorder(CCDFile* doc, int top, int bottom, int left, int right, float fill) {
    vexm5::Image& img = pixelsOf(doc);
    if (top < 0 || bottom < 0 || left < 0 || right < 0) throw Exception("Border sizes must not be negative.");
    const long long w = static_cast<long long>(img.width()) + left + right;
    const long long h = static_cast<long long>(img.height()) + top + bottom;
    CheckImageSize(w, h);
    std::unique_ptr<vexm5::Image> source = enginebuffers::TakeSource(doc, static_cast<int>(w), static_cast<int>(h));
    vexm5::setFP(*doc->data->image, fill);
    vexm5::Image& dst = *doc->data->image;
    const int sw = source->width();
    vexm5::parallelRows(source->height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) std::copy(source->rowF(y), source->rowF(y) + sw, dst.rowF(y + top) + left);
    });
    enginebuffers::Release(std::move(source));
    doc->UpdateHeader(true);
}
