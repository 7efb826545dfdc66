// vexi-probe: drives the image model from the command line for tests,
// benchmarks and anyone checking a file. Commands and output formats live in
// probe*.cpp files, each registering its own at start-up:
//
//     static const probe::Registrar registrar([] { probe::AddCommand({...}); });
#pragma once

#include "vexm5.h"

#include <QImage>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class CCDFile;

namespace probe {

// `vexi-probe NAME ARGS...`; run gets ARGS and returns the exit code.
struct Command {
    std::string name;
    std::string usage; // one line, shown by `vexi-probe` without arguments
    std::function<int(const std::vector<std::string>& args)> run;
};
void AddCommand(Command command);

// What `convert` passes on to a writer besides the document and the name.
struct ConvertOptions {
    int type = -1;                  // --type N; -1 when not given
    std::string format;             // --format NAME; empty when not given
    std::vector<std::string> extra; // options no one took, for writers of their own
    std::map<std::string, std::string> values; // --option NAME=VALUE
};

// An output format of `convert`, chosen by --format NAME when given, else by
// the output name's extension.
struct Writer {
    std::vector<std::string> extensions; // lower case, with the dot: ".fit"
    // Throws Exception with the program's message when the file cannot be written.
    std::function<void(CCDFile& document, const std::string& output, const ConvertOptions& options)> write;
    std::vector<std::string> formats = {}; // names for --format: "tiff16", "psd"
    // For colour pictures read by ReadPicture; null when the format takes
    // gray documents only.
    std::function<void(const QImage& picture, const std::string& output, const ConvertOptions& options)>
        writePicture = nullptr;
};

// A colour picture as the open service reads it.
struct Picture {
    int type = 0; // the document type code of its window
    QImage image; // 24-bit BGR
};
// Reads the file as a picture when its name says it is one; nullopt for the
// gray kinds. Throws Exception when a picture file cannot be read.
using PictureReader = std::function<std::optional<Picture>(const std::string& path)>;
void SetPictureReader(PictureReader reader);
// The picture through the reader set; nullopt for the gray kinds.
std::optional<Picture> ReadPicture(const std::string& path);
void AddWriter(Writer writer);

// Opens a file through the readers the program uses, chosen by extension as
// the open service does (FITS, SBIG, else detected as FITS then SBIG).
// Throws Exception with the program's error message when it cannot.
std::unique_ptr<CCDFile> OpenDocument(const std::string& path);
// The same, reading into the pixel buffer of an earlier document of that
// size when one is given (fresh memory is slow to fault in).
std::unique_ptr<CCDFile> OpenDocument(const std::string& path, std::unique_ptr<vexm5::Image> reuse);

// The extension of the file-name part, lower case, with its dot; empty when
// there is none.
std::string Extension(const std::string& path);

struct Registrar {
    explicit Registrar(void (*registerAll)()) { registerAll(); }
};

} // namespace probe
