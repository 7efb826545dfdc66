// Rotation and resize beside OpenCV in the same run. Buffers are allocated
// and touched once before timing (warm), as the engines reuse theirs.
#include "Resample.h"
#include "Warp.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

namespace {

constexpr int N = 4096;

cv::Mat floatFrame() {
    cv::Mat m(N, N, CV_32F);
    cv::randu(m, 0.0, 60000.0);
    return m;
}

cv::Mat colourFrame(int side) {
    cv::Mat m(side, side, CV_8UC3);
    cv::randu(m, 0, 256);
    return m;
}

// 17 degrees about the centre, as the Rotate command asks.
void ourRotate(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    const auto inv = vexwarp::RotationAbout(N / 2.0, N / 2.0, 17.0).Inverse();
    for (auto _ : state) {
        vexwarp::WarpAffine({src.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(src.step)},
                            {dst.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(dst.step)}, inv,
                            static_cast<int>(state.range(0)), 0.0f);
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvRotate(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    // OpenCV's angle is counter-clockwise too.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(N / 2.0f, N / 2.0f), 17.0, 1.0);
    const int flag = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), flag, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
}

// Colour resize: range(0) = our filter, range(1) = 1 to grow 2048 -> 3000,
// 0 to shrink 4096 -> 2731.
void ourResize(benchmark::State& state) {
    const bool grow = state.range(1) == 1;
    static const cv::Mat small = colourFrame(2048), large = colourFrame(4096);
    const cv::Mat& src = grow ? small : large;
    const int out = grow ? 3000 : 2731;
    cv::Mat dst(out, out, CV_8UC3, cv::Scalar(0));
    for (auto _ : state) {
        vexresample::ResizeBGR({src.data, src.cols, src.rows, static_cast<std::ptrdiff_t>(src.step)},
                               {dst.data, out, out, static_cast<std::ptrdiff_t>(dst.step)},
                               static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvResize(benchmark::State& state) {
    const bool grow = state.range(1) == 1;
    static const cv::Mat small = colourFrame(2048), large = colourFrame(4096);
    const cv::Mat& src = grow ? small : large;
    const int out = grow ? 3000 : 2731;
    cv::Mat dst(out, out, CV_8UC3, cv::Scalar(0));
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
}

} // namespace

// 1 linear, 2 cubic.
BENCHMARK(ourRotate)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cvRotate)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Filters 0 Triangle .. 5 Mitchell; peers INTER_LINEAR (1), INTER_CUBIC (2),
// INTER_AREA (3), INTER_LANCZOS4 (4).
BENCHMARK(ourResize)
    ->ArgNames({"filter", "grow"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(cvResize)
    ->ArgNames({"cvinterp", "grow"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
