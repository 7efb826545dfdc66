// The cost of progress reports and cancel checks: the same engine calls on
// the same 4096 x 4096 frame, once with a progress bound to the calling
// thread (as a command from the command path runs them) and once without.
// Each pair runs in the same loop, one after the other, on warm buffers.
#include "CCDFile.h"
#include "VexiImage.h"
#include "progress.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 4096;

struct Frame {
    CCDFile doc;
    std::vector<float> original;
    Frame() {
        doc.InitMinimalHeader("frame.fit", kSide, kSide);
        float* p = doc.data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i) p[i] = float((static_cast<long long>(i) * 7919) % 4099);
        doc.UpdateHeader(false);
        original.assign(p, p + kSide * kSide);
    }
    void reset() { std::copy(original.begin(), original.end(), doc.data->Pixels()); }
};

Frame& frame() {
    static Frame f;
    return f;
}

// The two variants alternate within one loop, so drift in the machine's load
// falls on both alike; the counters give each one's mean and their ratio.
template <class Op> void pair(benchmark::State& state, Op op) {
    Frame& f = frame();
    vexm5::Progress progress;
    double plain = 0, reported = 0;
    for (auto _ : state) {
        for (int variant = 0; variant < 2; ++variant) {
            state.PauseTiming();
            f.reset();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            if (variant == 1) {
                vexm5::ProgressScope scope(&progress);
                op(f.doc);
            } else {
                op(f.doc);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (variant ? reported : plain) += ms;
        }
    }
    benchmark::DoNotOptimize(f.doc.data->Pixels()[0]);
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n;
    state.counters["progress_ms"] = reported / n;
    state.counters["progress_vs_plain"] = reported / plain;
}

void pixelMath(CCDFile& doc) {
    GrayEngine->AddScalar(&doc, 5.0f);
}
void unsharpMask(CCDFile& doc) {
    GrayEngine->ApplyUnsharpMask(&doc, 10.0f, 1.5f, 0.0f);
}

void BM_PixelMath(benchmark::State& s) { pair(s, pixelMath); }
void BM_UnsharpMask10(benchmark::State& s) { pair(s, unsharpMask); }

} // namespace

BENCHMARK(BM_PixelMath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_UnsharpMask10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);
