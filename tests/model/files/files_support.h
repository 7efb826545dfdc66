// Shared helpers of the file-format tests: a scratch folder, outside tools
// (fitsverify, astropy through a small script, vexi-probe), FITS fixtures
// written straight through CFITSIO and raw byte files.
#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace files_test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell) and waits for it.
ProcessResult Run(const std::string& program, const std::vector<std::string>& args);

// fitsverify's verdict on a file.
struct Verification {
    int warnings = -1;
    int errors = -1;
    std::string report;
};
Verification Fitsverify(const std::string& path);

// One header card as astropy reads it.
struct AstropyCard {
    std::string keyword;
    std::string kind; // bool, int, float, str, undef, commentary
    std::string value;
    std::string comment;
};

struct AstropyImage {
    bool ok = false;
    std::string error;
    std::vector<AstropyCard> cards;
    std::vector<double> pixels; // primary data in file order, as astropy scales them
    const AstropyCard* Find(const std::string& keyword) const;
    std::vector<std::string> Commentary(const std::string& keyword) const;
};
AstropyImage AstropyDump(const std::string& path);

// A card for a fixture: value text as CFITSIO writes it ("'text'", "12.5", "T").
struct RawCard {
    std::string keyword;
    std::string value;
    std::string comment;
};

// Writes a primary image through CFITSIO: `bitpix`, axes, values given as
// raw (stored) numbers, then extra cards (COMMENT and HISTORY keywords go in
// as commentary). Fails the current test on a CFITSIO error.
void WriteFitsFixture(const std::string& path, int bitpix, const std::vector<long>& axes,
                      const std::vector<double>& raw, const std::vector<RawCard>& cards = {});

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteBytes(const std::string& path, const std::string& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder);

// The scratch folder of a test; removed with the object.
class Scratch {
public:
    Scratch();
    std::string Path(const std::string& name) const;
    std::string Folder() const;

private:
    QTemporaryDir dir_;
};

} // namespace files_test
