// Neighbourhood filters of the imaging kit. Every filter is a correlation with
// its kernel's anchor over the output pixel (as cv::filter2D), reads past the
// edges as replicated edge pixels, writes a separate destination of the same
// size and kind, and runs parallel over rows with results that do not depend
// on the thread count.
#pragma once

#include "vexm5.h"

#include <cstddef>
#include <cstdint>

namespace vexm5 {

// Pixels owned by someone else (a picture's rows, which may be padded):
// `channels` interleaved bytes per pixel, rows `stride` bytes apart.
struct ByteView {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
    std::size_t stride = 0;
};

// The published 3x3 and 5x5 kernels of the fixed filters 0..10 (Prewitt
// vertical, Prewitt horizontal, Sobel vertical, Sobel horizontal, Laplacian,
// Laplacian 5x5, Gaussian, Gaussian 5x5, high pass, high pass 5x5, sharpen),
// row by row, already divided by their divisors, anchor at the centre.
struct FixedKernel {
    int size = 0;          // 3 or 5
    const float* values = nullptr;
};
// Throws Error for numbers above 10.
FixedKernel fixedKernel(int number);

// dst(x, y) = sum over (i, j) of k[j * cols + i] * src(x + i - anchorX, y + j - anchorY).
// One-channel float images of equal size; the anchor must lie inside the kernel.
void convolve2DFP(const Image& src, Image& dst, const float* k, int cols, int rows, int anchorX, int anchorY);
// A row kernel then a column kernel, each anchored at its centre (odd sizes).
void convolveSepFP(const Image& src, Image& dst, const float* kx, int nx, const float* ky, int ny);
// Smallest, largest and median value of each 3x3 neighbourhood.
void minFilter3FP(const Image& src, Image& dst);
void maxFilter3FP(const Image& src, Image& dst);
void medianFilter3FP(const Image& src, Image& dst);

// The same on interleaved bytes, each channel on its own; results are rounded
// to the nearest integer and saturated to 0..255.
void convolve2D8u(const ByteView& src, const ByteView& dst, const float* k, int cols, int rows, int anchorX,
                  int anchorY);
void blur3x3_8u(const ByteView& src, const ByteView& dst);
void minFilter3_8u(const ByteView& src, const ByteView& dst);
void maxFilter3_8u(const ByteView& src, const ByteView& dst);
void medianFilter3_8u(const ByteView& src, const ByteView& dst);

} // namespace vexm5
