// Photometry and measuring without windows: magnitudes, reports, the graph,
// a synthetic star field, and cross-checks with photutils and astropy.wcs.
#include "CCDFile.h"
#include "PhotometryCore.h"
#include "VexiImage.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace photometry;

namespace {

std::unique_ptr<CCDFile> image(int w, int h, const std::function<float(int, int)>& value) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("star.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, value(x, y));
    doc->UpdateHeader(false);
    return doc;
}

struct Star {
    double x, y, flux;
};

// Gaussian stars (sigma 1.5 px, integrated over each pixel) on a sky of 100
// with Gaussian noise of sd 2.
std::unique_ptr<CCDFile> starField(const std::vector<Star>& stars, int w = 160, int h = 120, unsigned seed = 4) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double s = 1.5;
    auto cdf = [s](double a) { return 0.5 * std::erfc(-a / (s * std::sqrt(2.0))); };
    return image(w, h, [&](int x, int y) {
        double v = 100.0 + noise(rng);
        for (const Star& st : stars) {
            const double fx = cdf(x + 1 - st.x - 0.5) - cdf(x - st.x - 0.5);
            const double fy = cdf(y + 1 - st.y - 0.5) - cdf(y - st.y - 0.5);
            v += st.flux * fx * fy;
        }
        return static_cast<float>(v);
    });
}

Photometry_ record(CCDFile* doc, const char* caption) {
    Photometry_ p;
    p.doc = doc;
    p.caption = caption;
    return p;
}

std::string python(const QString& script, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{"-c", script} + args);
    p.waitForFinished(120000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

} // namespace

