#include "VexiImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "vexg.h"
#include "parallel.h"
#include "vexm5.h"
#include "vexu.h"

#include <memory>

VexiImage* GrayEngine = nullptr;

namespace {

vexm5::Image& pixelsOf(CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    return *doc->data->image;
}

} // namespace

void VexiImage::AddScalar(CCDFile* doc, float value) {
    vexm5::addScalarFP(pixelsOf(doc), value);
    doc->UpdateHeader(true);
}

void VexiImage::SubtractScalar(CCDFile* doc, float value) {
    vexm5::addScalarFP(pixelsOf(doc), -value);
    doc->UpdateHeader(true);
}

void VexiImage::MultiplyScalar(CCDFile* doc, float value) {
    vexm5::multiplyScalarFP(pixelsOf(doc), value);
    doc->UpdateHeader(true);
}

void VexiImage::DivideScalar(CCDFile* doc, float value) {
    vexm5::Image& img = pixelsOf(doc);
    if (value != 0.0f) vexm5::multiplyScalarFP(img, 1.0f / value);
    doc->UpdateHeader(true);
}

void VexiImage::StretchImage(CCDFile* doc, float newMin, float newMax) {
    vexm5::Image& img = pixelsOf(doc);
    img.clearROI();
    float m = 0, M = 0;
    vexm5::minMaxFP(img, &m, &M);
    const int w = img.width();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) _Convert(newMin, newMax, img.rowF(y), m, M, w);
    });
    doc->UpdateHeader(true);
}

void VexiImage::ThresholdImage(CCDFile* doc, float low, float high) {
    vexm5::Image& img = pixelsOf(doc);
    const int w = img.width();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            float* p = img.rowF(y);
            for (int x = 0; x < w; ++x)
                if (p[x] <= low || p[x] >= high) p[x] = _Threshold(p[x], low, high);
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
    if (!rect) return;
    VexgRect bounds{0, 0, img.width(), img.height()};
    VexgRect r{rect->left, rect->top, rect->right, rect->bottom};
    VexgRect c = _AdjustRectBounds(&bounds, &r);
    if (c.right > c.left && c.bottom > c.top) {
        img.setROI(vexm5::createROI(0, c.left, c.top, c.right - c.left, c.bottom - c.top));
        vexm5::setFP(img, doc->data->min);
        img.clearROI();
    }
    doc->UpdateHeader(true);
}

void VexiImage::CropImage(CCDFile* doc, const TRect* rect) {
    vexm5::Image& img = pixelsOf(doc);
    if (!rect) return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (rect->left < 0 || rect->top < 0 || rect->right > img.width() || rect->bottom > img.height() || w < 1 ||
        h < 1) {
        // The store's own message for sizes it cannot take; a rectangle
        // reaching outside the image would read outside the pixels.
        if (w < 1 || h < 1) throw Exception("Image width or height exceeds program limits.");
        throw Exception("The crop rectangle lies outside the image.");
    }
    std::unique_ptr<vexm5::Image> old = vexm5::clone(img);
    if (!doc->data->Allocate(w, h, 0.0f, false)) throw Exception("Not enough memory for the cropped image.");
    vexm5::copyRegion(*old, rect->left, rect->top, w, h, *doc->data->image);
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
