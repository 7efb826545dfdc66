// The filters on a 4096 x 4096 float frame and a 4096 x 4096 colour picture,
// each beside the OpenCV calls that do the same work, in the same run. The
// engine's figures include its range rescaling and header update; the input
// is restored outside the timed part, so every pass filters the same pixels.
// All figures are warm (buffers touched before).
#include "CCDFile.h"
#include "RGBImage.h"
#include "VexiImage.h"
#include "filter.h"
#include "vexu.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

const std::vector<float>& skyPixels() {
    static const std::vector<float> p = [] {
        std::vector<float> v(static_cast<std::size_t>(kSide) * kSide);
        std::mt19937 rng(7);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        std::uniform_int_distribution<int> star(0, 999);
        for (float& x : v) x = 800.0f + sky(rng) + (star(rng) == 0 ? 40000.0f : 0.0f);
        return v;
    }();
    return p;
}

CCDFile& grayDoc() {
    static std::unique_ptr<CCDFile> doc = [] {
        auto f = std::make_unique<CCDFile>();
        f->InitMinimalHeader("bench.fit", kSide, kSide);
        std::memcpy(f->data->Pixels(), skyPixels().data(), skyPixels().size() * sizeof(float));
        return f;
    }();
    return *doc;
}

void restoreGray() {
    std::memcpy(grayDoc().data->Pixels(), skyPixels().data(), skyPixels().size() * sizeof(float));
}

cv::Mat grayMat() {
    static cv::Mat m(kSide, kSide, CV_32FC1, const_cast<float*>(skyPixels().data()));
    return m;
}

const QImage& colourSource() {
    static const QImage img = [] {
        QImage p(kSide, kSide, QImage::Format_BGR888);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> v(0, 255);
        for (int y = 0; y < kSide; ++y) {
            uchar* row = p.scanLine(y);
            for (int i = 0; i < kSide * 3; ++i) row[i] = static_cast<uchar>((v(rng) + 3 * (i / 3 % 64)) & 255);
        }
        return p;
    }();
    return img;
}

QImage& colourPicture() {
    static QImage p = colourSource().copy();
    return p;
}

void restoreColour() {
    QImage& p = colourPicture();
    std::memcpy(p.bits(), colourSource().constBits(), static_cast<std::size_t>(p.sizeInBytes()));
}

cv::Mat colourMat() {
    const QImage& s = colourSource();
    return cv::Mat(kSide, kSide, CV_8UC3, const_cast<uchar*>(s.constBits()), s.bytesPerLine());
}

const float kLaplace[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};

std::vector<float> userKernel9() {
    std::vector<float> k(81);
    for (int i = 0; i < 81; ++i) k[i] = _Gaussian2D(float(i % 9 - 4), float(i / 9 - 4), 2.0f);
    return k;
}