TEST(Photometry, DifferentialMagnitudes) {
    struct Case {
        const char* name;
        double flux, comparison;
        std::optional<double> expected;
    } cases[] = {
        {"twice as bright", 2000, 1000, -0.752575},
        {"as bright", 1000, 1000, 0.0},
        {"a tenth", 100, 1000, 2.5},
        {"flux below the sky", -50, 1000, std::nullopt},
        {"comparison without flux", 100, 0, std::nullopt},
        {"comparison below its sky", 100, -10, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto m = DifferentialMagnitude(c.flux, c.comparison);
        ASSERT_EQ(m.has_value(), c.expected.has_value()) << c.name;
        if (m) {
            EXPECT_NEAR(*m, *c.expected, 1e-6) << c.name;
        }
    }
    EXPECT_EQ(QString::asprintf("%7.3f", *DifferentialMagnitude(2, 1)), " -0.753");
}

TEST(Photometry, StarFieldMagnitudesAndCentroids) {
    const std::vector<Star> stars = {{40.3, 50.7, 40000}, {100.6, 30.2, 20000}, {120.25, 90.8, 5000}};
    auto doc = starField(stars);
    ApertureSettings s;
    Photometry_ img = record(doc.get(), "field.fit");
    for (int i = 0; i < 3; ++i) {
        // Clicked a pixel or two off the star.
        ASSERT_TRUE(MeasureStar(doc.get(), static_cast<int>(stars[i].x) + 1, static_cast<int>(stars[i].y) - 1, s,
                                &img.stars[i]))
            << "star " << i;
        EXPECT_NEAR(img.stars[i].x, stars[i].x, 0.05) << "star " << i;
        EXPECT_NEAR(img.stars[i].y, stars[i].y, 0.05) << "star " << i;
    }
    img.stars[Photometry_::Comparison].magnitude = 0.0;
    UpdateMagnitudes(&img);
    EXPECT_NEAR(img.stars[1].magnitude, -2.5 * std::log10(20000.0 / 40000.0), 0.01);
    EXPECT_NEAR(img.stars[2].magnitude, -2.5 * std::log10(5000.0 / 40000.0), 0.01);

    Object_ none;
    EXPECT_FALSE(MeasureStar(doc.get(), 10, 110, s, &none)) << "empty sky has no centroid";
    EXPECT_FALSE(none.Measured());
    EXPECT_EQ(none.x, -1.0);
}

TEST(Photometry, NewComparisonRecomputesTheImage) {
    auto doc = starField({{40, 50, 40000}, {100, 30, 20000}, {120, 90, 10000}});
    ApertureSettings s;
    Photometry_ img = record(doc.get(), "a.fit");
    ASSERT_TRUE(MeasureStar(doc.get(), 40, 50, s, &img.stars[0]));
    img.stars[0].magnitude = 0;
    ASSERT_TRUE(MeasureStar(doc.get(), 100, 30, s, &img.stars[1]));
    UpdateMagnitudes(&img);
    EXPECT_NEAR(img.stars[1].magnitude, 0.753, 0.01);
    ASSERT_TRUE(MeasureStar(doc.get(), 120, 90, s, &img.stars[0]));
    UpdateMagnitudes(&img);
    EXPECT_NEAR(img.stars[1].magnitude, -0.753, 0.01) << "V-C follows the new comparison";
}

TEST(Photometry, ReportShowsUnmeasuredStarsAndMeansOfMeasuredOnes) {
    auto a = starField({{40, 50, 40000}, {100, 30, 20000}});
    Photometry_ one = record(a.get(), "a.fit");
    one.stars[0].x = 40;
    one.stars[0].y = 50;
    one.stars[0].flux = 1000;
    one.stars[0].background = 100;
    one.stars[0].magnitude = 0;
    const ApertureSettings s;
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    QStringList r = PhotometryReport({one}, s, "Differential (Manual)", "Median", now);
    ASSERT_GE(r.size(), 7);
    EXPECT_EQ(r[0], "Photometry Method Used.............: Differential (Manual)");
    EXPECT_EQ(r[3], "Aperture Disk Radius...............: 6");
    EXPECT_EQ(r[6], "Background Estimation Method.......: Median");
    EXPECT_TRUE(r.contains("[ a.fit:       JD = 0.000000 ]") || r.contains("[ a.fit:     JD = 0.000000 ]"))
        << r.join('\n').toStdString();
    EXPECT_TRUE(r.contains(QString::asprintf("C %7.2f %7.2f %13s %14s %7s %7s %10.2f %10.2f", 40.0, 50.0, "", "", "",
                                             "", 1000.0, 100.0)))
        << r.join('\n').toStdString();
    EXPECT_TRUE(r.contains("V unmeasured"));
    EXPECT_TRUE(r.contains("K unmeasured"));
    EXPECT_FALSE(r.join('\n').contains("0.000 ")) << "an unmeasured magnitude never prints as 0.000";
    EXPECT_FALSE(r.join('\n').contains("Mean of K-C")) << "one image gives no mean line";

    // Three images, one with an unmeasured check star: it stays out.
    std::vector<Photometry_> list(3, one);
    list[0].stars[2].magnitude = 0.5;
    list[1].stars[2].magnitude = 0.7;
    list[0].stars[2].x = list[1].stars[2].x = 10;
    r = PhotometryReport(list, s, "Differential (Manual)", "Median", now);
    EXPECT_TRUE(r.contains("Mean of K-C Magnitude...................: 0.600")) << r.join('\n').toStdString();
    EXPECT_TRUE(r.contains("Standard Deviation of K-C Magnitude.....: 0.141"));
    EXPECT_EQ(r.filter("[ a.fit").size(), 1) << "the image line only where the caption changes";
}

TEST(Photometry, GraphAgainstFrameOrDate) {
    auto undated = image(4, 4, [](int, int) { return 1.0f; });
    auto d1 = image(4, 4, [](int, int) { return 1.0f; });
    auto d2 = image(4, 4, [](int, int) { return 1.0f; });
    d1->obsTime = {2024, 3, 1, 0, 0, 0, 0};
    d2->obsTime = {2024, 3, 1, 12, 0, 0, 0};
    auto measured = [](CCDFile* doc, double v, double k) {
        Photometry_ p;
        p.doc = doc;
        p.stars[0].magnitude = 0;
        p.stars[1].magnitude = v;
        p.stars[2].magnitude = k;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<Photometry_> images;
        std::vector<double> xs;
        QString title;
    };
    const double mjd = _YMDHToJD(2024, 3, 1, 0.0) - 2400000.5;
    Photometry_ unmeasuredK = measured(d2.get(), 0.3, 0.0);
    unmeasuredK.stars[2].magnitude = UnmeasuredMagnitude;
    const Case cases[] = {
        {"no dates: frame numbers", {measured(undated.get(), 0.1, 0.2), measured(undated.get(), 0.3, 0.4)}, {0, 1},
         "Frame Number"},
        {"half a day apart", {measured(d1.get(), 0.1, 0.2), measured(d2.get(), 0.3, 0.4)}, {0, 0.5},
         QString::asprintf("MJD of Observation (%f + x)", mjd)},
        {"the first dated image is the base", {measured(undated.get(), 0.1, 0.2), measured(d2.get(), 0.3, 0.4)},
         {0, 0}, QString::asprintf("MJD of Observation (%f + x)", mjd + 0.5)},
    };
    for (const Case& c : cases) {
        const GraphData g = PhotometryGraph(c.images);
        EXPECT_EQ(g.bottomTitle, c.title) << c.name;
        ASSERT_EQ(g.variable.size(), static_cast<int>(c.xs.size())) << c.name;
        for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(g.variable[int(i)].x(), c.xs[i], 1e-6) << c.name;
    }
    const GraphData g = PhotometryGraph({measured(d1.get(), 0.1, 0.2), unmeasuredK});
    EXPECT_EQ(g.check.size(), 1) << "unmeasured stars stay off the chart";
}

TEST(Measure, ReportsDistancesAnglesAndWidths) {
    auto flat = image(60, 60, [](int, int) { return 0.0f; });
    Measure_ m;
    m.doc = flat.get();
    m.caption = "m.fit";
    Object_ ref, up, left;
    ref.x = 30, ref.y = 30;
    up.x = 30, up.y = 20;
    left.x = 20, left.y = 30;
    m.objects = {ref, up, left};
    const ApertureSettings s;
    const QStringList r = MeasureReport({m}, moDistanceAngle, "Separation Distance & Angle", s, "Median", QDateTime());
    EXPECT_TRUE(r.contains("   0   30.00   30.00"));
    EXPECT_TRUE(r.contains("   1   30.00   20.00    10.00    90.00")) << r.join('\n').toStdString();
    EXPECT_TRUE(r.contains("   2   20.00   30.00    10.00  -180.00"));

    // The profile 0, 1, 4, 1, 0 through a star gives a width of 1.33333.
    auto star = image(40, 40, [](int x, int y) {
        if (x == 20 && y == 20) return 4.0f;
        if ((std::abs(x - 20) == 1 && y == 20) || (std::abs(y - 20) == 1 && x == 20)) return 1.0f;
        return 0.0f;
    });
    ApertureSettings narrow;
    narrow.diskRadius = 2;
    Object_ o;
    o.x = 20, o.y = 20;
    const Object_ got = RemeasureForReport(star.get(), o, narrow);
    EXPECT_NEAR(got.fwhmX, 1.33333, 1e-4);
    EXPECT_NEAR(got.fwhmY, 1.33333, 1e-4);

    // Widths not found stay out of the mean.
    Measure_ w;
    w.doc = star.get();
    w.caption = "s.fit";
    Object_ lost;
    lost.x = 5, lost.y = 5; // nothing there
    w.objects = {o, lost};
    const QStringList fr = MeasureReport({w}, moCentroidFWHM, "Centroid and FWHM", narrow, "Median", QDateTime());
    EXPECT_TRUE(fr.contains("Mean FWHM X = 1.33")) << fr.join('\n').toStdString();
    EXPECT_TRUE(fr.contains("   1   -1.00   -1.00    -1.00    -1.00       0.00")) << fr.join('\n').toStdString();
    EXPECT_EQ(w.objects[1].x, 5.0) << "the report leaves the stored points alone";

    const QStringList sr = MeasureReport({w}, moStatistics, "Image Statistics", narrow, "Median", QDateTime());
    EXPECT_TRUE(sr.contains("Width              = 40"));
    EXPECT_TRUE(sr.contains("Maximum            = 4.00"));
}

TEST(Photometry, ApertureSumsMatchPhotutils) {
    int rc = -1;
    python("import photutils", {}, &rc);
    ASSERT_EQ(rc, 0) << "photutils is needed (python3-photutils)";
    auto doc = starField({{40.3, 50.7, 40000}, {100.6, 30.2, 20000}});
    QTemporaryDir dir;
    const QString path = dir.filePath("field.fit");
    ASSERT_TRUE(doc->WriteFITS(path.toStdString(), PixelTypeFloat));
    ApertureSettings s;
    s.background = 1; // the mean, which photutils' sums give
    struct Case {
        double x, y;
    } cases[] = {{40.3, 50.7}, {100.6, 30.2}, {75.9, 60.1}};
    for (const Case& c : cases) {
        double flux = 0, sky = 0;
        VexiImage engine;
        engine.AperturePhotometry(doc.get(), c.x, c.y, s.diskRadius, s.ringInside, s.ringOutside, s.background, &flux,
                                  &sky);
        // Our disk and ring are the pixels whose integer offsets from the
        // truncated centre lie within the radii: photutils' 'center' method
        // around that pixel, the radii widened by a hair to keep the edge.
        const QString script = R"(
import sys
import numpy as np
from astropy.io import fits
from photutils.aperture import CircularAperture, CircularAnnulus
data = fits.getdata(sys.argv[1]).astype(np.float64)
x, y, r, ri, ro = (float(a) for a in sys.argv[2:7])
c = (np.floor(x), np.floor(y))
disk = CircularAperture(c, r + 1e-6).to_mask(method='center')
ring = CircularAnnulus(c, ri - 1e-6, ro + 1e-6).to_mask(method='center')
dsum = (disk.multiply(data)).sum(); dn = disk.data.sum()
rvals = ring.get_values(data)
mean = rvals.mean()
print(repr(dsum - mean * dn), repr(mean), repr(dsum))
)";
        const std::string out = python(script,
                                       {path, QString::number(c.x, 'g', 17), QString::number(c.y, 'g', 17),
                                        QString::number(s.diskRadius), QString::number(s.ringInside),
                                        QString::number(s.ringOutside)},
                                       &rc);
        ASSERT_EQ(rc, 0) << out;
        std::istringstream in(out);
        double pflux = 0, psky = 0, gross = 0;
        in >> pflux >> psky >> gross;
        EXPECT_NEAR(sky, psky, 1e-6 * std::abs(psky)) << "sky at " << c.x;
        // Relative to the aperture's sum: on empty sky the net flux is a
        // small difference of large sums.
        EXPECT_NEAR(flux, pflux, 1e-6 * std::abs(gross)) << "flux at " << c.x;
    }
}

