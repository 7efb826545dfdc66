#include "FuzzTargets.h"

#include "CCDData.h"
#include "CCDFile.h"
#include "CCDFits.h"
#include "CCDHeader.h"
#include "CCDHistory.h"
#include "CCDSbig.h"
#include "Exception.h"
#include "Picture.h"
#include "ScanFrame.h"
#include "SettingsStore.h"
#include "StExpression.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace fuzz {

namespace {

std::string scratch;

// Keeps the compiler from dropping the reads of a result.
volatile std::uint64_t sink = 0;

void consume(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s = s * 31 + b[i];
    sink = sink + s;
}

void consume(const std::string& s) {
    consume(s.data(), s.size());
}

void consume(const QString& s) {
    consume(s.constData(), static_cast<std::size_t>(s.size()) * sizeof(QChar));
}

void consume(const QImage& img) {
    if (img.isNull()) return;
    for (int y = 0; y < img.height(); ++y)
        consume(img.constScanLine(y), static_cast<std::size_t>(img.width()) * 3);
}

// Everything a window would show of a document: its pixels, cards, date,
// coordinates and statistics.
void consume(const CCDFile& doc) {
    if (doc.data->Pixels())
        consume(doc.data->Pixels(), static_cast<std::size_t>(doc.data->Width()) * doc.data->Height() * 4);
    for (const auto& c : doc.header->cards) {
        consume(c->keyword);
        consume(c->value);
        consume(c->comment);
    }
    consume(&doc.obsTime, sizeof doc.obsTime);
    consume(&doc.wcs, sizeof doc.wcs);
    consume(doc.data->histogram.data(), doc.data->histogram.size() * sizeof(float));
}

std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch + "/" + name;
    ::unlink(path.c_str());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void fitsFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = writeInput("in.fits", data, size);
    CCDFile doc;
    try {
        if (doc.ReadFITS(path)) consume(doc);
    } catch (const Exception&) {
    }
}

void sbigFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = writeInput("in.st7", data, size);
    CCDFile doc;
    try {
        if (doc.ReadSBIG(path)) consume(doc);
    } catch (const Exception&) {
    }
}

// A file of an extension the program does not know: FITS first (also
// compressed), then SBIG; and the picture formats by their signature.
void unknownFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = writeInput("in.dat", data, size);
    sink = sink + static_cast<std::uint64_t>(SniffFITS(path));
    CCDFile doc;
    try {
        if (doc.Open(path, cftUnknown)) consume(doc);
    } catch (const Exception&) {
    }
    const QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                    static_cast<qsizetype>(std::min<std::size_t>(size, 64)));
    sink = sink + static_cast<std::uint64_t>(picture::detectFormat(head));
}

template <picture::Format F> void pictureBytes(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        consume(picture::decode(bytes, F));
    } catch (const Exception&) {
    }
}

