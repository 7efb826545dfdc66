// vexi-probe photometry: centres and measures stars of one image as the
// photometry dialog does, and prints each star's centroid, widths, net flux,
// sky and magnitude against the first star.
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "PhotometryCore.h"
#include "VexiImage.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "photometry IMAGE --aperture R --sky R1 R2 [--background minimum|mean|median] "
                           "[--no-centroid] X Y [X Y ...]";

template <typename T> std::optional<T> parse(const std::string& text) {
    T v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

int usage() {
    std::cerr << "usage: vexi-probe " << kUsage << '\n';
    return 2;
}

int photometryCommand(const std::vector<std::string>& args) {
    ApertureSettings s;
    std::optional<int> aperture, skyIn, skyOut;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--aperture" && i + 1 < args.size()) {
            aperture = parse<int>(args[++i]);
            if (!aperture) return usage();
        } else if (a == "--sky" && i + 2 < args.size()) {
            skyIn = parse<int>(args[++i]);
            skyOut = parse<int>(args[++i]);
            if (!skyIn || !skyOut) return usage();
        } else if (a == "--background" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (v == "minimum")
                s.background = 0;
            else if (v == "mean")
                s.background = 1;
            else if (v == "median")
                s.background = 2;
            else
                return usage();
        } else if (a == "--no-centroid") {
            s.alignOnCentroid = false;
        } else if (a.starts_with("--") && !parse<double>(a)) {
            std::cerr << "vexi-probe: unknown option \"" << a << "\"\n";
            return 2;
        } else {
            rest.push_back(a);
        }
    }
    if (!aperture || !skyIn || rest.size() < 3 || rest.size() % 2 == 0) return usage();
    for (int r : {*aperture, *skyIn, *skyOut})
        if (r < 1 || r > 30) {
            std::cerr << "vexi-probe: radii are 1 to 30 pixels\n";
            return 2;
        }
    if (*skyIn > *skyOut) {
        std::cerr << "vexi-probe: the inner sky radius is above the outer one\n";
        return 2;
    }
    s.diskRadius = *aperture;
    s.ringInside = *skyIn;
    s.ringOutside = *skyOut;
    const auto doc = probe::OpenDocument(rest[0]);
    VexiImage engine;
    std::vector<Object_> stars;
    for (std::size_t i = 1; i + 1 < rest.size(); i += 2) {
        const auto x = parse<int>(rest[i]), y = parse<int>(rest[i + 1]);
        if (!x || !y) {
            std::cerr << "vexi-probe: star positions are whole pixels, not \"" << rest[i] << ' ' << rest[i + 1]
                      << "\"\n";
            return 2;
        }
        Object_ star;
        if (photometry::MeasureStar(doc.get(), *x, *y, s, &star))
            engine.MeasureFWHM(doc.get(), star.x, star.y, s.diskRadius, star.background, &star.fwhmX, &star.fwhmY);
        stars.push_back(star);
    }
    std::printf("   #        X        Y   FWHM X   FWHM Y           Flux        Sky     Mag\n");
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const Object_& o = stars[i];
        if (o.x == -1.0 && o.y == -1.0) {
            std::printf("%4d no star found\n", static_cast<int>(i));
            continue;
        }
        auto mag = photometry::DifferentialMagnitude(o.flux, stars[0].flux);
        if (mag && *mag == 0.0) mag = 0.0; // no "-0.000"
        char magText[32] = "-";
        if (mag && !(stars[0].x == -1.0 && stars[0].y == -1.0)) std::snprintf(magText, sizeof magText, "%.3f", *mag);
        std::printf("%4d %8.3f %8.3f %8.3f %8.3f %14.3f %10.3f %7s\n", static_cast<int>(i), o.x, o.y, o.fwhmX, o.fwhmY,
                    o.flux, o.background, magText);
    }
    return 0;
}

void registerAll() { probe::AddCommand({"photometry", kUsage, photometryCommand}); }

const probe::Registrar registrar(registerAll);

} // namespace