TEST(Photometry, SkyCoordinatesMatchAstropy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tan.fit");
    int rc = -1;
    const std::string made = python(R"(
import sys
import numpy as np
from astropy.io import fits
h = fits.Header()
h['CTYPE1'] = 'RA---TAN'; h['CTYPE2'] = 'DEC--TAN'
h['CRVAL1'] = 10.6847; h['CRVAL2'] = 41.2690
h['CRPIX1'] = 50.5; h['CRPIX2'] = 40.0
h['CDELT1'] = -0.000277778; h['CDELT2'] = 0.000277778
h['CROTA2'] = 0.0
fits.PrimaryHDU(np.zeros((80, 100), dtype=np.float32), header=h).writeto(sys.argv[1])
)",
                                    {path}, &rc);
    ASSERT_EQ(rc, 0) << made;
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(path.toStdString()));
    struct Case {
        double x, y;
    } cases[] = {{0, 0}, {49.5, 39}, {99, 79}, {12.25, 70.5}};
    for (const Case& c : cases) {
        const auto sky = SkyPosition(&doc, c.x, c.y);
        ASSERT_TRUE(sky.has_value());
        const std::string out = python(R"(
import sys
from astropy.io import fits
from astropy.wcs import WCS
w = WCS(fits.getheader(sys.argv[1]))
ra, dec = w.all_pix2world(float(sys.argv[2]), float(sys.argv[3]), 0)
print(repr(float(ra)), repr(float(dec)))
)",
                                       {path, QString::number(c.x, 'g', 17), QString::number(c.y, 'g', 17)}, &rc);
        ASSERT_EQ(rc, 0) << out;
        std::istringstream in(out);
        double ra = 0, dec = 0;
        in >> ra >> dec;
        const double arcsec = 1.0 / 3600.0;
        EXPECT_NEAR(sky->x(), ra, 0.1 * arcsec / std::cos(dec * M_PI / 180)) << c.x << ", " << c.y;
        EXPECT_NEAR(sky->y(), dec, 0.1 * arcsec) << c.x << ", " << c.y;
    }
    CCDFile plain;
    plain.InitMinimalHeader("plain.fit", 10, 10);
    EXPECT_FALSE(SkyPosition(&plain, 1, 1).has_value()) << "no world-coordinate cards, no coordinates";
}

