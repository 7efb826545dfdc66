// vexi-probe's dispatcher and its first commands: info and convert (FITS and
// SBIG output).
#include "probe.h"
#include "AtomicFile.h"

#include "CCDFile.h"
#include "Exception.h"
#include "threads.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace probe {
namespace {

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

std::vector<Writer>& writers() {
    static std::vector<Writer> list;
    return list;
}

const char* const kOpenError = "Unrecognized type or other error opening file.";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool oneOf(const std::string& ext, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

template <typename T> std::string number(T v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

PictureReader& pictureReader() {
    static PictureReader reader;
    return reader;
}

std::optional<Picture> readPicture(const std::string& path) {
    return pictureReader() ? pictureReader()(path) : std::nullopt;
}

int info(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: vexi-probe info FILE\n";
        return 2;
    }
    if (const std::optional<Picture> pic = readPicture(args[0])) {
        // The sum runs over the 24-bit bytes of the picture, padding left out.
        double sum = 0.0;
        const int rowBytes = pic->image.width() * 3;
        for (int y = 0; y < pic->image.height(); ++y) {
            const uchar* row = pic->image.constScanLine(y);
            for (int i = 0; i < rowBytes; ++i) sum += row[i];
        }
        std::cout << "type: " << pic->type << '\n'
                  << "width: " << pic->image.width() << '\n'
                  << "height: " << pic->image.height() << '\n'
                  << "sum: " << number(sum) << '\n';
        return 0;
    }
    const auto doc = OpenDocument(args[0]);
    const CCDData& d = *doc->data;
    float low = 0.0f, high = 0.0f;
    d.ValueRange(&low, &high);
    double sum = 0.0;
    if (const float* px = d.Pixels())
        for (std::size_t i = 0, n = static_cast<std::size_t>(d.Width()) * d.Height(); i < n; ++i)
            sum += px[i];
    std::cout << "type: " << static_cast<int>(doc->GetDocumentType()) << '\n'
              << "width: " << d.Width() << '\n'
              << "height: " << d.Height() << '\n'
              << "min: " << number(low) << '\n'
              << "max: " << number(high) << '\n'
              << "sum: " << number(sum) << '\n';
    for (const auto& card : doc->header->cards)
        std::cout << "card: " << card->keyword << " = " << card->value << " / " << card->comment << '\n';
    return 0;
}

int convert(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    ConvertOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type" && i + 1 < args.size()) {
            const std::string& t = args[++i];
            int v = 0;
            auto res = std::from_chars(t.data(), t.data() + t.size(), v);
            if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
                std::cerr << "vexi-probe: --type wants a number, not \"" << t << "\"\n";
                return 2;
            }
            options.type = v;
        } else if (args[i] == "--format" && i + 1 < args.size()) {
            options.format = args[++i];
        } else if (args[i] == "--option" && i + 1 < args.size()) {
            const std::string& kv = args[++i];
            const std::size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "vexi-probe: --option wants NAME=VALUE, not \"" << kv << "\"\n";
                return 2;
            }
            options.values[kv.substr(0, eq)] = kv.substr(eq + 1);
        } else if (args[i].starts_with("--")) {
            options.extra.push_back(args[i]);
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 2) {
        std::cerr << "usage: vexi-probe convert IN OUT [--type N] [--format NAME] [--option NAME=VALUE ...]\n";
        return 2;
    }
    const std::string ext = Extension(names[1]);
    const auto w = std::find_if(writers().begin(), writers().end(), [&](const Writer& wr) {
        if (!options.format.empty())
            return std::find(wr.formats.begin(), wr.formats.end(), options.format) != wr.formats.end();
        return std::find(wr.extensions.begin(), wr.extensions.end(), ext) != wr.extensions.end();
    });
    if (w == writers().end()) {
        if (!options.format.empty())
            std::cerr << "vexi-probe: no writer for the format \"" << options.format << "\"\n";
        else
            std::cerr << "vexi-probe: no writer for \"" << ext << "\" files\n";
        return 2;
    }
    if (const std::optional<Picture> pic = readPicture(names[0])) {
        if (!w->writePicture) {
            std::cerr << "vexi-probe: the writer of \"" << ext << "\" files takes gray documents only\n";
            return 2;
        }
        w->writePicture(pic->image, names[1], options);
        return 0;
    }
    const auto doc = OpenDocument(names[0]);
    w->write(*doc, names[1], options);
    return 0;
}

