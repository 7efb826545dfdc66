// vexi-probe's `align`: registers IMAGE onto MASTER's points through the gray
// engine, as the alignment dialog does, writes the result as a float FITS
// file and prints the shift, scale and rotation found.
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "align --mode shift|affine --interp nearest|linear|cubic MASTER IMAGE "
                           "--points X Y [X2 Y2] --master-points X Y [X2 Y2] [--fill V] OUT";

std::optional<double> number(const std::string& text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

int usage() {
    std::cerr << "usage: vexi-probe " << kUsage << '\n';
    return 2;
}

int align(const std::vector<std::string>& args) {
    int method = -1, interp = -1;
    float fill = 0.0f;
    std::vector<double> points, masterPoints;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--points" || a == "--master-points") {
            std::vector<double>& into = a == "--points" ? points : masterPoints;
            while (i + 1 < args.size() && into.size() < 4) {
                const auto v = number(args[i + 1]);
                if (!v) break;
                into.push_back(*v);
                ++i;
            }
            if (into.size() != 2 && into.size() != 4) {
                std::cerr << "vexi-probe: " << a << " wants two or four numbers\n";
                return 2;
            }
            continue;
        }
        if (a.starts_with("--")) {
            if (i + 1 >= args.size()) {
                std::cerr << "vexi-probe: " << a << " wants a value\n";
                return 2;
            }
            const std::string& v = args[++i];
            if (a == "--mode") {
                method = v == "shift" ? VexiImage::amShiftOnly : v == "affine" ? VexiImage::amShiftScaleRotate : -2;
            } else if (a == "--interp") {
                interp = v == "nearest" ? 0 : v == "linear" ? 1 : v == "cubic" ? 2 : -2;
            } else if (a == "--fill") {
                const auto f = number(v);
                if (!f) {
                    std::cerr << "vexi-probe: --fill wants a number, not \"" << v << "\"\n";
                    return 2;
                }
                fill = static_cast<float>(*f);
            } else {
                std::cerr << "vexi-probe: unknown option \"" << a << "\"\n";
                return 2;
            }
            if (method == -2 || interp == -2) {
                std::cerr << "vexi-probe: " << a << " does not take \"" << v << "\"\n";
                return 2;
            }
            continue;
        }
        names.push_back(a);
    }
    if (method < 0 || interp < 0 || names.size() != 3 || points.empty() || masterPoints.empty()) return usage();
    const auto at = [](const std::vector<double>& p, std::size_t k) {
        return 2 * k + 1 < p.size() ? VexiImage::RegistrationPoint{p[2 * k], p[2 * k + 1]}
                                    : VexiImage::RegistrationPoint{};
    };
    const auto master = probe::OpenDocument(names[0]);
    const auto image = probe::OpenDocument(names[1]);
    VexiImage engine;
    double r[14];
    engine.RegisterImage(image.get(), at(points, 0), at(points, 1), at(masterPoints, 0), at(masterPoints, 1),
                         TRect{0, 0, master->data->Width(), master->data->Height()}, method, interp, fill, r);
    if (!image->WriteFITS(names[2], PixelTypeFloat)) throw Exception("Error writing file.");
    std::printf("shift %.6f %.6f scale %.6f rotation %.6f\n", r[2], r[3], r[4], r[5] * 180.0 / M_PI);
    return 0;
}

void registerAll() { probe::AddCommand({"align", kUsage, align}); }

const probe::Registrar registrar(registerAll);

} // namespace
