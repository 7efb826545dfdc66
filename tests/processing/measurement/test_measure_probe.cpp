// The region statistics against numpy on the same FITS file (read with
// astropy), through vexi-probe.
#include "CCDFile.h"
#include "VexiImage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

struct ProbeResult {
    int exitCode = -1;
    std::string out, err;
};

ProbeResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::map<std::string, double> parseLines(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string key;
    double v;
    while (in >> key >> v)
        out[key] = v;
    return out;
}

// numpy's view of the same rectangle: blanks dropped, the lower middle value
// for an even count, the sample deviation.
const char* const kNumpy = R"(
import sys, numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1]).astype(np.float64)
l, t, r, b = map(int, sys.argv[2:6])
v = d[t:b, l:r].ravel()
v = v[np.isfinite(v)]
s = np.sort(v)
n = len(s)
med = s[n // 2] if n % 2 else (s[0] + s[1]) / 2 if n == 2 else s[n // 2 - 1]
print("mean", repr(float(np.mean(v))))
print("median", repr(float(med)))
print("sd", repr(float(np.std(v, ddof=1))))
print("min", repr(float(s[0])))
print("max", repr(float(s[-1])))
)";

} // namespace

TEST(MeasureProbe, RegionStatisticsAgreeWithNumpy) {
    QTemporaryDir dir;
    auto doc = std::make_unique<CCDFile>();
    const int w = 301, h = 217;
    doc->InitMinimalHeader("n.fit", w, h);
    std::mt19937 rng(17);
    std::normal_distribution<float> sky(1200.0f, 35.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc->data->SetPixel(x, y, std::round(sky(rng) * 4.0f) / 4.0f);
    doc->data->SetPixel(10, 10, std::nanf(""));
    doc->UpdateHeader(false);
    const QString path = dir.filePath("n.fit");
    ASSERT_TRUE(doc->WriteFITS(path.toStdString(), PixelTypeFloat));
    const QStringList rects[] = {{"0", "0", "301", "217"},
                                 {"5", "3", "125", "99"},
                                 {"8", "8", "12", "12"},
                                 {"100", "100", "102", "101"}};
    for (const QStringList& r : rects) {
        const ProbeResult ours = run(VEXI_PROBE, QStringList({"stats", path, "--rect"}) + r);
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        const ProbeResult ref = run("/usr/bin/python3", QStringList({"-c", kNumpy, path}) + r);
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const auto a = parseLines(ours.out), b = parseLines(ref.out);
        for (const char* key : {"mean", "median", "sd", "min", "max"}) {
            ASSERT_TRUE(a.count(key) && b.count(key)) << key << "\n" << ours.out << "\n" << ref.out;
            EXPECT_NEAR(a.at(key), b.at(key), 1e-9 * (1 + std::fabs(b.at(key))))
                << key << " over " << r.join(",").toStdString();
        }
    }
}

TEST(MeasureProbe, PixelMathRefusesDivisionByZero) {
    QTemporaryDir dir;
    CCDFile doc;
    doc.InitMinimalHeader("z.fit", 4, 4);
    const QString path = dir.filePath("z.fit");
    ASSERT_TRUE(doc.WriteFITS(path.toStdString(), PixelTypeFloat));
    const ProbeResult r = run(VEXI_PROBE, {"pixelmath", path, dir.filePath("out.fit"), "divide", "0"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Floating point division by zero"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("out.fit")));
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// An image whose pixels repeat `cycle` (of at most six values, so the first
// six pixels of a row hold each of them).
struct RangeCase {
    const char* name;
    std::vector<float> cycle;
    float min, max;         // reported: infinities in, NaN out
    bool cards;             // DATAMIN and DATAMAX written
    float dataMin, dataMax; // the cards' finite range
};

std::string text(float v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// "key value" or "key: value" lines of the probe, values as text.
std::map<std::string, std::string> fields(const std::string& out) {
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t sep = line.find(' ');
        if (sep == std::string::npos || line.rfind("card:", 0) == 0) continue;
        std::string key = line.substr(0, sep);
        if (!key.empty() && key.back() == ':') key.pop_back();
        m[key] = line.substr(sep + 1);
    }
    return m;
}

} // namespace

class InfiniteImageRange : public ::testing::TestWithParam<RangeCase> {};

// The range shown to the user (Statistics window, vexi-probe info and stats)
// is the image's own, infinities included; the header's DATAMIN and DATAMAX
// keep the finite range, and are left out when no pixel is finite; the
// display stretch keeps a finite range whatever the pixels.
TEST_P(InfiniteImageRange, IsReportedAsItIs) {
    const RangeCase& c = GetParam();
    const int w = 41, h = 30;
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("i.fit", w, h);
    for (int i = 0; i < w * h; ++i)
        doc->data->Pixels()[i] = c.cycle[static_cast<std::size_t>(i) % c.cycle.size()];
    doc->UpdateHeader(false);

    EXPECT_TRUE(std::isfinite(doc->data->min) && std::isfinite(doc->data->max))
        << doc->data->min << ".." << doc->data->max;
    float lo = 0, hi = 0;
    doc->data->ValueRange(&lo, &hi);
    EXPECT_EQ(text(lo), text(c.min));
    EXPECT_EQ(text(hi), text(c.max));
    EXPECT_EQ(doc->header->Find("DATAMIN") != nullptr, c.cards);
    EXPECT_EQ(doc->header->Find("DATAMAX") != nullptr, c.cards);
    if (c.cards) {
        EXPECT_EQ(doc->header->GetReal("DATAMIN", -1), c.dataMin);
        EXPECT_EQ(doc->header->GetReal("DATAMAX", -1), c.dataMax);
    }

    // The whole image (the counting passes) and a 6 x 2 corner (the small
    // region's path) report the same.
    VexiImage engine;
    for (const TRect r : {TRect{0, 0, w, h}, TRect{0, 0, 6, 2}}) {
        double mean = -1, median = -1, sd = -1;
        float mn = -1, mx = -1;
        engine.RegionStatisticsForReport(doc.get(), &r, &mean, &median, &sd, &mn, &mx);
        EXPECT_EQ(text(mn), text(c.min)) << r.right << " x " << r.bottom;
        EXPECT_EQ(text(mx), text(c.max)) << r.right << " x " << r.bottom;
        EXPECT_TRUE(std::isfinite(mean) && std::isfinite(median) && std::isfinite(sd)) << mean;
        // The statistics the engines compute with stay finite.
        engine.RegionStatistics(doc.get(), &r, nullptr, nullptr, nullptr, &mn, &mx);
        EXPECT_TRUE(std::isfinite(mn) && std::isfinite(mx)) << mn << ".." << mx;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("i.fit");
    ASSERT_TRUE(doc->WriteFITS(path.toStdString(), PixelTypeFloat));
    const ProbeResult info = run(VEXI_PROBE, {"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    auto f = fields(info.out);
    EXPECT_EQ(f["min"], text(c.min)) << info.out;
    EXPECT_EQ(f["max"], text(c.max)) << info.out;
    EXPECT_EQ(info.out.find("card: DATAMIN") != std::string::npos, c.cards) << info.out;
    const ProbeResult stats = run(VEXI_PROBE, {"stats", path});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    f = fields(stats.out);
    EXPECT_EQ(f["min"], text(c.min)) << stats.out;
    EXPECT_EQ(f["max"], text(c.max)) << stats.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfiniteImageRange,
    ::testing::Values(RangeCase{"normal", {5, 6, 7}, 5, 7, true, 5, 7},
                      RangeCase{"all_inf", {kInf}, kInf, kInf, false, 0, 0},
                      RangeCase{"all_minus_inf", {-kInf}, -kInf, -kInf, false, 0, 0},
                      RangeCase{"both_infinities", {kInf, -kInf}, -kInf, kInf, false, 0, 0},
                      RangeCase{"finite_and_inf", {5, 6, 7, kInf}, 5, kInf, true, 5, 7},
                      RangeCase{"mixed", {5, 6, 7, kInf, -kInf, std::nanf("")}, -kInf, kInf, true, 5, 7},
                      RangeCase{"all_nan", {std::nanf("")}, 0, 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });
