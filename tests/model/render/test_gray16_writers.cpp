// The 16-bit gray TIFF and Photoshop writers: exact bytes, pixel mapping,
// file names, failures, and what libtiff and ImageMagick make of the files.
#include "CCDData.h"
#include "CCDFile.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::unique_ptr<CCDFile> makeDoc(int w, int h, const std::vector<float>& px) {
    auto f = std::make_unique<CCDFile>();
    EXPECT_TRUE(f->data->Allocate(w, h, 0.0f, true));
    std::copy(px.begin(), px.end(), f->data->Pixels());
    f->data->ComputeHistogram();
    return f;
}

Bytes readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The 16-bit values of a written file's pixels.
std::vector<int> values(const Bytes& file, std::size_t offset, std::size_t n, bool bigEndian) {
    std::vector<int> v;
    for (std::size_t i = 0; i < n && offset + 2 * i + 1 < file.size(); ++i) {
        const int a = file[offset + 2 * i], b = file[offset + 2 * i + 1];
        v.push_back(bigEndian ? a << 8 | b : b << 8 | a);
    }
    return v;
}

struct Tool {
    int exitCode = -1;
    QByteArray out;
};

Tool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

class Gray16 : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }
};

} // namespace

TEST_F(Gray16, TiffGoldenBytes) {
    const auto f = makeDoc(2, 1, {10.0f, 20.0f});
    ASSERT_TRUE(f->WriteTIFF(path("g.tif")));
    const Bytes want = {
        0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                         // "II", 42, directory at 8
        0x0E, 0x00,                                                             // 14 entries
        0xFE, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // SubfileType 0
        0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // ImageWidth 2
        0x01, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // ImageLength 1
        0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, // BitsPerSample 16
        0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // Compression 1
        0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // Photometric 1
        0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xB6, 0x00, 0x00, 0x00, // StripOffsets 182
        0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // SamplesPerPixel 1
        0x16, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // RowsPerStrip 2^32-1
        0x17, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, // StripByteCounts 4
        0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xBA, 0x00, 0x00, 0x00, // XResolution at 186
        0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x00, 0x00, 0x00, // YResolution at 194
        0x1C, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // PlanarConfiguration 1
        0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // ResolutionUnit 2
        0x00, 0x00, 0x00, 0x00,                                                 // no next directory
        0x00, 0x00, 0xFF, 0xFF,                                                 // pixels 0, 65535
        0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                         // 72 / 1
        0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                         // 72 / 1
        0x00, 0x00,
    };
    EXPECT_EQ(readAll(path("g.tif")), want);
}

TEST_F(Gray16, PsdGoldenBytes) {
    const auto f = makeDoc(2, 1, {10.0f, 20.0f});
    ASSERT_TRUE(f->WritePSD(path("g.psd")));
    const Bytes want = {
        0x38, 0x42, 0x50, 0x53,             // "8BPS"
        0x00, 0x01,                         // version 1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // reserved
        0x00, 0x01,                         // one channel
        0x00, 0x00, 0x00, 0x01,             // height 1
        0x00, 0x00, 0x00, 0x02,             // width 2
        0x00, 0x10,                         // 16 bits
        0x00, 0x01,                         // grayscale
        0x00, 0x00, 0x00, 0x00,             // colour mode data
        0x00, 0x00, 0x00, 0x00,             // image resources
        0x00, 0x00, 0x00, 0x00,             // layer and mask information
        0x00, 0x00,                         // raw
        0x00, 0x00, 0xFF, 0xFF,             // pixels 0, 65535
    };
    EXPECT_EQ(readAll(path("g.psd")), want);
}

struct MappingCase {
    const char* name;
    std::vector<float> pixels;
    std::vector<int> values;
};

void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.name;
}

class Gray16Mapping : public Gray16, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(Gray16Mapping, BothFormats) {
    const MappingCase& c = GetParam();
    const int n = static_cast<int>(c.pixels.size());
    const auto f = makeDoc(n, 1, c.pixels);
    ASSERT_TRUE(f->WriteTIFF(path("m.tif")));
    ASSERT_TRUE(f->WritePSD(path("m.psd")));
    EXPECT_EQ(values(readAll(path("m.tif")), 182, n, false), c.values) << "TIFF";
    EXPECT_EQ(values(readAll(path("m.psd")), 40, n, true), c.values) << "Photoshop";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gray16Mapping,
    ::testing::Values(
        MappingCase{"ends", {10.0f, 20.0f}, {0, 65535}},
        MappingCase{"middle_truncates", {5.0f, 7.5f, 10.0f}, {0, 32767, 65535}},
        MappingCase{"constant_image", {3.0f, 3.0f, 3.0f}, {0, 0, 0}},
        // The single-precision slope of 0..7 puts 7 at 65534.998.
        MappingCase{"maximum_is_65535_whatever_the_slope", {0.0f, 7.0f, 3.5f}, {0, 65535, 32767}},
        MappingCase{"blank_and_infinite_pixels", {0.0f, kNaN, 4.0f, kInf, -kInf}, {0, 0, 65535, 65535, 0}},
        MappingCase{"negative_data", {-100.0f, -50.0f, -75.0f}, {0, 65535, 32767}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gray16, SizesAndOffsetsOfA100By50Image) {
    std::vector<float> px(5000);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<float>(i % 97);
    const auto f = makeDoc(100, 50, px);
    ASSERT_TRUE(f->WriteTIFF(path("big.tif")));
    ASSERT_TRUE(f->WritePSD(path("big.psd")));
    const Bytes t = readAll(path("big.tif"));
    ASSERT_EQ(t.size(), 10200u);
    EXPECT_EQ(le32(t, 10 + 9 * 12 + 8), 10000u);  // StripByteCounts
    EXPECT_EQ(le32(t, 10 + 10 * 12 + 8), 10182u); // XResolution
    EXPECT_EQ(le32(t, 10 + 11 * 12 + 8), 10190u); // YResolution
    EXPECT_EQ(le32(t, 10182), 72u);
    EXPECT_EQ(le32(t, 10194), 1u);
    const Bytes p = readAll(path("big.psd"));
    ASSERT_EQ(p.size(), 10040u);
    EXPECT_EQ(be32(p, 14), 50u);
    EXPECT_EQ(be32(p, 18), 100u);
    // Row 1 starts at index 100: 100 % 97 = 3 of 0..96.
    EXPECT_EQ(values(p, 40 + 200, 1, true)[0], static_cast<int>(3 * (65535.0f / 96.0f)));
}

TEST_F(Gray16, ExtensionIsReplacedInTheFileNamePartOnly) {
    struct Case {
        const char* given;
        const char* tiff;
        const char* psd;
    };
    const Case cases[] = {
        {"picture.tiff", "picture.tif", "picture.psd"},
        {"picture", "picture.tif", "picture.psd"},
        {"picture.fits", "picture.tif", "picture.psd"},
        {"night.2024.fit", "night.2024.tif", "night.2024.psd"},
        {"v1.2/frame", "v1.2/frame.tif", "v1.2/frame.psd"},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
    const auto f = makeDoc(2, 2, {1, 2, 3, 4});
    for (const Case& c : cases) {
        ASSERT_TRUE(f->WriteTIFF(path(c.given))) << c.given;
        ASSERT_TRUE(f->WritePSD(path(c.given))) << c.given;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path(c.tiff)))) << c.given << " -> " << c.tiff;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path(c.psd)))) << c.given << " -> " << c.psd;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("picture.tiff"))));
}

