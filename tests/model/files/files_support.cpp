#include "files_support.h"

#include <QDir>
#include <QProcess>

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace files_test {

ProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
    QProcess p;
    QStringList list;
    for (const auto& a : args)
        list << QString::fromStdString(a);
    p.start(QString::fromStdString(program), list);
    ProcessResult r;
    if (!p.waitForStarted(-1)) {
        r.err = "could not start " + program;
        return r;
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

Verification Fitsverify(const std::string& path) {
    Verification v;
    const ProcessResult r = Run("fitsverify", {path});
    v.report = r.out + r.err;
    static const std::regex summary(R"(found (\d+) warning\(s\) and (\d+) error\(s\))");
    std::smatch m;
    if (std::regex_search(v.report, m, summary)) {
        v.warnings = std::stoi(m[1]);
        v.errors = std::stoi(m[2]);
    }
    return v;
}

const AstropyCard* AstropyImage::Find(const std::string& keyword) const {
    for (const auto& c : cards)
        if (c.keyword == keyword) return &c;
    return nullptr;
}

std::vector<std::string> AstropyImage::Commentary(const std::string& keyword) const {
    std::vector<std::string> texts;
    for (const auto& c : cards)
        if (c.keyword == keyword) texts.push_back(c.value);
    return texts;
}

AstropyImage AstropyDump(const std::string& path) {
    AstropyImage img;
    const ProcessResult r =
        Run("/usr/bin/python3", {VEXI_SOURCE_DIR "/tests/model/files/fits_dump.py", "dump", path});
    if (r.exitCode != 0) {
        img.error = r.err;
        return img;
    }
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("CARD\t", 0) == 0) {
            std::vector<std::string> f;
            std::size_t start = 5;
            for (;;) {
                const std::size_t tab = line.find('\t', start);
                f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            f.resize(4);
            img.cards.push_back({f[0], f[1], f[2], f[3]});
        } else if (line.rfind("PIXELS ", 0) == 0) {
            const std::size_t n = std::stoul(line.substr(7));
            img.pixels.reserve(n);
            for (std::size_t i = 0; i < n && std::getline(in, line); ++i)
                img.pixels.push_back(line == "nan" ? std::nan("") : std::stod(line));
        }
    }
    img.ok = true;
    return img;
}

void WriteFitsFixture(const std::string& path, int bitpix, const std::vector<long>& axes,
                      const std::vector<double>& raw, const std::vector<RawCard>& cards) {
    std::remove(path.c_str());
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_diskfile(&f, path.c_str(), &status);
    std::vector<long> ax = axes;
    ax.reserve(1); // never a null pointer, even without axes
    fits_create_img(f, bitpix, static_cast<int>(ax.size()), ax.data(), &status);
    for (const auto& c : cards) {
        if (c.keyword == "COMMENT") {
            fits_write_comment(f, c.comment.c_str(), &status);
        } else if (c.keyword == "HISTORY") {
            fits_write_history(f, c.comment.c_str(), &status);
        } else {
            char card[FLEN_CARD] = {};
            std::string value = c.value;
            fits_make_key(c.keyword.c_str(), value.data(), c.comment.c_str(), card, &status);
            fits_write_record(f, card, &status);
        }
    }
    if (!raw.empty()) {
        // Stored values as given: no scaling on the way out.
        fits_set_bscale(f, 1.0, 0.0, &status);
        std::vector<double> v = raw;
        fits_write_img(f, TDOUBLE, 1, static_cast<LONGLONG>(v.size()), v.data(), &status);
    }
    fits_close_file(f, &status);
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    ASSERT_EQ(status, 0) << "fixture " << path << ": " << text;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

Scratch::Scratch() {
    EXPECT_TRUE(dir_.isValid());
}

std::string Scratch::Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string Scratch::Folder() const {
    return dir_.path().toStdString();
}

} // namespace files_test