// An undo file put in place of the window's own snapshot: first byte picks
// the gray or the colour store.
void undoFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    CCDHistory history;
    if (!history.enabled) std::abort(); // the scratch folder must take the files
    {
        QFile f(history.undoFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    history.canUndo = true;
    history.undoCaption = QStringLiteral("Fuzz");
    if (data[0] & 1) {
        QImage picture(3, 2, QImage::Format_BGR888);
        picture.fill(Qt::gray);
        history.UndoColor(picture);
        consume(picture);
        history.RedoColor(picture);
        consume(picture);
    } else {
        CCDFile doc;
        doc.InitMinimalHeader("fuzz.fit", 3, 2);
        try {
            history.Undo(&doc);
            consume(doc);
            history.Redo(&doc);
            consume(doc);
        } catch (const Exception&) {
        }
    }
}

// The settings file as a user or another program may have left it: every
// key read as each kind the program reads.
void settingsFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch + "/config/Morvane/Vexi Image.conf";
    ::unlink(path.c_str());
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    QStringList keys;
    {
        const QSettings raw(QString::fromLatin1(SettingsStore::Organization),
                            QString::fromLatin1(SettingsStore::Application));
        keys = raw.allKeys();
    }
    const SettingsStore store;
    for (const QString& key : keys) {
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        QString section = slash < 0 ? QString() : key.left(slash);
        section.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString name = slash < 0 ? key : key.mid(slash + 1);
        consume(store.readString(section, name, QString()));
        sink = sink + static_cast<std::uint64_t>(store.readInteger(section, name, 0));
        sink = sink + (store.readBoolean(section, name, false) ? 1 : 0);
        if (const auto bytes = store.readBytes(section, name)) consume(bytes->constData(), bytes->size());
        const SettingsStore::WindowPlacement p = store.readWindowPlacement(section);
        consume(p.geometry.constData(), p.geometry.size());
        consume(p.state.constData(), p.state.size());
    }
    for (const char* section : {"File History", "Paths", "Preferences\\Display", "Preferences\\Startup"})
        for (const char* name : {"Count", "0", "1", "Images", "Stretch", "ColorPalette"})
            consume(store.readString(QString::fromLatin1(section), QString::fromLatin1(name), QString()));
}

// Header card text from a file or the header window: lines of
// "keyword=value/comment" with a type byte first; every reading operation,
// the date parser and a FITS round trip of the cards.
void cardText(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCDFile doc;
    doc.InitMinimalHeader("cards.fit", 2, 2);
    CCDHeader& h = *doc.header;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto type = static_cast<AttributeType>(static_cast<unsigned char>(line[0]) % 6);
        const std::string rest = line.substr(1);
        const std::size_t eq = rest.find('='), slash = rest.find('/', eq == std::string::npos ? 0 : eq);
        Attribute_t card;
        card.keyword = rest.substr(0, std::min(eq, rest.size()));
        if (eq != std::string::npos) card.value = rest.substr(eq + 1, slash == std::string::npos ? std::string::npos : slash - eq - 1);
        if (slash != std::string::npos) card.comment = rest.substr(slash + 1);
        card.type = type;
        h.Add(card);
        sink = sink + static_cast<std::uint64_t>(h.GetInteger(card.keyword, 0));
        try {
            const double v = h.GetReal(card.keyword, 0.0);
            consume(&v, sizeof v);
        } catch (const EConvertError&) {
        }
        try {
            sink = sink + static_cast<std::uint64_t>(TextToInteger(card.value));
        } catch (const EConvertError&) {
        }
        sink = sink + (h.GetLogical(card.keyword, false) ? 1 : 0);
        consume(CCDHeader::CleanValue(card.value));
        for (const char* key : {"DATE", "DATE-OBS", "TIME-OBS", "SBIGDATE", "SBIGTIME"})
            doc.ParseDateTime(QString::fromLatin1(card.value.c_str()), QString::fromLatin1(key));
    }
    const std::vector<std::string> lines = SbigHeaderLines(text);
    for (const char* key : {"Width", "Height", "Exposure", "Date", "Time", "Note"})
        consume(SbigValue(lines, key));
    consume(doc);
    // The cards go out to a FITS file and come back.
    try {
        const std::string path = scratch + "/cards.fit";
        if (doc.WriteFITS(path, PixelTypeFloat)) {
            CCDFile back;
            if (back.ReadFITS(path)) consume(back);
        }
    } catch (const Exception&) {
    }
}

// Frames as a scanner sends them: eight bytes of parameters, then the data
// in pieces whose sizes the input gives too.
void scannerFrames(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return;
    TScanFrame frame(300);
    std::size_t pos = 0;
    for (int pass = 0; pass < 3 && size - pos >= 8; ++pass) {
        const std::uint8_t* p = data + pos;
        pos += 8;
        ScanParameters params;
        params.format = static_cast<ScanParameters::Frame>(p[0] % 5);
        params.lastFrame = (p[0] & 0x80) != 0;
        const int depths[] = {1, 8, 16, 3};
        params.depth = depths[p[1] % 4];
        params.pixelsPerLine = (p[2] | (p[3] << 8)) - 8;
        params.bytesPerLine = (p[4] | (p[5] << 8)) - 8;
        params.lines = (p[6] | (p[7] << 8)) - 8;
        if (!frame.Begin(params)) break;
        bool ok = true;
        while (ok && pos < size) {
            const std::size_t piece = std::min<std::size_t>(size - pos, 1 + data[pos] * 4u);
            ++pos;
            if (pos >= size) break;
            const std::size_t n = std::min(piece, size - pos);
            ok = frame.Add(data + pos, n);
            pos += n;
            if (n < piece) break;
        }
        frame.End();
        consume(frame.Error());
        const double f = frame.Fraction();
        consume(&f, sizeof f);
        if (frame.Complete()) break;
    }
    consume(frame.TakeImage());
}

// A formula as a user types it: compiled and run over a block of pixels as
// the Expressions command runs it, then evaluated once on its own.
void expressionText(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    double bound[6] = {};
    TStExpression expr;
    for (const char* name : {"pv", "dmin", "dmax", "offset", "x", "y"}) expr.AddVariable(name, &bound[0]);
    expr.AddConstant("width", 16);
    expr.AddConstant("height", 2);
    expr.Expression = text;
    const std::shared_ptr<const TStProgram> prog = expr.Compile();
    constexpr int n = 16;
    double pv[n], off[n], xs[n], out[n];
    for (int i = 0; i < n; ++i) {
        pv[i] = i % 5 == 0 ? 0.0 : i * 1.5 - 7;
        off[i] = i;
        xs[i] = i;
    }
    const double lo = -7, hi = 15.5, y = 1;
    const TStProgram::Input inputs[6] = {{pv, true}, {&lo, false}, {&hi, false}, {off, true}, {xs, true}, {&y, false}};
    TStProgram::Workspace ws;
    TStProgram::Error err;
    const int done = prog->Run(inputs, n, out, ws, &err);
    consume(out, static_cast<std::size_t>(done) * sizeof(double));
    consume(&err, sizeof err);
    try {
        const double v = expr.AnalyzeExpression();
        consume(&v, sizeof v);
    } catch (const Exception&) {
    }
}

const std::vector<Target> kTargets = {
    {"fits", fitsFile},
    {"sbig", sbigFile},
    {"unknown", unknownFile},
    {"bmp", pictureBytes<picture::Format::Bmp>},
    {"pcx", pictureBytes<picture::Format::Pcx>},
    {"dcx", pictureBytes<picture::Format::Dcx>},
    {"tga", pictureBytes<picture::Format::Tga>},
    {"jpeg", pictureBytes<picture::Format::Jpeg>},
    {"png", pictureBytes<picture::Format::Png>},
    {"tiff", pictureBytes<picture::Format::Tiff>},
    {"psd", pictureBytes<picture::Format::Psd>},
    {"psp", pictureBytes<picture::Format::Psp>},
    {"sgi", pictureBytes<picture::Format::Sgi>},
    {"pnm", pictureBytes<picture::Format::Pnm>},
    {"gif", pictureBytes<picture::Format::Gif>},
    {"undo", undoFile},
    {"settings", settingsFile},
    {"cards", cardText},
    {"scanner", scannerFrames},
    {"expression", expressionText},
};

} // namespace

const std::vector<Target>& Targets() {
    return kTargets;
}

const Target* Find(const std::string& name) {
    for (const Target& t : kTargets)
        if (name == t.name) return &t;
    return nullptr;
}

void SetUp() {
    if (!scratch.empty()) return;
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = base + "/vexi-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    scratch = templ;
    // Settings and undo files of this process only.
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    std::filesystem::create_directories(scratch + "/config/Morvane");
    std::filesystem::create_directories(scratch + "/data");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
}

std::string Scratch() {
    return scratch;
}

} // namespace fuzz
