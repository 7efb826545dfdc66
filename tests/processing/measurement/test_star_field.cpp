// A synthetic star field with known positions and fluxes for the centroid
// and the aperture photometry.
#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

VexiImage engine;

struct Star {
    double x, y, flux, sigma;
};

// The fraction of a unit Gaussian of centre c falling on pixel i, whose
// centre is the index itself (pixel i spans i - 0.5 .. i + 0.5 here, the frame
// in which a centroid of indices is the star's position).
double pixelShare(int i, double c, double sigma) {
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((i + 0.5 - c) * k) - std::erf((i - 0.5 - c) * k));
}

std::unique_ptr<CCDFile> starField(int w, int h, const std::vector<Star>& stars, double sky, double noise) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("field.fit", w, h);
    std::mt19937 rng(42);
    std::normal_distribution<double> n(0.0, noise > 0 ? noise : 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = sky + (noise > 0 ? n(rng) : 0.0);
            for (const Star& s : stars) {
                if (std::fabs(x - s.x) > 12 * s.sigma || std::fabs(y - s.y) > 12 * s.sigma) continue;
                v += s.flux * pixelShare(x, s.x, s.sigma) * pixelShare(y, s.y, s.sigma);
            }
            doc->data->SetPixel(x, y, static_cast<float>(v));
        }
    doc->UpdateHeader(false);
    return doc;
}

const std::vector<Star> kStars = {
    {40.3, 30.7, 50000, 1.5},
    {100.5, 42.25, 12000, 2.0},
    {70.0, 90.0, 30000, 1.2},
    {150.8, 100.1, 8000, 1.8},
};

} // namespace

TEST(StarField, CentroidsFindTheKnownPositions) {
    struct Field {
        const char* name;
        double noise, tolerance;
    } fields[] = {{"flat sky", 0.0, 0.02}, {"noisy sky", 3.0, 0.05}};
    for (const Field& f : fields) {
        auto doc = starField(200, 140, kStars, 100.0, f.noise);
        for (const Star& s : kStars) {
            double cx, cy, bg;
            engine.FindCentroid(doc.get(), static_cast<int>(std::lround(s.x)),
                                static_cast<int>(std::lround(s.y)), 8, 12, 16, VexiImage::bgMedian, &cx, &cy,
                                &bg);
            EXPECT_NEAR(cx, s.x, f.tolerance) << f.name << " star at " << s.x << "," << s.y;
            EXPECT_NEAR(cy, s.y, f.tolerance) << f.name << " star at " << s.x << "," << s.y;
            EXPECT_NEAR(bg, 100.0, f.noise + 1e-6) << f.name;
        }
    }
}

TEST(StarField, PhotometryMeasuresTheKnownFluxes) {
    for (std::uint8_t method : {VexiImage::bgMinimum, VexiImage::bgMean, VexiImage::bgMedian}) {
        auto doc = starField(200, 140, kStars, 100.0, 0.0);
        for (const Star& s : kStars) {
            double flux, bg;
            engine.AperturePhotometry(doc.get(), s.x, s.y, 10, 12, 16, method, &flux, &bg);
            EXPECT_NEAR(bg, 100.0, 1e-3) << int(method);
            EXPECT_NEAR(flux, s.flux, s.flux * 2e-3)
                << "star at " << s.x << "," << s.y << " method " << int(method);
        }
    }
}

TEST(StarField, CentroidSentinelsAndEmptyAnnulus) {
    struct Case {
        const char* name;
        int rIn, rOut;
        bool withStar;
        double cx, cy, background;
    } cases[] = {
        {"a flat field has no centroid", 4, 6, false, -1, -1, 100},
        {"a star on a flat sky", 4, 6, true, 10, 10, 100},
        {"an inverted annulus is empty: background 0, every pixel above 0 weighs", 6, 4, false, 10, 10, 0},
    };
    for (const Case& c : cases) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("c.fit", 21, 21);
        engine.AddScalar(doc.get(), 100.0f);
        if (c.withStar) {
            doc->data->SetPixel(10, 10, 200.0f);
            doc->data->SetPixel(11, 10, 150.0f);
            doc->data->SetPixel(9, 10, 150.0f);
        }
        double cx, cy, bg;
        engine.FindCentroid(doc.get(), 10, 10, 3, c.rIn, c.rOut, VexiImage::bgMean, &cx, &cy, &bg);
        EXPECT_DOUBLE_EQ(cx, c.cx) << c.name;
        EXPECT_DOUBLE_EQ(cy, c.cy) << c.name;
        EXPECT_DOUBLE_EQ(bg, c.background) << c.name;
    }
}

TEST(StarField, PhotometryFloorsThePositionAndRefusesAnInvertedRing) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("p.fit", 20, 20);
    doc->data->SetPixel(0, 5, 50.0f);
    doc->data->SetPixel(10, 8, 70.0f);
    doc->UpdateHeader(false);
    struct Case {
        const char* name;
        double x, y, flux;
    } cases[] = {
        {"inside the first column", 0.3, 5.2, 50},
        {"left of the edge is outside, not column 0 again", -0.5, 5.2, 0},
        {"10.7 reads column 10", 10.7, 8.9, 70},
        {"11.0 reads column 11", 11.0, 8.0, 0},
    };
    for (const Case& c : cases) {
        double flux = -1, bg = -1;
        engine.AperturePhotometry(doc.get(), c.x, c.y, 0, 8, 9, VexiImage::bgMean, &flux, &bg);
        EXPECT_DOUBLE_EQ(bg, 0.0) << c.name;
        EXPECT_DOUBLE_EQ(flux, c.flux) << c.name;
    }
    double flux, bg;
    EXPECT_THROW(engine.AperturePhotometry(doc.get(), 5, 5, 2, 9, 8, VexiImage::bgMean, &flux, &bg),
                 Exception);
}