TEST_F(Gray16, FailureIsReportedAndLeavesTheOldFile) {
    const auto f = makeDoc(2, 2, {1, 2, 3, 4});
    // A folder that is a plain file cannot hold the new file.
    QFile plain(QString::fromStdString(path("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The error says which file and why.
    for (const auto& write : {std::function<bool()>([&] { return f->WriteTIFF(path("plain/x.tif")); }),
                              std::function<bool()>([&] { return f->WritePSD(path("plain/x.psd")); })}) {
        try {
            write();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("plain"));
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("Not a directory"));
        }
    }

    // A document without pixels writes nothing over an existing file.
    ASSERT_TRUE(f->WriteTIFF(path("keep.tif")));
    ASSERT_TRUE(f->WritePSD(path("keep.psd")));
    const Bytes tif = readAll(path("keep.tif")), psd = readAll(path("keep.psd"));
    CCDFile empty;
    EXPECT_THROW(empty.WriteTIFF(path("keep.tif")), Exception);
    EXPECT_THROW(empty.WritePSD(path("keep.psd")), Exception);
    EXPECT_EQ(readAll(path("keep.tif")), tif);
    EXPECT_EQ(readAll(path("keep.psd")), psd);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file left behind";
}

TEST_F(Gray16, ExistingFileIsReplaced) {
    ASSERT_TRUE(makeDoc(3, 3, std::vector<float>(9, 1.0f))->WriteTIFF(path("r.tif")));
    ASSERT_TRUE(makeDoc(2, 1, {10.0f, 20.0f})->WriteTIFF(path("r.tif")));
    EXPECT_EQ(readAll(path("r.tif")).size(), 204u);
}

// libtiff and ImageMagick read what we write as 16-bit gray with our values.
TEST_F(Gray16, ReadBackByLibtiffAndImageMagick) {
    const int w = 7, h = 3;
    std::vector<float> px(w * h);
    for (int i = 0; i < w * h; ++i)
        px[static_cast<std::size_t>(i)] = static_cast<float>(i); // 0..20: slope 3276.75 exactly
    const auto f = makeDoc(w, h, px);
    ASSERT_TRUE(f->WriteTIFF(path("v.tif")));
    ASSERT_TRUE(f->WritePSD(path("v.psd")));
    QByteArray want;
    for (int i = 0; i < w * h; ++i) {
        const int v = static_cast<int>(i * 3276.75);
        want.append(static_cast<char>(v & 0xFF));
        want.append(static_cast<char>(v >> 8));
    }

    const Tool info = run("tiffinfo", {QString::fromStdString(path("v.tif"))});
    ASSERT_EQ(info.exitCode, 0) << "tiffinfo must be installed and accept the file";
    EXPECT_TRUE(info.out.contains("Image Width: 7 Image Length: 3")) << info.out.constData();
    EXPECT_TRUE(info.out.contains("Bits/Sample: 16")) << info.out.constData();
    EXPECT_TRUE(info.out.contains("min-is-black")) << info.out.constData();
    EXPECT_TRUE(info.out.contains("Samples/Pixel: 1")) << info.out.constData();

    for (const char* name : {"v.tif", "v.psd"}) {
        const QString file = QString::fromStdString(path(name));
        const Tool id = run("identify", {"-format", "%w %h %z %[colorspace] %[min] %[max]", file});
        ASSERT_EQ(id.exitCode, 0) << "ImageMagick identify must read " << name;
        EXPECT_EQ(id.out, QByteArray("7 3 16 Gray 0 65535")) << name;
        const Tool raw = run("convert", {file, "-depth", "16", "-endian", "LSB", "gray:-"});
        ASSERT_EQ(raw.exitCode, 0) << name;
        EXPECT_EQ(raw.out, want) << name << ": pixel values differ";
    }
}
