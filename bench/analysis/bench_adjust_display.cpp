// What the display adjustment redraws while its endpoints are dragged on a
// 4096 x 4096 window: the 106 x 106 preview patch through the renderer with
// the edited stretch and curve (the frame budget is 16 ms), beside a render
// of the whole window as the peer.
#include "CCDFile.h"
#include "CCDRender.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int kSide = 4096;

CCDFile& document() {
    static const std::unique_ptr<CCDFile> doc = [] {
        auto f = std::make_unique<CCDFile>();
        f->InitMinimalHeader("bench.fit", kSide, kSide);
        std::mt19937 rng(42);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        float* p = f->data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i)
            p[i] = 800.0f + sky(rng);
        f->UpdateHeader(false);
        return f;
    }();
    return *doc;
}

void BM_PreviewPatchRender(benchmark::State& state) {
    const CCDRender renderer;
    CCDFile& f = document();
    std::uint8_t curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<std::uint8_t>(255 - i);
    float percent = 1.0f;
    for (auto _ : state) {
        // One slider release: the percent to a value, then the patch.
        StretchState s = f.data->GetStretchState();
        s.mode = 6;
        s.lowPercent = percent;
        s.lowValue = f.data->PercentileToValue(percent);
        s.highValue = f.data->PercentileToValue(99.0f);
        percent = percent > 40.0f ? 1.0f : percent + 0.5f;
        QImage patch = renderer.RenderRegion(&f, 1995, 1995, 2101, 2101, s, curve);
        benchmark::DoNotOptimize(patch.constBits());
    }
    state.SetLabel("106 x 106 patch");
}

void BM_WholeWindowRender(benchmark::State& state) {
    const CCDRender renderer;
    QImage picture;
    renderer.Render(&document(), 0, 0, &picture);
    for (auto _ : state) {
        renderer.Render(&document(), 0, 0, &picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("4096 x 4096 window");
}

} // namespace

BENCHMARK(BM_PreviewPatchRender)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WholeWindowRender)->Unit(benchmark::kMillisecond)->UseRealTime();
