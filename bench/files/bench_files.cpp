// Reading and writing 4096 x 4096 FITS files through the document, beside a
// plain CFITSIO read of the same file into a float buffer.
//
// "Cold" runs take a fresh document or buffer every time (page faults
// included); "warm" runs reuse one that has been touched already.
#include "CCDFile.h"

#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSide = 4096;

struct Files {
    std::filesystem::path dir;
    std::string int16, float32;

    Files() {
        dir = std::filesystem::temp_directory_path() / ("bench_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        CCDFile doc;
        doc.InitMinimalHeader("bench.fit", kSide, kSide);
        float* px = doc.data->Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                px[static_cast<std::size_t>(y) * kSide + x] =
                    static_cast<float>((x * 7 + y * 13) % 5000) * 1.25f;
        doc.UpdateHeader(false);
        float32 = (dir / "float.fit").string();
        doc.WriteFITS(float32, PixelTypeFloat);
        int16 = (dir / "int16.fit").string();
        doc.WriteFITS(int16, PixelTypeUInt16);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

const Files& files() {
    static Files f;
    return f;
}

const std::string& pick(int which) {
    return which == 0 ? files().int16 : files().float32;
}

void setLabel(benchmark::State& state, int which) {
    state.SetLabel(which == 0 ? "16-bit" : "float");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_ReadFits_Cold(benchmark::State& state) {
    const std::string& path = pick(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CCDFile doc;
        if (!doc.ReadFITS(path)) throw std::runtime_error("read failed");
        benchmark::DoNotOptimize(doc.data->Pixels());
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void BM_ReadFits_Warm(benchmark::State& state) {
    const std::string& path = pick(static_cast<int>(state.range(0)));
    CCDFile doc;
    for (auto _ : state) {
        doc.header->cards.clear(); // a read appends to a fresh card list
        if (!doc.ReadFITS(path)) throw std::runtime_error("read failed");
        benchmark::DoNotOptimize(doc.data->Pixels());
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

// The yardstick: open, read all pixels as floats, close.
void cfitsioRead(const std::string& path, float* buffer) {
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    float nulval = 0;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_read_img(f, TFLOAT, 1, static_cast<LONGLONG>(kSide) * kSide, &nulval, buffer, &anynul, &status);
    fits_close_file(f, &status);
    if (status) throw std::runtime_error("CFITSIO read failed");
}

void BM_CfitsioRead_Cold(benchmark::State& state) {
    const std::string& path = pick(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto buffer = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(kSide) * kSide);
        cfitsioRead(path, buffer.get());
        benchmark::DoNotOptimize(buffer.get());
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void BM_CfitsioRead_Warm(benchmark::State& state) {
    const std::string& path = pick(static_cast<int>(state.range(0)));
    std::vector<float> buffer(static_cast<std::size_t>(kSide) * kSide);
    for (auto _ : state) {
        cfitsioRead(path, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void BM_WriteFits(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CCDFile doc;
    if (!doc.ReadFITS(files().float32)) throw std::runtime_error("read failed");
    const std::string out = (files().dir / "out.fit").string();
    const PixelType type = which == 0 ? PixelTypeUInt16 : PixelTypeFloat;
    for (auto _ : state)
        doc.WriteFITS(out, type);
    setLabel(state, which);
}

// The yardstick of the writer: a bare CFITSIO write of the same image as
// floats (or 16-bit integers) plus one fsync, as durable as our save.
void BM_CfitsioWrite(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CCDFile doc;
    if (!doc.ReadFITS(files().float32)) throw std::runtime_error("read failed");
    const std::string out = (files().dir / "bare.fit").string();
    const long long n = static_cast<long long>(kSide) * kSide;
    for (auto _ : state) {
        std::filesystem::remove(out);
        fitsfile* f = nullptr;
        int status = 0;
        long axes[2] = {kSide, kSide};
        fits_create_diskfile(&f, out.c_str(), &status);
        fits_create_img(f, which == 0 ? USHORT_IMG : FLOAT_IMG, 2, axes, &status);
        fits_write_img(f, TFLOAT, 1, n, doc.data->Pixels(), &status);
        fits_close_file(f, &status);
        if (status) throw std::runtime_error("CFITSIO write failed");
        const int fd = ::open(out.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
    setLabel(state, which);
}

} // namespace

BENCHMARK(BM_ReadFits_Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioRead_Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFits_Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioRead_Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