TEST(Photometry, ProbePrintsWhatTheDialogMeasures) {
    auto doc = starField({{40.3, 50.7, 40000}, {100.6, 30.2, 20000}});
    QTemporaryDir dir;
    const QString path = dir.filePath("field.fit");
    ASSERT_TRUE(doc->WriteFITS(path.toStdString(), PixelTypeFloat));
    CCDFile back;
    ASSERT_TRUE(back.ReadFITS(path.toStdString()));
    QProcess p;
    p.start(VEXI_PROBE, {"photometry", path, "--aperture", "6", "--sky", "9", "12", "41", "50", "100", "31", "5", "5"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    ApertureSettings s;
    Object_ c, v;
    ASSERT_TRUE(MeasureStar(&back, 41, 50, s, &c));
    ASSERT_TRUE(MeasureStar(&back, 100, 31, s, &v));
    VexiImage engine;
    engine.MeasureFWHM(&back, v.x, v.y, s.diskRadius, v.background, &v.fwhmX, &v.fwhmY);
    EXPECT_EQ(lines[2], QString::asprintf("%4d %8.3f %8.3f %8.3f %8.3f %14.3f %10.3f %7.3f", 1, v.x, v.y, v.fwhmX,
                                          v.fwhmY, v.flux, v.background, *DifferentialMagnitude(v.flux, c.flux)));
    EXPECT_TRUE(lines[1].endsWith("  0.000"));
    EXPECT_EQ(lines[3], "   2 no star found");

    QProcess bad;
    bad.start(VEXI_PROBE, {"photometry", path, "--aperture", "6", "--sky", "12", "9", "41", "50"});
    ASSERT_TRUE(bad.waitForFinished(60000));
    EXPECT_EQ(bad.exitCode(), 2);
}
