// Median, statistics and byte saturation over the sizes the engines use:
// filter windows (9, 25), single values and whole frames.
#include "vexu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<float> randomFloats(int n) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> dist(0.0f, 65535.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = dist(rng);
    return v;
}

// Both functions reorder their input, so each pass starts from a pristine copy.
// Small arrays are copied inside the timed region (a few nanoseconds, cheaper
// than pausing the timer); a frame-sized one is copied with the timer paused.
template <typename Body> void runOnFreshCopy(benchmark::State& state, Body body) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> pristine = randomFloats(n);
    std::vector<float> work(pristine.size());
    const bool pause = n > 1024;
    for (auto _ : state) {
        if (pause) {
            state.PauseTiming();
            std::copy(pristine.begin(), pristine.end(), work.begin());
            state.ResumeTiming();
        } else {
            std::copy(pristine.begin(), pristine.end(), work.begin());
        }
        body(work.data(), n);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Median(benchmark::State& state) {
    runOnFreshCopy(state, [](float* a, int n) { benchmark::DoNotOptimize(_Median(a, n)); });
}
BENCHMARK(BM_Median)->Arg(1)->Arg(9)->Arg(25)->Arg(1000000);

void BM_Statistics(benchmark::State& state) {
    runOnFreshCopy(state, [](float* a, int n) {
        double mean, median, sd;
        float mn, mx;
        _Statistics(a, n, &mean, &median, &sd, &mn, &mx);
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(sd);
    });
}
BENCHMARK(BM_Statistics)->Arg(1)->Arg(9)->Arg(25)->Arg(1000000);

constexpr int kFrameBytes = 4096 * 4096 * 3;

// Warm: one buffer, touched before the loop.
void BM_AddWithSaturation(benchmark::State& state) {
    std::vector<unsigned char> buf(kFrameBytes, 100);
    for (auto _ : state) {
        _AddWithSaturation(buf.data(), kFrameBytes, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
}
BENCHMARK(BM_AddWithSaturation)->Unit(benchmark::kMillisecond);

void BM_SubWithSaturation(benchmark::State& state) {
    std::vector<unsigned char> buf(kFrameBytes, 100);
    for (auto _ : state) {
        _SubWithSaturation(buf.data(), kFrameBytes, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
}
BENCHMARK(BM_SubWithSaturation)->Unit(benchmark::kMillisecond);

// First run: a fresh, never-touched buffer each pass, so page faults count.
void BM_AddWithSaturationFirstTouch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto buf = std::make_unique_for_overwrite<unsigned char[]>(kFrameBytes);
        state.ResumeTiming();
        _AddWithSaturation(buf.get(), kFrameBytes, 1);
        benchmark::ClobberMemory();
        state.PauseTiming();
        buf.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
}
BENCHMARK(BM_AddWithSaturationFirstTouch)->Unit(benchmark::kMillisecond);

} // namespace