template <class F> void timed(benchmark::State& state, void (*restore)(), F f) {
    // One pass first, so buffers are touched and the figures are warm.
    if (restore) restore();
    f();
    for (auto _ : state) {
        state.PauseTiming();
        if (restore) restore();
        state.ResumeTiming();
        f();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
}

// ---- gray

void BM_Gray_Kit_Laplacian3x3(benchmark::State& s) {
    auto src = vexm5::allocateFP(kSide, kSide, true, 1.0f);
    std::memcpy(src->data(), skyPixels().data(), src->sizeBytes());
    auto dst = vexm5::allocateFP(kSide, kSide, true, 0.0f);
    timed(s, nullptr, [&] { vexm5::convolve2DFP(*src, *dst, kLaplace, 3, 3, 1, 1); });
}
// The rank filters at the kit's level (no range mapping, no header update).
void rankKit(benchmark::State& s, void (*f)(const vexm5::Image&, vexm5::Image&)) {
    auto src = vexm5::allocateFP(kSide, kSide, true, 1.0f);
    std::memcpy(src->data(), skyPixels().data(), src->sizeBytes());
    auto dst = vexm5::allocateFP(kSide, kSide, true, 0.0f);
    timed(s, nullptr, [&] { f(*src, *dst); });
}
void BM_Gray_Kit_Min(benchmark::State& s) { rankKit(s, vexm5::minFilter3FP); }
void BM_Gray_Kit_Max(benchmark::State& s) { rankKit(s, vexm5::maxFilter3FP); }
void BM_Gray_Kit_Median(benchmark::State& s) { rankKit(s, vexm5::medianFilter3FP); }
// What the engine's fixed filter adds to the kit: the range before and
// after, the mapping back, and the header update with its histogram.
void BM_Gray_CV_erode_normalize_hist(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f), hist;
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    timed(s, nullptr, [&] {
        double lo, hi;
        cv::minMaxLoc(grayMat(), &lo, &hi);
        cv::erode(grayMat(), dst, k, {-1, -1}, 1, cv::BORDER_REPLICATE);
        cv::normalize(dst, dst, lo, hi, cv::NORM_MINMAX);
        const int bins = 1024;
        const float range[] = {float(lo), float(hi) + 1.0f};
        const float* ranges[] = {range};
        const int channels = 0;
        cv::calcHist(&dst, 1, &channels, cv::Mat(), hist, 1, &bins, ranges);
    });
}
void BM_Gray_CV_filter2D_3x3(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    const cv::Mat k(3, 3, CV_32FC1, const_cast<float*>(kLaplace));
    timed(s, nullptr, [&] { cv::filter2D(grayMat(), dst, CV_32F, k, cv::Point(1, 1), 0, cv::BORDER_REPLICATE); });
}
void BM_Gray_Engine_Laplacian(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 4); });
}
void BM_Gray_Engine_LowPass1(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 12); });
}
// The same command in OpenCV: filter, then the min..max mapping.
void BM_Gray_CV_filter2D_3x3_normalize(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    const cv::Mat k(3, 3, CV_32FC1, const_cast<float*>(kLaplace));
    timed(s, nullptr, [&] {
        double lo, hi;
        cv::minMaxLoc(grayMat(), &lo, &hi);
        cv::filter2D(grayMat(), dst, CV_32F, k, cv::Point(1, 1), 0, cv::BORDER_REPLICATE);
        cv::normalize(dst, dst, lo, hi, cv::NORM_MINMAX);
    });
}
void BM_Gray_Engine_UserKernel9x9(benchmark::State& s) {
    const std::vector<float> k = userKernel9();
    timed(s, restoreGray, [&] { GrayEngine->ConvolveKernel(&grayDoc(), 9, 9, 4, 4, k.data()); });
}
void BM_Gray_CV_filter2D_9x9(benchmark::State& s) {
    const std::vector<float> kv = userKernel9();
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    const cv::Mat k(9, 9, CV_32FC1, const_cast<float*>(kv.data()));
    timed(s, nullptr, [&] { cv::filter2D(grayMat(), dst, CV_32F, k, cv::Point(4, 4), 0, cv::BORDER_REPLICATE); });
}
void BM_Gray_Engine_Min(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 15); });
}
void BM_Gray_Engine_Max(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 16); });
}
void BM_Gray_CV_erode(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    timed(s, nullptr, [&] { cv::erode(grayMat(), dst, k, {-1, -1}, 1, cv::BORDER_REPLICATE); });
}
void BM_Gray_CV_dilate(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    timed(s, nullptr, [&] { cv::dilate(grayMat(), dst, k, {-1, -1}, 1, cv::BORDER_REPLICATE); });
}
void BM_Gray_Engine_Median(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 17); });
}
void BM_Gray_Engine_Despeckle(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->FilterImage(&grayDoc(), 18); });
}
void BM_Gray_CV_medianBlur3(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_32FC1, 0.0f);
    timed(s, nullptr, [&] { cv::medianBlur(grayMat(), dst, 3); });
}
void BM_Gray_Engine_UnsharpMask(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->ApplyUnsharpMask(&grayDoc(), 1.0f, 1.0f, 10.0f); });
}
void BM_Gray_Engine_DDP(benchmark::State& s) {
    timed(s, restoreGray, [] { GrayEngine->ApplyDDP(&grayDoc(), 1.0f, 0.0f, 1000, 10); });
}
// Radius 1 is sigma 2 over 9 weights.
void BM_Gray_CV_GaussianBlur_addWeighted(benchmark::State& s) {
    float* w = nullptr;
    const int n = _Gaussian1D(1.0f, &w);
    std::free(w);
    cv::Mat blur(kSide, kSide, CV_32FC1, 0.0f), out(kSide, kSide, CV_32FC1, 0.0f);
    timed(s, nullptr, [&] {
        cv::GaussianBlur(grayMat(), blur, {n, n}, 2.0, 2.0, cv::BORDER_REPLICATE);
        cv::addWeighted(grayMat(), 2.0, blur, -1.0, 0.0, out);
    });
}

// ---- colour

