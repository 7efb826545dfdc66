// Display statistics and undo snapshots of a 4096 x 4096 float image.
// Each case runs once as a first run (fresh store, fresh files) and then warm.
#include "CCDFile.h"
#include "CCDHistory.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

std::unique_ptr<CCDFile> makeDocument() {
    auto f = std::make_unique<CCDFile>();
    f->InitMinimalHeader("bench.fts", kSide, kSide);
    std::mt19937 rng(1);
    std::normal_distribution<float> sky(1000.0f, 30.0f);
    float* p = f->data->Pixels();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i)
        p[i] = sky(rng);
    return f;
}

CCDFile& sharedDocument() {
    static std::unique_ptr<CCDFile> doc = makeDocument();
    return *doc;
}

// Undo files go to a folder of their own, removed at exit.
void useTemporaryDataFolder() {
    static QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
}

void statistics(benchmark::State& state, CCDData& d) {
    for (auto _ : state) {
        d.ComputeHistogram();
        float low = 0, high = 0;
        d.GetPercentileRange(1.0f, 99.5f, &low, &high);
        StretchState s = d.SetStretchMode(3);
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide * 4);
}

void BM_HistogramPercentilesStretch_First(benchmark::State& state) {
    auto doc = makeDocument(); // a store whose statistics never ran; set-up is not timed
    statistics(state, *doc->data);
}

void BM_HistogramPercentilesStretch_Warm(benchmark::State& state) {
    statistics(state, *sharedDocument().data);
}

// The same on one thread: the work itself, whatever else the machine runs.
void BM_HistogramPercentilesStretch_OneThread(benchmark::State& state) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    statistics(state, *sharedDocument().data);
    cv::setNumThreads(threads);
}

// The header update after an operation that gathered its output's range in
// its own pass: only the histogram reads the image again. One thread.
void BM_HistogramKnownRange_OneThread(benchmark::State& state) {
    CCDData& d = *sharedDocument().data;
    vexm5::FiniteRange range;
    range.add(d.Pixels(), static_cast<std::size_t>(kSide) * kSide);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        d.ComputeHistogram(range);
        StretchState s = d.RecomputeStretch();
        benchmark::DoNotOptimize(s);
    }
    cv::setNumThreads(threads);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide * 4);
}

// The yardstick of the statistics: one plain single-threaded pass over the
// same buffer (a sum in eight independent lanes).
void BM_SinglePass(benchmark::State& state) {
    CCDData& d = *sharedDocument().data;
    const float* p = d.Pixels();
    const std::size_t n = static_cast<std::size_t>(kSide) * kSide;
    for (auto _ : state) {
        float lane[8] = {};
        for (std::size_t i = 0; i < n; i += 8)
            for (int k = 0; k < 8; ++k)
                lane[k] += p[i + static_cast<std::size_t>(k)];
        benchmark::DoNotOptimize(lane);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide * 4);
}

void snapshotRoundTrip(benchmark::State& state, CCDFile& doc, CCDHistory& history) {
    for (auto _ : state) {
        history.SaveState(&doc, "Rotate"); // write
        history.Undo(&doc);                // write the redo file, read the snapshot back
        if (!history.enabled) state.SkipWithError("undo store disabled");
    }
    state.SetBytesProcessed(state.iterations() * 3 * static_cast<int64_t>(kSide) * kSide * 4);
}

void BM_UndoSnapshotWriteRead_First(benchmark::State& state) {
    useTemporaryDataFolder();
    CCDFile& doc = sharedDocument();
    CCDHistory history; // fresh files
    snapshotRoundTrip(state, doc, history);
}

void BM_UndoSnapshotWriteRead_Warm(benchmark::State& state) {
    useTemporaryDataFolder();
    static CCDHistory history;
    CCDFile& doc = sharedDocument();
    snapshotRoundTrip(state, doc, history);
}

void BM_UndoSnapshotWrite_Warm(benchmark::State& state) {
    useTemporaryDataFolder();
    static CCDHistory history;
    CCDFile& doc = sharedDocument();
    for (auto _ : state)
        history.SaveState(&doc, "Rotate");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide * 4);
}

} // namespace

BENCHMARK(BM_HistogramPercentilesStretch_First)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramPercentilesStretch_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramPercentilesStretch_OneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramKnownRange_OneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinglePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSnapshotWriteRead_First)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSnapshotWriteRead_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSnapshotWrite_Warm)->Unit(benchmark::kMillisecond);
