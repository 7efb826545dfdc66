// The gray engine's whole-image passes on a 4096 x 4096 float frame, each
// beside its peer in the same run: a plain single-threaded memory pass for
// the measurements, the matching OpenCV call for the point operations. The
// engine's operations include the header update every operation ends with.
#include "CCDFile.h"
#include "VexiImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <random>

namespace {

constexpr int kSide = 4096;

// A sky-like frame: a skewed background with a sprinkle of bright stars.
CCDFile& document() {
    static const std::unique_ptr<CCDFile> doc = [] {
        auto f = std::make_unique<CCDFile>();
        f->InitMinimalHeader("bench.fit", kSide, kSide);
        std::mt19937 rng(42);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        std::uniform_int_distribution<int> star(0, 999);
        float* p = f->data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i)
            p[i] = 800.0f + sky(rng) + (star(rng) == 0 ? 40000.0f : 0.0f);
        f->UpdateHeader(false);
        return f;
    }();
    return *doc;
}

cv::Mat matOf(CCDFile& f) {
    return cv::Mat(kSide, kSide, CV_32F, f.data->Pixels());
}

VexiImage engine;
const TRect kWhole{0, 0, kSide, kSide};

void pixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
}

// Peer of the measurements: one read of every pixel on one core.
void BM_MemoryPass(benchmark::State& state) {
    const float* p = document().data->Pixels();
    for (auto _ : state) {
        double s[8] = {};
        for (std::size_t i = 0; i < std::size_t(kSide) * kSide; i += 8)
            for (int k = 0; k < 8; ++k)
                s[k] += p[i + k];
        benchmark::DoNotOptimize(s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7]);
    }
    pixels(state);
}

void BM_StatisticsAndHistogram(benchmark::State& state) {
    std::vector<std::int64_t> bins(1024);
    for (auto _ : state) {
        double mean, median, sd;
        float mn, mx;
        std::int64_t peak;
        engine.RegionStatistics(&document(), &kWhole, &mean, &median, &sd, &mn, &mx);
        engine.ComputeHistogram(&document(), &kWhole, bins.data(), 1024, &peak);
        benchmark::DoNotOptimize(mean + median + sd + peak);
    }
    pixels(state);
}

void BM_CvMeanStdDevCalcHist(benchmark::State& state) {
    cv::Mat m = matOf(document());
    for (auto _ : state) {
        cv::Scalar mean, sd;
        cv::meanStdDev(m, mean, sd);
        double mn, mx;
        cv::minMaxLoc(m, &mn, &mx);
        const int bins = 1024;
        const float range[] = {static_cast<float>(mn), static_cast<float>(mx) * 1.0000001f};
        const float* ranges[] = {range};
        const int channel = 0;
        cv::Mat hist;
        cv::calcHist(&m, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
        benchmark::DoNotOptimize(mean[0] + sd[0] + hist.at<float>(0));
    }
    pixels(state);
}

void BM_SigmaClippedBackground(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.SigmaClippedBackground(&document(), 100.0f, 3.0f, 10));
    pixels(state);
}

void BM_MultiplyScalar(benchmark::State& state) {
    bool up = true;
    for (auto _ : state) {
        engine.MultiplyScalar(&document(), up ? 2.0f : 0.5f);
        up = !up;
    }
    pixels(state);
}

void BM_CvMultiply(benchmark::State& state) {
    cv::Mat m = matOf(document());
    bool up = true;
    for (auto _ : state) {
        cv::multiply(m, cv::Scalar(up ? 2.0 : 0.5), m);
        up = !up;
    }
    pixels(state);
}

void BM_StretchImage(benchmark::State& state) {
    for (auto _ : state)
        engine.StretchImage(&document(), 0.0f, 65535.0f);
    pixels(state);
}

void BM_CvNormalize(benchmark::State& state) {
    cv::Mat m = matOf(document());
    for (auto _ : state)
        cv::normalize(m, m, 0.0, 65535.0, cv::NORM_MINMAX);
    pixels(state);
}

void BM_ThresholdImage(benchmark::State& state) {
    for (auto _ : state)
        engine.ThresholdImage(&document(), 900.0f, 40000.0f);
    pixels(state);
}

void BM_CvMinMax(benchmark::State& state) {
    cv::Mat m = matOf(document());
    for (auto _ : state) {
        cv::max(m, 900.0, m);
        cv::min(m, 40000.0, m);
    }
    pixels(state);
}

void BM_FlipTopBottom(benchmark::State& state) {
    for (auto _ : state)
        engine.FlipTopBottom(&document());
    pixels(state);
}

void BM_FlipLeftRight(benchmark::State& state) {
    for (auto _ : state)
        engine.FlipLeftRight(&document());
    pixels(state);
}

void BM_CvFlip(benchmark::State& state) {
    cv::Mat m = matOf(document());
    const int code = static_cast<int>(state.range(0));
    for (auto _ : state)
        cv::flip(m, m, code);
    pixels(state);
    state.SetLabel(code == 0 ? "top-bottom" : "left-right");
}

// The header update alone, which every engine operation ends with.
void BM_UpdateHeader(benchmark::State& state) {
    const int threads = cv::getNumThreads();
    if (state.range(0)) cv::setNumThreads(1);
    for (auto _ : state)
        document().UpdateHeader(true);
    cv::setNumThreads(threads);
    pixels(state);
    state.SetLabel(state.range(0) ? "1 core" : "all cores");
}

} // namespace

#define ENGINE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
ENGINE_BENCH(BM_MemoryPass);
ENGINE_BENCH(BM_StatisticsAndHistogram);
ENGINE_BENCH(BM_CvMeanStdDevCalcHist);
ENGINE_BENCH(BM_SigmaClippedBackground);
ENGINE_BENCH(BM_MultiplyScalar);
ENGINE_BENCH(BM_CvMultiply);
ENGINE_BENCH(BM_StretchImage);
ENGINE_BENCH(BM_CvNormalize);
ENGINE_BENCH(BM_ThresholdImage);
ENGINE_BENCH(BM_CvMinMax);
ENGINE_BENCH(BM_FlipTopBottom);
ENGINE_BENCH(BM_FlipLeftRight);
ENGINE_BENCH(BM_CvFlip)->Arg(0)->Arg(1);
ENGINE_BENCH(BM_UpdateHeader)->Arg(0)->Arg(1);
