// Colour reduction and the codecs on a 2048 x 1536 picture (a camera frame's
// size). The reduce cases run once on a fresh picture (first) and then warm.
#include "Picture.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

constexpr int kW = 2048, kH = 1536;

QImage makePicture() {
    QImage img(kW, kH, QImage::Format_BGR888);
    for (int y = 0; y < kH; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < kW; ++x, p += 3) {
            // Smooth colour with some texture, like a processed sky image.
            p[0] = static_cast<uchar>((x * 255) / kW);
            p[1] = static_cast<uchar>((y * 255) / kH);
            p[2] = static_cast<uchar>(((x ^ y) & 63) + 96);
        }
    }
    return img;
}

const QImage& picture() {
    static const QImage img = makePicture();
    return img;
}

void reduceCase(benchmark::State& state, const QImage& src) {
    const auto format = static_cast<picture::TImageFormat>(state.range(0));
    const bool quantize = state.range(1) != 0, dither = state.range(2) != 0;
    for (auto _ : state) {
        QImage out = picture::reduce(src, format, quantize, dither);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kW) * kH);
}

void BM_Reduce_First(benchmark::State& state) {
    const QImage src = makePicture(); // untouched by any earlier case; set-up is not timed
    reduceCase(state, src);
}

void BM_Reduce_Warm(benchmark::State& state) {
    reduceCase(state, picture());
}

void reduceArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"format", "quantize", "dither"});
    b->Args({picture::ifColor256, 1, 1})
        ->Args({picture::ifColor256, 1, 0})
        ->Args({picture::ifColor256, 0, 1});
    b->Args({picture::ifColor16, 1, 1})->Args({picture::ifGray16, 0, 1})->Args({picture::ifBlackWhite, 0, 1});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Reduce_First)->Apply(reduceArgs)->Iterations(1);
BENCHMARK(BM_Reduce_Warm)->Apply(reduceArgs);

struct Codec {
    picture::Format format;
    picture::TImageFormat pixelFormat;
    picture::TTiffCompression tiff;
    bool rle;
};

const Codec kCodecs[] = {
    {picture::Format::Bmp, picture::ifTrueColor, picture::tcNone, false},
    {picture::Format::Bmp, picture::ifColor256, picture::tcNone, true},
    {picture::Format::Pcx, picture::ifTrueColor, picture::tcNone, false},
    {picture::Format::Tga, picture::ifTrueColor, picture::tcNone, true},
    {picture::Format::Jpeg, picture::ifTrueColor, picture::tcNone, false},
    {picture::Format::Png, picture::ifTrueColor, picture::tcNone, false},
    {picture::Format::Tiff, picture::ifTrueColor, picture::tcZLib, false},
    {picture::Format::Tiff, picture::ifBlackWhite, picture::tcGroup4, false},
};

picture::WriteOptions optionsOf(const Codec& c) {
    picture::WriteOptions o;
    o.pixelFormat = c.pixelFormat;
    o.tiffCompression = c.tiff;
    o.rle = c.rle;
    o.jpegQuality = 85;
    o.pngCompression = 1;
    return o;
}

void BM_Encode(benchmark::State& state) {
    const Codec& c = kCodecs[state.range(0)];
    // The reduction is measured above; here the picture is already reduced.
    const QImage src = picture::reduce(picture(), c.pixelFormat, false, false);
    state.SetLabel(picture::formatName(c.format).toStdString() + " " +
                   picture::pixelFormatName(c.pixelFormat).toStdString());
    for (auto _ : state) {
        QByteArray bytes = picture::encode(src, c.format, optionsOf(c));
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kW) * kH);
}

void BM_Decode(benchmark::State& state) {
    const Codec& c = kCodecs[state.range(0)];
    const QByteArray bytes = picture::encode(picture(), c.format, optionsOf(c));
    state.SetLabel(picture::formatName(c.format).toStdString() + " " +
                   picture::pixelFormatName(c.pixelFormat).toStdString());
    for (auto _ : state) {
        QImage img = picture::decode(bytes, c.format);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kW) * kH);
}

BENCHMARK(BM_Encode)->DenseRange(0, static_cast<int>(std::size(kCodecs)) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->DenseRange(0, static_cast<int>(std::size(kCodecs)) - 1)->Unit(benchmark::kMillisecond);

} // namespace
