// vexi-probe's filter command: one of the Filter menu's operations on a file,
// through the engine calls the dialogs make (float FITS out).
//
//   filter IN OUT --fixed CODE                     a fixed filter, 0..18
//   filter IN OUT --kernel FILE [--anchor X Y]     a custom kernel: one row of
//                                                  numbers a line (blanks or
//                                                  commas between), anchor at
//                                                  the centre unless given
//   filter IN OUT --unsharp RADIUS,AMOUNT,THRESHOLD
//   filter IN OUT --ddp BACKGROUND,A,RADIUS,B
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "filter IN OUT (--fixed CODE | --kernel FILE [--anchor X Y] | "
                           "--unsharp RADIUS,AMOUNT,THRESHOLD | --ddp BACKGROUND,A,RADIUS,B)";

int usage() {
    std::cerr << "usage: vexi-probe " << kUsage << "\n";
    return 2;
}

std::optional<double> number(const std::string& text) {
    double v = 0.0;
    const char* b = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(b, text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "a,b,c" as exactly n numbers.
std::optional<std::vector<double>> numbers(const std::string& text, std::size_t n) {
    std::vector<double> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const auto v = number(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() != n) return std::nullopt;
    return out;
}

// As the DDP dialog turns its bend and threshold fields into whole numbers.
int toInt(double v) {
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

struct Kernel {
    int rows = 0, columns = 0;
    std::vector<float> values;
};

Kernel readKernel(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw Exception("Cannot read the kernel file \"" + path + "\".");
    Kernel k;
    std::string line;
    while (std::getline(in, line)) {
        for (char& c : line)
            if (c == ',' || c == '\t' || c == '\r') c = ' ';
        std::istringstream fields(line);
        std::vector<float> row;
        for (std::string f; fields >> f;) {
            const auto v = number(f);
            if (!v) throw Exception("'" + f + "' is not a valid floating point value");
            row.push_back(static_cast<float>(*v));
        }
        if (row.empty()) continue;
        if (k.columns == 0) k.columns = static_cast<int>(row.size());
        if (static_cast<int>(row.size()) != k.columns)
            throw Exception("Every row of the kernel file \"" + path + "\" must have the same number of values.");
        k.values.insert(k.values.end(), row.begin(), row.end());
        ++k.rows;
    }
    if (k.rows == 0) throw Exception("The kernel file \"" + path + "\" holds no values.");
    return k;
}

int filter(const std::vector<std::string>& args) {
    if (args.size() < 4) return usage();
    const std::string& in = args[0];
    const std::string& out = args[1];
    const std::string& what = args[2];
    auto doc = probe::OpenDocument(in);
    VexiImage engine;
    if (what == "--fixed" && args.size() == 4) {
        const auto code = number(args[3]);
        if (!code || *code < 0 || *code > 255 || *code != std::floor(*code)) return usage();
        engine.FilterImage(doc.get(), static_cast<std::uint8_t>(*code));
    } else if (what == "--kernel" && (args.size() == 4 || args.size() == 7)) {
        const Kernel k = readKernel(args[3]);
        int ax = k.columns / 2, ay = k.rows / 2;
        if (args.size() == 7) {
            const auto x = number(args[5]), y = number(args[6]);
            if (args[4] != "--anchor" || !x || !y) return usage();
            ax = static_cast<int>(*x);
            ay = static_cast<int>(*y);
        }
        engine.ConvolveKernel(doc.get(), k.rows, k.columns, ax, ay, k.values.data());
    } else if (what == "--unsharp" && args.size() == 4) {
        const auto v = numbers(args[3], 3);
        if (!v) return usage();
        engine.ApplyUnsharpMask(doc.get(), static_cast<float>((*v)[0]), static_cast<float>((*v)[1]),
                                static_cast<float>((*v)[2]));
    } else if (what == "--ddp" && args.size() == 4) {
        const auto v = numbers(args[3], 4);
        if (!v) return usage();
        engine.ApplyDDP(doc.get(), static_cast<float>((*v)[2]), static_cast<float>((*v)[0]), toInt((*v)[1]),
                        toInt((*v)[3]));
    } else {
        return usage();
    }
    if (!doc->WriteFITS(out, PixelTypeFloat)) throw Exception("Error writing file.");
    return 0;
}

const probe::Registrar registrar([] { probe::AddCommand({"filter", kUsage, filter}); });

} // namespace