void registerBuiltins() {
    AddCommand({"info", "info FILE                  document type, size, range, sum and every card", info});
    AddCommand(
        {"convert", "convert IN OUT [--type N] [--format NAME]  write IN through the writer of NAME or of OUT's extension", convert});
    // FITS with the numeric library's pixel type code (default 4, float).
    AddWriter({{".fit", ".fits", ".fts"}, [](CCDFile& doc, const std::string& out, const ConvertOptions& o) {
                   const int type = o.type < 0 ? PixelTypeFloat : o.type;
                   if (type > PixelTypeFloat)
                       throw Exception("Unknown FITS pixel type " + std::to_string(type) + ".");
                   if (!doc.WriteFITS(out, static_cast<PixelType>(type)))
                       throw Exception("Error writing file.");
               }});
    // SBIG with the camera model that the save dialog gives the extension.
    AddWriter({{".255", ".237", ".stx", ".st5", ".st6", ".st7", ".st8", ".st9", ".stk", ".stv"},
               [](CCDFile& doc, const std::string& out, const ConvertOptions&) {
                   static const std::map<std::string, std::string> models = {
                       {".255", "ST-255"}, {".237", "ST-237"}, {".stx", "ST-4X"}, {".st5", "ST-5"},
                       {".st6", "ST-6"},   {".st7", "ST-7"},   {".st8", "ST-8"},  {".st9", "ST-9"},
                       {".stk", "STK"},    {".stv", "STV"}};
                   doc.WriteSBIG(out, models.at(Extension(out)));
               }});
}

const Registrar builtins(registerBuiltins);

} // namespace

void AddCommand(Command command) {
    commands().push_back(std::move(command));
}

void SetPictureReader(PictureReader reader) { pictureReader() = std::move(reader); }

void AddWriter(Writer writer) {
    writers().push_back(std::move(writer));
}

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return lower(path.substr(dot));
}

std::optional<Picture> ReadPicture(const std::string& path) { return readPicture(path); }

std::unique_ptr<CCDFile> OpenDocument(const std::string& path) { return OpenDocument(path, nullptr); }

std::unique_ptr<CCDFile> OpenDocument(const std::string& path, std::unique_ptr<vexm5::Image> reuse) {
    auto doc = std::make_unique<CCDFile>();
    doc->data->image = std::move(reuse);
    const std::string ext = Extension(path);
    bool ok;
    if (oneOf(ext, {".fit", ".fits", ".fts"}))
        ok = doc->ReadFITS(path);
    else if (oneOf(ext, {".255", ".237", ".st5", ".st6", ".st7", ".st8", ".st9"}))
        ok = doc->ReadSBIG(path);
    else
        ok = doc->Open(path, cftUnknown);
    if (!ok) throw Exception(kOpenError);
    return doc;
}

} // namespace probe

int main(int argc, char** argv) {
    AtomicFile::IgnoreFileSizeSignal();
    using probe::commands;
    vexm5::applyThreadSetting();
    if (argc < 2) {
        std::cerr << "usage: vexi-probe COMMAND ...\n";
        for (const auto& c : commands())
            std::cerr << "  vexi-probe " << c.usage << '\n';
        return 2;
    }
    const std::string name = argv[1];
    const auto c =
        std::find_if(commands().begin(), commands().end(), [&](const auto& cmd) { return cmd.name == name; });
    if (c == commands().end()) {
        std::cerr << "vexi-probe: unknown command \"" << name << "\"\n";
        return 2;
    }
    try {
        return c->run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
