#include "VexiImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "parallel.h"
#include "vexg.h"
#include "vexm5.h"
#include "vexu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

VexiImage* GrayEngine = nullptr;

const char* const kDivideByZeroMessage = "Floating point division by zero";

namespace {

vexm5::Image& pixelsOf(CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    return *doc->data->image;
}

const char* const kSizeMessage = "Image width or height exceeds program limits.";

// The rectangle clipped to the image; an empty result is refused with the
// store's size message, as the allocation of such a region would be.
VexgRect clippedOrThrow(const vexm5::Image& img, const TRect* rect) {
    if (!rect) throw Exception(kSizeMessage);
    VexgRect bounds{0, 0, img.width(), img.height()};
    VexgRect r{rect->left, rect->top, rect->right, rect->bottom};
    VexgRect c = _AdjustRectBounds(&bounds, &r);
    if (c.right <= c.left || c.bottom <= c.top) throw Exception(kSizeMessage);
    return c;
}

// The largest magnitude among the finite pixels, from the store's last
// statistics (every operation ends with them).
double largestMagnitude(const CCDFile* doc) {
    return std::max(std::fabs(static_cast<double>(doc->data->min)),
                    std::fabs(static_cast<double>(doc->data->max)));
}

void refuseOverflow(double result) {
    if (result > FLT_MAX) throw Exception("Floating point overflow: the result does not fit a 32-bit float.");
}

// v * k on every pixel, in place.
void scalePixels(vexm5::Image& img, float k) {
    float* base = img.pixelsF();
    const std::size_t w = static_cast<std::size_t>(img.width());
    vexm5::parallelRows(img.height(), [=](int b, int e) {
        float* p = base + w * static_cast<std::size_t>(b);
        const std::size_t n = w * static_cast<std::size_t>(e - b);
        for (std::size_t i = 0; i < n; ++i)
            p[i] *= k;
    });
}

void offsetPixels(vexm5::Image& img, float k) {
    float* base = img.pixelsF();
    const std::size_t w = static_cast<std::size_t>(img.width());
    vexm5::parallelRows(img.height(), [=](int b, int e) {
        float* p = base + w * static_cast<std::size_t>(b);
        const std::size_t n = w * static_cast<std::size_t>(e - b);
        for (std::size_t i = 0; i < n; ++i)
            p[i] += k;
    });
}

} // namespace

void VexiImage::AddScalar(CCDFile* doc, float value) {
    vexm5::Image& img = pixelsOf(doc);
    if (!std::isfinite(value)) throw Exception("The constant is not a finite number.");
    refuseOverflow(largestMagnitude(doc) + std::fabs(static_cast<double>(value)));
    offsetPixels(img, value);
    doc->UpdateHeader(true);
}

void VexiImage::SubtractScalar(CCDFile* doc, float value) {
    AddScalar(doc, -value);
}

void VexiImage::MultiplyScalar(CCDFile* doc, float value) {
    vexm5::Image& img = pixelsOf(doc);
    if (!std::isfinite(value)) throw Exception("The constant is not a finite number.");
    refuseOverflow(largestMagnitude(doc) * std::fabs(static_cast<double>(value)));
    scalePixels(img, value);
    doc->UpdateHeader(true);
}

void VexiImage::DivideScalar(CCDFile* doc, float value) {
    vexm5::Image& img = pixelsOf(doc);
    // Dividing by 0 would change nothing yet flag the image: refused before
    // any pixel or flag is touched.
    if (value == 0.0f) throw Exception(kDivideByZeroMessage);
    const float k = 1.0f / value;
    if (!std::isfinite(k))
        throw Exception("Floating point overflow: the result does not fit a 32-bit float.");
    refuseOverflow(largestMagnitude(doc) * std::fabs(static_cast<double>(k)));
    scalePixels(img, k);
    doc->UpdateHeader(true);
}

void VexiImage::StretchImage(CCDFile* doc, float newMin, float newMax) {
    vexm5::Image& img = pixelsOf(doc);
    img.clearROI();
    float m = 0, M = 0;
    vexm5::minMaxFP(img, &m, &M);
    const int w = img.width();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y)
            _Convert(newMin, newMax, img.rowF(y), m, M, w);
    });
    doc->UpdateHeader(true);
}

void VexiImage::ThresholdImage(CCDFile* doc, float low, float high) {
    vexm5::Image& img = pixelsOf(doc);
    float* base = img.pixelsF();
    const std::size_t w = static_cast<std::size_t>(img.width());
    // Pixels strictly between the limits keep their value, which is what the
    // clamp gives them too; NaN stays NaN.
    vexm5::parallelRows(img.height(), [=](int b, int e) {
        float* p = base + w * static_cast<std::size_t>(b);
        const std::size_t n = w * static_cast<std::size_t>(e - b);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = p[i];
            p[i] = v < low ? low : (v > high ? high : v);
        }
    });
    doc->UpdateHeader(true);
}

void VexiImage::AddUniformNoise(CCDFile* doc, float low, float high) {
    vexm5::addUniformNoiseFP(pixelsOf(doc), low, high, 1000);
    doc->UpdateHeader(true);
}

void VexiImage::AddGaussianNoise(CCDFile* doc, float mean, float stdDev) {
    vexm5::addGaussianNoiseFP(pixelsOf(doc), mean, stdDev, 1000);
    doc->UpdateHeader(true);
}

void VexiImage::FillRegion(CCDFile* doc, const TRect* rect) {
    vexm5::Image& img = pixelsOf(doc);
    const VexgRect c = clippedOrThrow(img, rect);
    img.setROI(vexm5::createROI(0, c.left, c.top, c.right - c.left, c.bottom - c.top));
    vexm5::setFP(img, doc->data->min);
    img.clearROI();
    doc->UpdateHeader(true);
}

void VexiImage::CropImage(CCDFile* doc, const TRect* rect) {
    vexm5::Image& img = pixelsOf(doc);
    const VexgRect c = clippedOrThrow(img, rect);
    const int w = c.right - c.left, h = c.bottom - c.top;
    std::unique_ptr<vexm5::Image> old = vexm5::clone(img);
    if (!doc->data->Allocate(w, h, 0.0f, false)) throw Exception("Not enough memory for the cropped image.");
    vexm5::copyRegion(*old, c.left, c.top, w, h, *doc->data->image);
    doc->UpdateHeader(true);
}

void VexiImage::FlipTopBottom(CCDFile* doc) {
    vexm5::mirror(pixelsOf(doc), vexm5::FlipAxis::Horizontal);
    doc->UpdateHeader(true);
}

void VexiImage::FlipLeftRight(CCDFile* doc) {
    vexm5::mirror(pixelsOf(doc), vexm5::FlipAxis::Vertical);
    doc->UpdateHeader(true);
}
