// vexi-probe's display commands: `render` draws a document as the image
// window shows it and writes the 24-bit view as a PNG; the 16-bit Photoshop
// writer joins `convert`.
#include "probe.h"

#include "CCDData.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "Exception.h"

#include <QImage>
#include <QString>

#include <charconv>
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

const char* const kUsage = "render IN OUT.png [--stretch N] [--low P --high P] [--curve N] [--palette N] "
                           "[--dither 0|1] [--invert 0|1]";

int render(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    int stretch = 3; // the program's default display stretch, "Medium"
    int curve = 0, palette = 0, dither = 0, invert = 0;
    std::optional<float> low, high;
    struct IntOption {
        const char* name;
        int* value;
        int max;
    };
    const IntOption ints[] = {{"--stretch", &stretch, StretchModeCount - 1},
                              {"--curve", &curve, TransferCurveCount - 1},
                              {"--palette", &palette, PaletteCount - 1},
                              {"--dither", &dither, 1},
                              {"--invert", &invert, 1}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("--")) {
            names.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "vexi-probe: " << a << " wants a value\n";
            return 2;
        }
        const std::string& v = args[++i];
        if (a == "--low" || a == "--high") {
            const auto p = parse<float>(v);
            if (!p || !(*p >= 0.0f && *p <= 100.0f)) {
                std::cerr << "vexi-probe: " << a << " wants a percentile 0 to 100, not \"" << v << "\"\n";
                return 2;
            }
            (a == "--low" ? low : high) = *p;
            continue;
        }
        const IntOption* o = nullptr;
        for (const IntOption& c : ints)
            if (a == c.name) o = &c;
        if (!o) {
            std::cerr << "vexi-probe: unknown option \"" << a << "\"\n";
            return 2;
        }
        const auto n = parse<int>(v);
        if (!n || *n < 0 || *n > o->max) {
            std::cerr << "vexi-probe: " << a << " wants 0 to " << o->max << ", not \"" << v << "\"\n";
            return 2;
        }
        *o->value = *n;
    }
    if (names.size() != 2 || low.has_value() != high.has_value()) {
        std::cerr << "usage: vexi-probe " << kUsage << '\n';
        return 2;
    }

    const auto doc = probe::OpenDocument(names[0]);
    if (low)
        doc->data->SetStretch(StretchManual, *low, *high);
    else
        doc->data->SetStretchMode(static_cast<std::uint8_t>(stretch));
    doc->SetDisplay(curve, palette, dither, invert == 1);

    // Through the program's own PNG export (24-bit, the save dialog's first
    // compression choice), as File > Save As writes the view.
    const CCDRender renderer;
    const CCDExport exporter(renderer);
    exporter.SavePNG(doc.get(), QString::fromStdString(names[1]), 5, 0, false);
    return 0;
}

void registerAll() {
    probe::AddCommand({"render", kUsage, render});
    probe::AddWriter({{".psd"},
                      [](CCDFile& doc, const std::string& out, const probe::ConvertOptions&) {
                          if (!doc.WritePSD(out)) throw Exception("Error writing file.");
                      },
                      {"psd"}});
    // ".tif" belongs to the picture export; the 16-bit TIFF is asked for by name.
    probe::AddWriter({{},
                      [](CCDFile& doc, const std::string& out, const probe::ConvertOptions&) {
                          if (!doc.WriteTIFF(out)) throw Exception("Error writing file.");
                      },
                      {"tiff16"}});
}

const probe::Registrar registrar(registerAll);

} // namespace
