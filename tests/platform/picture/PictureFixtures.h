// Small pictures built in code, byte builders for the read-only formats, image
// comparison that leaves the two pictures on disk when it fails, and a runner
// for the outside tools (ImageMagick, pngcheck, tiffinfo).
#pragma once

#include "Picture.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

constexpr int kW = 37, kH = 23;

// A colour gradient with every pixel different in at least one channel.
QImage gradient(int w = kW, int h = kH);
// Blocks of at most `colors` distinct colours (<= 16).
QImage blocks(int colors = 12, int w = kW, int h = kH);
// A gray gradient (R = G = B).
QImage grayGradient(int w = kW, int h = kH);
// Black and white checks.
QImage bilevel(int w = kW, int h = kH);

// The largest difference of any channel, and how many pixels differ at all.
struct Diff {
    int maxChannel = 0;
    int pixels = 0;
    double meanAbs = 0.0;
};
Diff diff(const QImage& a, const QImage& b);
// Checks sizes and the largest channel difference; on failure writes both
// pictures as PNG under the test output folder, named after `name`.
::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected, int tolerance,
                                      const std::string& name, double meanTolerance = 256.0);

// A raw PPM (P6) of a picture, the neutral input for ImageMagick.
QByteArray ppm(const QImage& img);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// Runs an outside program; fails the test when it cannot be found or started.
struct ToolResult {
    int exitCode = -1;
    QByteArray raw; // standard output as bytes
    QString out;
    QString err;
};
ToolResult run(const QString& program, const QStringList& args);
bool haveTool(const QString& program);

// Little builders of valid files of the read-only formats.
QByteArray psd(const QImage& img, bool rle, int depth = 8);
QByteArray sgi(const QImage& img, bool rle);
struct PspLayer {
    QImage pixels;         // Format_BGR888, the layer's saved rectangle
    int left = 0, top = 0; // its position on the canvas
    int opacity = 255;
    bool visible = true;
    std::vector<std::uint8_t> mask; // transparency per pixel, empty for none
};
PspLayer pspLayer(const QImage& pixels, int left = 0, int top = 0, int opacity = 255);
// compression 0 none, 1 RLE, 2 LZ77; major 3 is the old block layout.
QByteArray psp(int width, int height, const std::vector<PspLayer>& layers, int compression, int major = 5);

// Little-endian / big-endian patching of built files.
void put16le(QByteArray& b, int at, unsigned v);
void put32le(QByteArray& b, int at, std::uint32_t v);
void put16be(QByteArray& b, int at, unsigned v);
void put32be(QByteArray& b, int at, std::uint32_t v);

QString outputDir();

} // namespace fixtures
