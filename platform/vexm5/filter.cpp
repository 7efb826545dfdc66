#include "filter.h"

#include "parallel.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace vexm5 {

namespace {

// Row by row, not yet divided; the divisor follows each table.
const float kPrewittV[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
const float kPrewittH[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
const float kSobelV[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const float kSobelH[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const float kLaplace3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const float kLaplace5[25] = {-1, -3, -4, -3, -1, -3, 0, 6, 0, -3, -4, 6, 20, 6, -4, -3, 0, 6, 0, -3, -1, -3, -4, -3, -1};
const float kGauss3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
const float kGauss5[25] = {2,  7,  12, 7,  2,  7, 31, 52, 31, 7, 12, 52, 127,
                           52, 12, 7,  31, 52, 31, 7, 2,  7,  12, 7, 2};
const float kHiPass3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const float kHiPass5[25] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 24,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
const float kSharpen3[9] = {-1, -1, -1, -1, 16, -1, -1, -1, -1};

struct RawKernel {
    int size;
    const float* values;
    float divisor;
};
const RawKernel kRaw[11] = {
    {3, kPrewittV, 1},  {3, kPrewittH, 1}, {3, kSobelV, 1},   {3, kSobelH, 1},
    {3, kLaplace3, 1},  {5, kLaplace5, 1}, {3, kGauss3, 16},  {5, kGauss5, 571},
    {3, kHiPass3, 1},   {5, kHiPass5, 1},  {3, kSharpen3, 8},
};

struct Divided {
    float values[11][25];
    Divided() {
        for (int n = 0; n < 11; ++n)
            for (int i = 0; i < kRaw[n].size * kRaw[n].size; ++i) values[n][i] = kRaw[n].values[i] / kRaw[n].divisor;
    }
};

void requireF1(const Image& img, const char* op) {
    if (img.depth() != Depth::F32 || img.channels() != 1)
        throw Error(std::string(op) + " needs a one-channel float image.");
}

void requirePair(const Image& src, const Image& dst, const char* op) {
    requireF1(src, op);
    requireF1(dst, op);
    if (src.width() != dst.width() || src.height() != dst.height())
        throw Error(std::string(op) + ": source and destination differ in size.");
    if (src.data() == dst.data()) throw Error(std::string(op) + " cannot work in place.");
}

cv::Mat matOf(const Image& img) {
    return cv::Mat(img.height(), img.width(), CV_32FC1, const_cast<std::uint8_t*>(img.data()), img.rowBytes());
}

cv::Mat matOf(const ByteView& v) {
    return cv::Mat(v.height, v.width, CV_8UC(v.channels), v.data, v.stride);
}

void requirePair(const ByteView& src, const ByteView& dst, const char* op) {
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || src.channels < 1 || src.channels > 4)
        throw Error(std::string(op) + ": empty or unsupported picture.");
    if (src.width != dst.width || src.height != dst.height || src.channels != dst.channels)
        throw Error(std::string(op) + ": source and destination differ in size.");
    if (src.stride < static_cast<std::size_t>(src.width) * src.channels ||
        dst.stride < static_cast<std::size_t>(dst.width) * dst.channels)
        throw Error(std::string(op) + ": row stride too small.");
    if (src.data == dst.data) throw Error(std::string(op) + " cannot work in place.");
}

void requireKernel(int cols, int rows, int anchorX, int anchorY, const float* k, const char* op) {
    if (!k || cols < 1 || rows < 1) throw Error(std::string(op) + ": empty kernel.");
    if (anchorX < 0 || anchorX >= cols || anchorY < 0 || anchorY >= rows)
        throw Error(std::string(op) + ": the anchor lies outside the kernel.");
}

const cv::Mat& box3() {
    static const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    return k;
}

} // namespace

FixedKernel fixedKernel(int number) {
    static const Divided divided;
    if (number < 0 || number > 10) throw Error("Unknown fixed filter " + std::to_string(number) + ".");
    return {kRaw[number].size, divided.values[number]};
}

void convolve2DFP(const Image& src, Image& dst, const float* k, int cols, int rows, int anchorX, int anchorY) {
    requirePair(src, dst, "convolve2DFP");
    requireKernel(cols, rows, anchorX, anchorY, k, "convolve2DFP");
    cv::Mat kernel(rows, cols, CV_32FC1, const_cast<float*>(k));
    cv::Mat out = matOf(dst);
    cv::filter2D(matOf(src), out, CV_32F, kernel, cv::Point(anchorX, anchorY), 0.0, cv::BORDER_REPLICATE);
}

void convolveSepFP(const Image& src, Image& dst, const float* kx, int nx, const float* ky, int ny) {
    requirePair(src, dst, "convolveSepFP");
    if (!kx || !ky || nx < 1 || ny < 1 || nx % 2 == 0 || ny % 2 == 0)
        throw Error("convolveSepFP: kernels must have an odd number of weights.");
    const cv::Mat in = matOf(src), out = matOf(dst);
    const cv::Mat rowKernel(1, nx, CV_32FC1, const_cast<float*>(kx));
    const cv::Mat colKernel(ny, 1, CV_32FC1, const_cast<float*>(ky));
    // In row bands: a band of the whole image reads the rows around it from
    // the image itself (the border is replicated only at the image's own
    // edges), so every output row is the one a single call gives, while a
    // large kernel shares the cores and a cancel is seen between bands.
    parallelRows(src.height(), [&](int b, int e) {
        cv::Mat band = out.rowRange(b, e);
        cv::sepFilter2D(in.rowRange(b, e), band, CV_32F, rowKernel, colKernel, cv::Point(-1, -1), 0.0,
                        cv::BORDER_REPLICATE);
    }, 32);
}

void minFilter3FP(const Image& src, Image& dst) {
    requirePair(src, dst, "minFilter3FP");
    cv::Mat out = matOf(dst);
    cv::erode(matOf(src), out, box3(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void maxFilter3FP(const Image& src, Image& dst) {
    requirePair(src, dst, "maxFilter3FP");
    cv::Mat out = matOf(dst);
    cv::dilate(matOf(src), out, box3(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void medianFilter3FP(const Image& src, Image& dst) {
    requirePair(src, dst, "medianFilter3FP");
    cv::Mat out = matOf(dst);
    cv::medianBlur(matOf(src), out, 3);
}

void convolve2D8u(const ByteView& src, const ByteView& dst, const float* k, int cols, int rows, int anchorX,
                  int anchorY) {
    requirePair(src, dst, "convolve2D8u");
    requireKernel(cols, rows, anchorX, anchorY, k, "convolve2D8u");
    cv::Mat kernel(rows, cols, CV_32FC1, const_cast<float*>(k));
    cv::Mat out = matOf(dst);
    cv::filter2D(matOf(src), out, -1, kernel, cv::Point(anchorX, anchorY), 0.0, cv::BORDER_REPLICATE);
}

void blur3x3_8u(const ByteView& src, const ByteView& dst) {
    requirePair(src, dst, "blur3x3_8u");
    cv::Mat out = matOf(dst);
    cv::blur(matOf(src), out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

void minFilter3_8u(const ByteView& src, const ByteView& dst) {
    requirePair(src, dst, "minFilter3_8u");
    cv::Mat out = matOf(dst);
    cv::erode(matOf(src), out, box3(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void maxFilter3_8u(const ByteView& src, const ByteView& dst) {
    requirePair(src, dst, "maxFilter3_8u");
    cv::Mat out = matOf(dst);
    cv::dilate(matOf(src), out, box3(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void medianFilter3_8u(const ByteView& src, const ByteView& dst) {
    requirePair(src, dst, "medianFilter3_8u");
    cv::Mat out = matOf(dst);
    cv::medianBlur(matOf(src), out, 3);
}

} // namespace vexm5
