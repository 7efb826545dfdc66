// vexi-probe's multi-image commands: `calibrate` and `combine` run the gray
// engine's calibration and combining on files, as the dialogs do on windows,
// and write the result as a float FITS file.
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"
#include "threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <thread>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kCalibrateUsage =
    "calibrate [--bias F] [--dark F] [--flat F] (IN OUT | IN... --out-dir DIR)";
const char* const kCombineUsage = "combine --method add|subtract|multiply|divide|mean|median [--sigma S] "
                                  "[--normalize background|range] MASTER IMAGE... OUT";

void writeResult(CCDFile& doc, const std::string& out) {
    if (!doc.WriteFITS(out, PixelTypeFloat)) throw Exception("Error writing file.");
}

// Reads a frame; the engine must never see an unreadable one.
std::unique_ptr<CCDFile> readFrame(const std::string& path) {
    try {
        return probe::OpenDocument(path);
    } catch (const Exception&) {
        throw Exception("Cannot read calibration frame " + path + ".");
    }
}

int calibrate(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    std::string frames[3], outDir;
    const char* options[3] = {"--bias", "--dark", "--flat"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string* value = args[i] == "--out-dir" ? &outDir : nullptr;
        for (int f = 0; f < 3; ++f)
            if (args[i] == options[f]) value = &frames[f];
        if (value) {
            if (i + 1 >= args.size()) {
                std::cerr << "vexi-probe: " << args[i] << " wants " << (value == &outDir ? "a folder" : "a file")
                          << '\n';
                return 2;
            }
            *value = args[++i];
            continue;
        }
        if (args[i].starts_with("--")) {
            std::cerr << "vexi-probe: unknown option \"" << args[i] << "\"\n";
            return 2;
        }
        names.push_back(args[i]);
    }
    if (outDir.empty() ? names.size() != 2 : names.empty()) {
        std::cerr << "usage: vexi-probe " << kCalibrateUsage << '\n';
        return 2;
    }
    // The frames are read once for every light.
    std::unique_ptr<CCDFile> docs[3];
    for (int f = 0; f < 3; ++f)
        if (!frames[f].empty()) docs[f] = readFrame(frames[f]);
    std::vector<std::pair<std::string, std::string>> jobs;
    if (outDir.empty()) {
        jobs.emplace_back(names[0], names[1]);
    } else {
        for (const std::string& in : names) {
            const std::size_t slash = in.find_last_of('/');
            jobs.emplace_back(in, outDir + "/" + (slash == std::string::npos ? in : in.substr(slash + 1)));
        }
    }
    // Several lights at a time: reading and writing dominate, and each light
    // is a document of its own. The first error in the order of the names is
    // the one reported.
    std::vector<std::exception_ptr> errors(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        VexiImage engine;
        // Each light is read into the buffer of the one before.
        std::unique_ptr<vexm5::Image> spare;
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                const auto image = probe::OpenDocument(jobs[i].first, std::move(spare));
                engine.CalibrateImage(image.get(), docs[0].get(), docs[1].get(), docs[2].get());
                writeResult(*image, jobs[i].second);
                spare = std::move(image->data->image);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    // One light per thread: the engine's own loops then run inline.
    const std::size_t count = std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(vexm5::threadCount()));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return 0;
}

// Reads the files a few at a time: reading dominates a stack of many
// frames, and each file is a document of its own. The first error in the
// order of the names is the one reported.
std::vector<std::unique_ptr<CCDFile>> readAll(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<CCDFile>> docs(names.size());
    std::vector<std::exception_ptr> errors(names.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < names.size();) {
            try {
                docs[i] = probe::OpenDocument(names[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const std::size_t count =
        std::min<std::size_t>(names.size(), static_cast<std::size_t>(std::min(4, vexm5::threadCount())));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return docs;
}

int combine(const std::vector<std::string>& args) {
    static const char* const methods[] = {"add", "subtract", "multiply", "divide", "mean", "median"};
    int method = -1;
    std::optional<float> sigma;
    bool background = false, range = false;
    std::vector<std::string> names;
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
        if (a == "--method") {
            method = -1;
            for (int m = 0; m < 6; ++m)
                if (v == methods[m]) method = m;
            if (method < 0) {
                std::cerr << "vexi-probe: unknown method \"" << v << "\"\n";
                return 2;
            }
        } else if (a == "--sigma") {
            float s = 0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), s);
            if (res.ec != std::errc() || res.ptr != v.data() + v.size() || !(s >= 0.5f && s <= 5.0f)) {
                std::cerr << "vexi-probe: --sigma wants 0.5 to 5, not \"" << v << "\"\n";
                return 2;
            }
            sigma = s;
        } else if (a == "--normalize") {
            if (v == "background")
                background = true;
            else if (v == "range")
                range = true;
            else {
                std::cerr << "vexi-probe: --normalize wants background or range, not \"" << v << "\"\n";
                return 2;
            }
        } else {
            std::cerr << "vexi-probe: unknown option \"" << a << "\"\n";
            return 2;
        }
    }
    if (method < 0 || names.size() < 3) {
        std::cerr << "usage: vexi-probe " << kCombineUsage << '\n';
        return 2;
    }
    const std::string out = names.back();
    names.pop_back();
    std::vector<std::unique_ptr<CCDFile>> docs = readAll(names);
    std::vector<CCDFile*> images;
    for (std::size_t i = 1; i < docs.size(); ++i) images.push_back(docs[i].get());
    VexiImage engine;
    engine.CombineImages(docs[0].get(), images, method, sigma.has_value(), sigma.value_or(1.0f), background, range);
    writeResult(*docs[0], out);
    return 0;
}

void registerAll() {
    probe::AddCommand({"calibrate", kCalibrateUsage, calibrate});
    probe::AddCommand({"combine", kCombineUsage, combine});
}

const probe::Registrar registrar(registerAll);

} // namespace
