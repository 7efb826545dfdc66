// Frames as a scanner sends them, built byte by byte, assembled into pictures.
#include "ScanFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Frame = ScanParameters::Frame;
using Bytes = std::vector<std::uint8_t>;

ScanParameters params(Frame format, int width, int lines, int depth, int bytesPerLine = 0) {
    ScanParameters p;
    p.format = format;
    p.pixelsPerLine = width;
    p.lines = lines;
    p.depth = depth;
    const int samples = format == Frame::RGB ? 3 : 1;
    p.bytesPerLine = bytesPerLine ? bytesPerLine : (width * samples * depth + 7) / 8;
    p.lastFrame = format == Frame::Gray || format == Frame::RGB || format == Frame::Blue;
    return p;
}

// 16-bit samples in the host's byte order, as SANE sends them.
Bytes words(std::initializer_list<std::uint16_t> values) {
    Bytes b(values.size() * 2);
    std::size_t i = 0;
    for (std::uint16_t v : values)
        std::memcpy(b.data() + 2 * i++, &v, 2);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct SentFrame {
    ScanParameters p;
    Bytes data;
};

// Feeds the frames in chunks of the given size; false at the first refusal.
bool feed(TScanFrame& f, const std::vector<SentFrame>& frames, std::size_t chunk) {
    for (const SentFrame& s : frames) {
        if (!f.Begin(s.p)) return false;
        for (std::size_t at = 0; at < s.data.size(); at += chunk)
            if (!f.Add(s.data.data() + at, std::min(chunk, s.data.size() - at))) return false;
        if (!f.End()) return false;
    }
    return true;
}

// The picture's bytes, blue green red, row after row, without row padding.
Bytes pixels(const QImage& img) {
    Bytes out;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        out.insert(out.end(), row, row + 3 * img.width());
    }
    return out;
}

