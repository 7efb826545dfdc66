// Opening FITS files whose headers are made of long strings (a keyword, two
// CONTINUE cards each): the time should grow with the header, not with its
// square. The 16 MB header of the last size is the case to watch.
// Measured here: 1000 long strings 2.3 ms, 4000 12 ms, 16000 38 ms, 70000
// (16 MB) 173 ms; looked up by name they took 0.29 s, 4.1 s, 57 s and minutes.
#include "CCDFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace {

std::string card(const std::string& text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

std::string header(int n) {
    std::string h = card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
                    card("NAXIS   =                    2") + card("NAXIS1  =                    2") +
                    card("NAXIS2  =                    2");
    for (int i = 0; i < n; ++i) {
        std::string k = "L" + std::to_string(i);
        k.resize(8, ' ');
        h += card(k + "= 'first part&'") + card("CONTINUE  '" + std::string(60, 'x') + "&'") +
             card("CONTINUE  'end'");
    }
    h += card("END");
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h + std::string(2880, '\0');
}

const std::string& file(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_fits_header_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".fits");
    std::ofstream(path, std::ios::binary) << header(n);
    return made.emplace(n, path.string()).first->second;
}

void BM_OpenLongStrings(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CCDFile doc;
        benchmark::DoNotOptimize(doc.ReadFITS(path));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(std::to_string(std::filesystem::file_size(path) >> 10) + " KB header");
}
BENCHMARK(BM_OpenLongStrings)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(70000)->Unit(benchmark::kMillisecond);

struct Cleanup {
    ~Cleanup() {
        for (int n : {1000, 4000, 16000, 70000})
            std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("bench_fits_header_" + std::to_string(::getpid()) + "_" +
                                     std::to_string(n) + ".fits"));
    }
} cleanup;

} // namespace