void BM_Colour_Engine_LowPass1(benchmark::State& s) {
    timed(s, restoreColour, [] { ColorEngine->FilterImage(&colourPicture(), 12); });
}
void BM_Colour_Engine_Laplacian(benchmark::State& s) {
    timed(s, restoreColour, [] { ColorEngine->FilterImage(&colourPicture(), 4); });
}
void BM_Colour_Engine_CustomKernel(benchmark::State& s) {
    const int k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    timed(s, restoreColour, [&] { ColorEngine->ConvolveKernel(&colourPicture(), k, 16, 0); });
}
void BM_Colour_CV_filter2D_3x3(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_8UC3);
    float kv[9];
    for (float& v : kv) v = 0.1f;
    kv[4] = 0.2f;
    const cv::Mat k(3, 3, CV_32FC1, kv);
    timed(s, nullptr, [&] { cv::filter2D(colourMat(), dst, -1, k, {1, 1}, 0, cv::BORDER_REPLICATE); });
}
void BM_Colour_Engine_Min(benchmark::State& s) {
    timed(s, restoreColour, [] { ColorEngine->FilterImage(&colourPicture(), 15); });
}
void BM_Colour_CV_erode(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_8UC3);
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    timed(s, nullptr, [&] { cv::erode(colourMat(), dst, k, {-1, -1}, 1, cv::BORDER_REPLICATE); });
}
void BM_Colour_Engine_Median(benchmark::State& s) {
    timed(s, restoreColour, [] { ColorEngine->FilterImage(&colourPicture(), 17); });
}
void BM_Colour_CV_medianBlur3(benchmark::State& s) {
    cv::Mat dst(kSide, kSide, CV_8UC3);
    timed(s, nullptr, [&] { cv::medianBlur(colourMat(), dst, 3); });
}
void BM_Colour_Engine_UnsharpMask(benchmark::State& s) {
    timed(s, restoreColour, [] { ColorEngine->ApplyUnsharpMask(&colourPicture(), 1.0f, 1.0f, 10.0f); });
}
void BM_Colour_CV_GaussianBlur_addWeighted(benchmark::State& s) {
    float* w = nullptr;
    const int n = _Gaussian1D(1.0f, &w);
    std::free(w);
    cv::Mat blur(kSide, kSide, CV_8UC3), out(kSide, kSide, CV_8UC3);
    timed(s, nullptr, [&] {
        cv::GaussianBlur(colourMat(), blur, {n, n}, 2.0, 2.0, cv::BORDER_REPLICATE);
        cv::addWeighted(colourMat(), 2.0, blur, -1.0, 0.0, out);
    });
}

struct Engines {
    Engines() {
        GrayEngine = new VexiImage;
        ColorEngine = new RGBImage;
    }
} engines;

} // namespace

#define VEXI_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
VEXI_BENCH(BM_Gray_Kit_Laplacian3x3);
VEXI_BENCH(BM_Gray_CV_filter2D_3x3);
VEXI_BENCH(BM_Gray_Engine_Laplacian);
VEXI_BENCH(BM_Gray_Engine_LowPass1);
VEXI_BENCH(BM_Gray_CV_filter2D_3x3_normalize);
VEXI_BENCH(BM_Gray_Engine_UserKernel9x9);
VEXI_BENCH(BM_Gray_CV_filter2D_9x9);
VEXI_BENCH(BM_Gray_Kit_Min);
VEXI_BENCH(BM_Gray_Kit_Max);
VEXI_BENCH(BM_Gray_Kit_Median);
VEXI_BENCH(BM_Gray_CV_erode_normalize_hist);
VEXI_BENCH(BM_Gray_Engine_Min);
VEXI_BENCH(BM_Gray_CV_erode);
VEXI_BENCH(BM_Gray_Engine_Max);
VEXI_BENCH(BM_Gray_CV_dilate);
VEXI_BENCH(BM_Gray_Engine_Median);
VEXI_BENCH(BM_Gray_Engine_Despeckle);
VEXI_BENCH(BM_Gray_CV_medianBlur3);
VEXI_BENCH(BM_Gray_Engine_UnsharpMask);
VEXI_BENCH(BM_Gray_Engine_DDP);
VEXI_BENCH(BM_Gray_CV_GaussianBlur_addWeighted);
VEXI_BENCH(BM_Colour_Engine_LowPass1);
VEXI_BENCH(BM_Colour_Engine_Laplacian);
VEXI_BENCH(BM_Colour_Engine_CustomKernel);
VEXI_BENCH(BM_Colour_CV_filter2D_3x3);
VEXI_BENCH(BM_Colour_Engine_Min);
VEXI_BENCH(BM_Colour_CV_erode);
VEXI_BENCH(BM_Colour_Engine_Median);
VEXI_BENCH(BM_Colour_CV_medianBlur3);
VEXI_BENCH(BM_Colour_Engine_UnsharpMask);
VEXI_BENCH(BM_Colour_CV_GaussianBlur_addWeighted);