struct DecodeCase {
    const char* name;
    std::vector<SentFrame> frames;
    int width, height;
    Bytes expected; // blue, green, red of each pixel
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanFrameDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ScanFrameDecode, GivesTheExactPixelsInAnyChunking) {
    const DecodeCase& c = GetParam();
    for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(1) << 20}) {
        TScanFrame f;
        ASSERT_TRUE(feed(f, c.frames, chunk)) << "chunk " << chunk << ": " << f.Error().toStdString();
        ASSERT_TRUE(f.Complete());
        const QImage img = f.TakeImage();
        ASSERT_EQ(img.format(), QImage::Format_BGR888);
        ASSERT_EQ(img.width(), c.width);
        ASSERT_EQ(img.height(), c.height);
        EXPECT_EQ(pixels(img), c.expected) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScanFrameDecode,
    ::testing::Values(
        DecodeCase{"Gray8",
                   {{params(Frame::Gray, 3, 2, 8), {0, 128, 255, 10, 20, 30}}},
                   3,
                   2,
                   {0, 0, 0, 128, 128, 128, 255, 255, 255, 10, 10, 10, 20, 20, 20, 30, 30, 30}},
        DecodeCase{"Gray8PaddedLines",
                   {{params(Frame::Gray, 2, 2, 8, 4), {1, 2, 99, 99, 3, 4, 99, 99}}},
                   2,
                   2,
                   {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        // A set bit of line art is black; the leftmost pixel is the top bit.
        DecodeCase{"Gray1",
                   {{params(Frame::Gray, 10, 1, 1), {0xA0, 0xC0}}},
                   10,
                   1,
                   {0,   0,   0,   255, 255, 255, 0,   0,   0,   255, 255, 255, 255, 255, 255,
                    255, 255, 255, 255, 255, 255, 255, 255, 255, 0,   0,   0,   0,   0,   0}},
        DecodeCase{"Gray16HighByte",
                   {{params(Frame::Gray, 3, 1, 16), words({0x0000, 0x80FF, 0xFFFF})}},
                   3,
                   1,
                   {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        DecodeCase{"RGB8",
                   {{params(Frame::RGB, 2, 1, 8), {10, 20, 30, 40, 50, 60}}},
                   2,
                   1,
                   {30, 20, 10, 60, 50, 40}},
        DecodeCase{"RGB16",
                   {{params(Frame::RGB, 2, 1, 16), words({0x0A00, 0x14FF, 0x1E00, 0x2801, 0x3200, 0x3CFF})}},
                   2,
                   1,
                   {30, 20, 10, 60, 50, 40}},
        // Red of pixel 0, green of pixel 1, blue of pixel 2.
        DecodeCase{
            "RGB1", {{params(Frame::RGB, 3, 1, 1), {0x88, 0x80}}}, 3, 1, {0, 0, 255, 0, 255, 0, 255, 0, 0}},
        DecodeCase{"UnknownLineCount",
                   {{params(Frame::Gray, 1, -1, 8), {7, 8, 9}}},
                   1,
                   3,
                   {7, 7, 7, 8, 8, 8, 9, 9, 9}},
        // Passes in any order, each into its own byte.
        DecodeCase{"ThreePassesGreenBlueRed",
                   {{params(Frame::Green, 2, 1, 8), {20, 50}},
                    {params(Frame::Blue, 2, 1, 8), {30, 60}},
                    {params(Frame::Red, 2, 1, 8), {10, 40}}},
                   2,
                   1,
                   {30, 20, 10, 60, 50, 40}},
        DecodeCase{"ThreePasses16BitUnknownLines",
                   {{params(Frame::Red, 1, -1, 16), words({0x0A00, 0x0B00})},
                    {params(Frame::Green, 1, -1, 16), words({0x1400, 0x1500})},
                    {params(Frame::Blue, 1, -1, 16), words({0x1E00, 0x1F00})}},
                   1,
                   2,
                   {30, 20, 10, 31, 21, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    int maxSide;
    std::vector<SentFrame> frames;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanFrameRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScanFrameRefusal, MakesNoPicture) {
    const RefusalCase& c = GetParam();
    TScanFrame f(c.maxSide);
    EXPECT_FALSE(feed(f, c.frames, 3));
    EXPECT_FALSE(f.Complete());
    EXPECT_FALSE(f.Error().isEmpty());
    EXPECT_TRUE(f.TakeImage().isNull());
}

const Bytes kLine2 = {1, 2};

INSTANTIATE_TEST_SUITE_P(
    Faults, ScanFrameRefusal,
    ::testing::Values(
        RefusalCase{"DepthFour", 100, {{params(Frame::Gray, 2, 1, 4), {0}}}},
        RefusalCase{"NoPixels", 100, {{params(Frame::Gray, 0, 1, 8, 1), {0}}}},
        RefusalCase{"NoLines", 100, {{params(Frame::Gray, 2, 0, 8), {}}}},
        RefusalCase{"WiderThanTheLimit", 8, {{params(Frame::Gray, 9, 1, 8), Bytes(9)}}},
        RefusalCase{"TallerThanTheLimit", 8, {{params(Frame::Gray, 1, 9, 8), Bytes(9)}}},
        RefusalCase{"LinesShorterThanTheirPixels", 100, {{params(Frame::RGB, 2, 1, 8, 5), Bytes(5)}}},
        RefusalCase{"AbsurdLinePadding", 100, {{params(Frame::Gray, 2, 1, 8, 2 + 65537), {}}}},
        RefusalCase{"MoreLinesThanAnnounced",
                    100,
                    {{params(Frame::Gray, 2, 2, 8), concat({kLine2, kLine2, kLine2})}}},
        RefusalCase{
            "OneByteMoreThanAnnounced", 100, {{params(Frame::Gray, 2, 2, 8), concat({kLine2, kLine2, {1}})}}},
        RefusalCase{"FewerLinesThanAnnounced", 100, {{params(Frame::Gray, 2, 2, 8), kLine2}}},
        RefusalCase{"EndsInsideALine", 100, {{params(Frame::Gray, 2, 2, 8), concat({kLine2, {1}})}}},
        RefusalCase{"EmptyFrame", 100, {{params(Frame::Gray, 2, -1, 8), {}}}},
        RefusalCase{"EndlessLinesStopAtTheLimit", 4, {{params(Frame::Gray, 2, -1, 8), Bytes(2 * 5)}}},
        RefusalCase{"ColourPassTwice",
                    100,
                    {{params(Frame::Red, 2, 1, 8), kLine2}, {params(Frame::Red, 2, 1, 8), kLine2}}},
        RefusalCase{"PassesOfOtherWidths",
                    100,
                    {{params(Frame::Red, 2, 1, 8), kLine2}, {params(Frame::Green, 3, 1, 8), Bytes(3)}}},
        RefusalCase{"PassesOfOtherHeights",
                    100,
                    {{params(Frame::Red, 2, 1, 8), kLine2}, {params(Frame::Green, 2, 2, 8), Bytes(4)}}},
        RefusalCase{"LaterPassLongerThanTheFirst",
                    100,
                    {{params(Frame::Red, 2, -1, 8), kLine2}, {params(Frame::Green, 2, -1, 8), Bytes(4)}}},
        RefusalCase{"LaterPassShorterThanTheFirst",
                    100,
                    {{params(Frame::Red, 2, -1, 8), Bytes(4)}, {params(Frame::Green, 2, -1, 8), kLine2}}},
        RefusalCase{"GrayAfterAColourPass",
                    100,
                    {{params(Frame::Red, 2, 1, 8), kLine2}, {params(Frame::Gray, 2, 1, 8), kLine2}}},
        RefusalCase{"SecondWholeFrame",
                    100,
                    {{params(Frame::Gray, 2, 1, 8), kLine2}, {params(Frame::Gray, 2, 1, 8), kLine2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFrame, TwoPassesAreNotAPicture) {
    TScanFrame f;
    ASSERT_TRUE(feed(f, {{params(Frame::Red, 2, 1, 8), kLine2}, {params(Frame::Green, 2, 1, 8), kLine2}}, 2));
    EXPECT_FALSE(f.Complete());
    EXPECT_TRUE(f.TakeImage().isNull());
}

TEST(ScanFrame, DataOutsideAFrameIsRefused) {
    TScanFrame f;
    EXPECT_FALSE(f.Add(kLine2.data(), kLine2.size()));
    EXPECT_FALSE(f.Error().isEmpty());
    EXPECT_FALSE(f.Begin(params(Frame::Gray, 2, 1, 8))) << "a refused frame stays refused";
}

TEST(ScanFrame, ProgressCountsLinesAndPasses) {
    TScanFrame f;
    ASSERT_TRUE(f.Begin(params(Frame::Red, 1, 4, 8)));
    EXPECT_NEAR(f.Fraction(), 0.0, 1e-12);
    ASSERT_TRUE(f.Add(Bytes(4).data(), 4));
    ASSERT_TRUE(f.End());
    EXPECT_NEAR(f.Fraction(), 1.0 / 3.0, 1e-12);
    ASSERT_TRUE(f.Begin(params(Frame::Green, 1, 4, 8)));
    ASSERT_TRUE(f.Add(Bytes(2).data(), 2));
    EXPECT_NEAR(f.Fraction(), 0.5, 1e-12);

    TScanFrame g;
    ASSERT_TRUE(g.Begin(params(Frame::Gray, 1, 4, 8)));
    ASSERT_TRUE(g.Add(Bytes(3).data(), 3));
    EXPECT_NEAR(g.Fraction(), 0.75, 1e-12);
}

TEST(ScanFrame, TakenPictureIsGivenOnceAndTheNextOneAssemblesAfresh) {
    TScanFrame f;
    ASSERT_TRUE(feed(f, {{params(Frame::Gray, 2, 1, 8), kLine2}}, 2));
    EXPECT_FALSE(f.TakeImage().isNull());
    EXPECT_TRUE(f.TakeImage().isNull());
    ASSERT_TRUE(feed(f, {{params(Frame::Gray, 1, 2, 8), {5, 6}}}, 2)) << f.Error().toStdString();
    const QImage second = f.TakeImage();
    ASSERT_EQ(second.size(), QSize(1, 2));
    EXPECT_EQ(pixels(second), (Bytes{5, 5, 5, 6, 6, 6}));
}

} // namespace
