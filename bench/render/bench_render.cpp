// Rendering a 4096 x 4096 float document for display: every stretch mode,
// rounded and error-diffused, on all cores and on one. "Fresh" makes a new
// picture each time (first render of a window), "Reused" rewrites the same
// one (every later change).
#include "CCDData.h"
#include "CCDFile.h"
#include "CCDRender.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <memory>
#include <random>

namespace {

constexpr int kSide = 4096;

// A sky-like frame: a skewed background with a sprinkle of bright stars.
const CCDFile& document() {
    static const std::unique_ptr<CCDFile> doc = [] {
        auto f = std::make_unique<CCDFile>();
        f->data->Allocate(kSide, kSide, 0.0f, false);
        std::mt19937 rng(42);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        std::uniform_int_distribution<int> star(0, 999);
        float* p = f->data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i)
            p[i] = 800.0f + sky(rng) + (star(rng) == 0 ? 40000.0f : 0.0f);
        f->data->ComputeHistogram();
        f->curve = 1;
        f->palette = 1;
        return f;
    }();
    return *doc;
}

void renderBench(benchmark::State& state, bool reuse) {
    const int mode = static_cast<int>(state.range(0));
    const int dither = static_cast<int>(state.range(1));
    const bool oneCore = state.range(2) != 0;
    CCDFile& f = const_cast<CCDFile&>(document());
    f.data->SetStretchMode(static_cast<std::uint8_t>(mode));
    f.dither = static_cast<std::uint8_t>(dither);
    const int threads = cv::getNumThreads();
    if (oneCore) cv::setNumThreads(1);
    const CCDRender renderer;
    QImage picture;
    if (reuse) renderer.Render(&f, 0, 0, &picture); // the window's picture exists already
    for (auto _ : state) {
        if (!reuse) picture = QImage();
        renderer.Render(&f, 0, 0, &picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    if (oneCore) cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
    state.SetLabel(std::string(oneCore ? "1 core" : "all cores") + (dither ? ", diffused" : ", rounded"));
}

void BM_RenderReused(benchmark::State& state) {
    renderBench(state, true);
}
void BM_RenderFresh(benchmark::State& state) {
    renderBench(state, false);
}

// Arguments: stretch mode, dither, one core.
void allModes(benchmark::internal::Benchmark* b) {
    for (int oneCore = 1; oneCore >= 0; --oneCore)
        for (int dither = 0; dither <= 1; ++dither)
            for (int mode = 0; mode <= 5; ++mode)
                b->Args({mode, dither, oneCore});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RenderReused)->Apply(allModes);
BENCHMARK(BM_RenderFresh)
    ->Args({3, 0, 1})
    ->Args({3, 0, 0})
    ->Args({3, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderRegion(benchmark::State& state) {
    CCDFile& f = const_cast<CCDFile&>(document());
    f.dither = 0;
    const CCDRender renderer;
    const StretchState s = f.data->GetStretchState();
    const std::uint8_t* lut = f.data->GetCurve(0).lut.data();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.RenderRegion(&f, 1000, 1000, 1512, 1512, s, lut));
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_RenderRegion)->Unit(benchmark::kMicrosecond);

} // namespace
