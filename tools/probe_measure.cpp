// vexi-probe's gray engine commands: `stats` measures a rectangle (or the
// whole image) as the statistics window does, `background` gives the
// sigma-clipped background, and `pixelmath`, `stretch` and `threshold` change
// a file as the Process menu's dialogs change a window.
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

template <typename T> std::optional<T> parse(const std::string& text) {
    T v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

const char* const kStatsUsage = "stats IN [--rect LEFT TOP RIGHT BOTTOM]";
const char* const kBackgroundUsage = "background IN";
const char* const kPixelMathUsage = "pixelmath IN OUT add|subtract|multiply|divide VALUE";
const char* const kStretchUsage = "stretch IN OUT LOW HIGH";
const char* const kThresholdUsage = "threshold IN OUT LOW HIGH";

int usage(const char* text) {
    std::cerr << "usage: vexi-probe " << text << "\n";
    return 2;
}

// Numbers in the C locale with every digit a double holds.
std::string number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

int stats(const std::vector<std::string>& args) {
    if (args.size() != 1 && args.size() != 6) return usage(kStatsUsage);
    auto doc = probe::OpenDocument(args[0]);
    TRect r{0, 0, doc->data->Width(), doc->data->Height()};
    if (args.size() == 6) {
        if (args[1] != "--rect") return usage(kStatsUsage);
        int* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
        for (int i = 0; i < 4; ++i) {
            const auto v = parse<int>(args[static_cast<std::size_t>(2 + i)]);
            if (!v) return usage(kStatsUsage);
            *fields[i] = *v;
        }
    }
    double mean, median, sd;
    float mn, mx;
    VexiImage engine;
    engine.RegionStatisticsForReport(doc.get(), &r, &mean, &median, &sd, &mn, &mx);
    std::cout << "mean " << number(mean) << "\nmedian " << number(median) << "\nsd " << number(sd) << "\nmin "
              << number(mn) << "\nmax " << number(mx) << "\n";
    return 0;
}

int background(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage(kBackgroundUsage);
    auto doc = probe::OpenDocument(args[0]);
    VexiImage engine;
    std::cout << "background " << number(engine.SigmaClippedBackground(doc.get(), 100.0f, 3.0f, 10)) << "\n";
    return 0;
}

void write(CCDFile& doc, const std::string& out) {
    if (!doc.WriteFITS(out, PixelTypeFloat)) throw Exception("Error writing file.");
}

int pixelmath(const std::vector<std::string>& args) {
    if (args.size() != 4) return usage(kPixelMathUsage);
    const auto value = parse<float>(args[3]);
    if (!value) return usage(kPixelMathUsage);
    auto doc = probe::OpenDocument(args[0]);
    VexiImage engine;
    const std::string& op = args[2];
    if (op == "add")
        engine.AddScalar(doc.get(), *value);
    else if (op == "subtract")
        engine.SubtractScalar(doc.get(), *value);
    else if (op == "multiply")
        engine.MultiplyScalar(doc.get(), *value);
    else if (op == "divide")
        engine.DivideScalar(doc.get(), *value);
    else
        return usage(kPixelMathUsage);
    write(*doc, args[1]);
    return 0;
}

template <void (VexiImage::*Op)(CCDFile*, float, float)>
int twoValues(const std::vector<std::string>& args, const char* text) {
    if (args.size() != 4) return usage(text);
    const auto low = parse<float>(args[2]), high = parse<float>(args[3]);
    if (!low || !high) return usage(text);
    auto doc = probe::OpenDocument(args[0]);
    VexiImage engine;
    (engine.*Op)(doc.get(), *low, *high);
    write(*doc, args[1]);
    return 0;
}

const probe::Registrar registrar([] {
    probe::AddCommand({"stats", kStatsUsage, stats});
    probe::AddCommand({"background", kBackgroundUsage, background});
    probe::AddCommand({"pixelmath", kPixelMathUsage, pixelmath});
    probe::AddCommand({"stretch", kStretchUsage, [](const std::vector<std::string>& a) {
                           return twoValues<&VexiImage::StretchImage>(a, kStretchUsage);
                       }});
    probe::AddCommand({"threshold", kThresholdUsage, [](const std::vector<std::string>& a) {
                           return twoValues<&VexiImage::ThresholdImage>(a, kThresholdUsage);
                       }});
});

} // namespace
