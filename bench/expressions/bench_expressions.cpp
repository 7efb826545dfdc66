// Formulas over a 4096 x 4096 float frame: the compiled evaluator beside a
// plain C++ loop computing the same values, both over rows on all cores
// (and on one). "Command" is the whole gray operation: a new image, the
// evaluation and the header update.
#include "CCDData.h"
#include "CCDFile.h"
#include "VexiImage.h"
#include "parallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <QString>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr std::size_t kCount = static_cast<std::size_t>(kSide) * kSide;

const std::vector<float>& frame() {
    static const std::vector<float> f = [] {
        std::vector<float> v(kCount);
        std::mt19937 rng(42);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        for (float& p : v)
            p = 800.0f + sky(rng);
        return v;
    }();
    return f;
}

const char* const kFormulas[] = {"dmax-pv", "sqrt(pv)*2+ln(pv+1)/3-pv*0.5"};
constexpr float kMin = 800.0f, kMax = 5000.0f;

void plain(int which, const float* src, float* dst) {
    vexm5::parallelRows(kSide, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            const float* s = src + static_cast<std::size_t>(y) * kSide;
            float* d = dst + static_cast<std::size_t>(y) * kSide;
            if (which == 0) {
                const double hi = kMax;
                for (int x = 0; x < kSide; ++x)
                    d[x] = static_cast<float>(hi - s[x]);
            } else {
                for (int x = 0; x < kSide; ++x) {
                    const double pv = s[x];
                    d[x] = static_cast<float>(std::sqrt(pv) * 2 + std::log(pv + 1) / 3 - pv * 0.5);
                }
            }
        }
    });
}

struct Cores {
    explicit Cores(bool one) : saved(cv::getNumThreads()), one(one) {
        if (one) cv::setNumThreads(1);
    }
    ~Cores() {
        if (one) cv::setNumThreads(saved);
    }
    int saved;
    bool one;
};

void label(benchmark::State& state, int which, bool one) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
    state.SetLabel(std::string(kFormulas[which]) + (one ? ", 1 core" : ", all cores"));
}

void BM_Compiled(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool one = state.range(1) != 0;
    Cores cores(one);
    frame(); // made before the clock starts
    std::vector<float> dst(kCount, 0.0f);
    const QString text = QString::fromLatin1(kFormulas[which]);
    for (auto _ : state) {
        VexiImage::EvaluateExpressionPixels(text, frame().data(), dst.data(), kSide, kSide, kMin, kMax);
        benchmark::DoNotOptimize(dst.data());
    }
    label(state, which, one);
}

void BM_PlainLoop(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool one = state.range(1) != 0;
    Cores cores(one);
    frame(); // made before the clock starts
    std::vector<float> dst(kCount, 0.0f);
    for (auto _ : state) {
        plain(which, frame().data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    label(state, which, one);
}

void BM_Command(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CCDFile doc;
    doc.data->Allocate(kSide, kSide, 0.0f, false);
    VexiImage engine;
    const QString text = QString::fromLatin1(kFormulas[which]);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(frame().begin(), frame().end(), doc.data->Pixels());
        doc.data->min = kMin;
        doc.data->max = kMax;
        state.ResumeTiming();
        engine.EvaluateExpression(&doc, text);
    }
    label(state, which, false);
}

void args(benchmark::internal::Benchmark* b) {
    for (int one = 0; one <= 1; ++one)
        for (int which = 0; which <= 1; ++which)
            b->Args({which, one});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Compiled)->Apply(args);
BENCHMARK(BM_PlainLoop)->Apply(args);
BENCHMARK(BM_Command)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
