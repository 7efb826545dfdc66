// Writes the seed corpus of every fuzz target with the program's own writers
// (and the test builders for the formats the program only reads):
//   make_seeds FOLDER   -> FOLDER/<target>/<seed>
#include "FuzzTargets.h"
#include "PictureFixtures.h"

#include "CCDData.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "Picture.h"
#include "SettingsStore.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string root;

void put(const std::string& target, const std::string& name, const QByteArray& bytes) {
    std::filesystem::create_directories(root + "/" + target);
    std::ofstream out(root + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

QByteArray fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

void document(CCDFile& doc, int w, int h) {
    doc.InitMinimalHeader("seed.fit", w, h);
    for (int i = 0; i < w * h; ++i)
        doc.data->Pixels()[i] = static_cast<float>((i * 37) % 251) - 20.5f;
    doc.header->AddString("OBJECT", "M 31", "target");
    doc.header->AddReal("EXPTIME", 12.5, "s");
    doc.header->AddString("DATE-OBS", "2003-05-08T02:39:08", "");
    doc.header->AddComment("seed");
    doc.header->Add(Attribute_t{"CRVAL1", "202.5", "", atUnknown});
    doc.header->Add(Attribute_t{"CTYPE1", "RA---TAN", "", atUnknown});
    doc.UpdateHeader(false);
}

// Row-compressed SBIG pixels for a document, as cameras write them.
QByteArray compressedSbig(const QByteArray& plainFile, int w, int h) {
    QByteArray head = plainFile.left(2048);
    const qsizetype eol = head.indexOf('\n');
    head.replace(0, eol, QByteArray("ST-7 Compressed Image"));
    head.truncate(2048);
    head = head.leftJustified(2048, '\0', true);
    QByteArray out = head;
    const auto* px = reinterpret_cast<const std::uint8_t*>(plainFile.constData() + 2048);
    for (int y = 0; y < h; ++y) {
        QByteArray row;
        int prev = px[2 * (y * w)] | (px[2 * (y * w) + 1] << 8);
        row.append(static_cast<char>(prev & 0xFF));
        row.append(static_cast<char>(prev >> 8));
        for (int x = 1; x < w; ++x) {
            const int v = px[2 * (y * w + x)] | (px[2 * (y * w + x) + 1] << 8);
            const int d = v - prev;
            if (d >= -127 && d <= 127) {
                row.append(static_cast<char>(static_cast<std::int8_t>(d)));
            } else {
                row.append('\x80');
                row.append(static_cast<char>(v & 0xFF));
                row.append(static_cast<char>(v >> 8));
            }
            prev = v;
        }
        const int len = static_cast<int>(row.size());
        out.append(static_cast<char>(len & 0xFF));
        out.append(static_cast<char>(len >> 8));
        out.append(row);
    }
    return out;
}

void grayFiles() {
    const std::string tmp = fuzz::Scratch();
    CCDFile doc;
    document(doc, 16, 12);
    const char* types[] = {"u8", "i16", "u16", "i32", "f32"};
    for (int t = PixelTypeUInt8; t <= PixelTypeFloat; ++t) {
        CCDFile copy;
        copy.Assign(doc);
        copy.WriteFITS(tmp + "/s.fit", static_cast<PixelType>(t));
        const QByteArray bytes = fileBytes(tmp + "/s.fit");
        put("fits", std::string(types[t]) + ".fit", bytes);
        put("unknown", std::string(types[t]) + ".fit", bytes);
    }
    CCDFile gz;
    gz.Assign(doc);
    CCDExport::WriteFITSGzip(&gz, tmp + "/s.fit.gz", PixelTypeInt16);
    put("unknown", "i16.fit.gz", fileBytes(tmp + "/s.fit.gz"));
    put("fits", "i16.fit.gz", fileBytes(tmp + "/s.fit.gz"));

    CCDFile sbig;
    sbig.InitDefaultHeader("seed.st8", 16, 12);
    for (int i = 0; i < 16 * 12; ++i)
        sbig.data->Pixels()[i] = static_cast<float>((i * 911) % 4000);
    sbig.UpdateHeader(false);
    sbig.WriteSBIG(tmp + "/s.st8", "ST-8");
    const QByteArray plain = fileBytes(tmp + "/s.st8");
    put("sbig", "plain.st8", plain);
    put("sbig", "compressed.st7", compressedSbig(plain, 16, 12));
    put("unknown", "plain.st8", plain);
    put("unknown", "compressed.st7", compressedSbig(plain, 16, 12));
    CCDFile small;
    small.InitDefaultHeader("small.st8", 2, 2);
    small.WriteSBIG(tmp + "/small.st8", "");
    put("sbig", "small.st8", fileBytes(tmp + "/small.st8"));

    CCDFile psd;
    psd.Assign(doc);
    psd.WritePSD(tmp + "/s.psd");
    put("psd", "gray16.psd", fileBytes(tmp + "/s.psd"));
    put("unknown", "gray16.psd", fileBytes(tmp + "/s.psd"));
    psd.WriteTIFF(tmp + "/s.tif");
    put("tiff", "gray16.tif", fileBytes(tmp + "/s.tif"));
}

void pictures() {
    using namespace picture;
    const QImage img = fixtures::gradient(19, 13);
    struct Variant {
        const char* name;
        TImageFormat pf;
        bool rle;
        TTiffCompression tiff;
    };
    const Variant variants[] = {{"true", ifTrueColor, false, tcNone},   {"c256", ifColor256, true, tcPackbits},
                                {"c16", ifColor16, true, tcZLib},       {"g256", ifGray256, false, tcJPEG},
                                {"g16", ifGray16, true, tcNone},        {"bw", ifBlackWhite, true, tcGroup4},
                                {"bw3", ifBlackWhite, false, tcGroup3_2d}};
    const struct {
        const char* target;
        Format format;
    } writable[] = {{"bmp", Format::Bmp}, {"pcx", Format::Pcx}, {"dcx", Format::Dcx}, {"tga", Format::Tga},
                    {"jpeg", Format::Jpeg}, {"png", Format::Png}, {"tiff", Format::Tiff}};
    for (const auto& w : writable) {
        for (const Variant& v : variants) {
            WriteOptions o;
            o.pixelFormat = v.pf;
            o.rle = v.rle;
            o.tiffCompression = v.tiff;
            o.progressive = v.rle;
            o.interlaced = v.rle;
            o.quantize = v.pf == ifColor16;
            try {
                const QByteArray bytes = encode(img, w.format, o);
                put(w.target, v.name, bytes);
                put("unknown", std::string(w.target) + "_" + v.name, bytes);
            } catch (const Exception&) {
                // a pairing the format does not take
            }
        }
    }
    put("psd", "rgb_raw.psd", fixtures::psd(img, false));
    put("psd", "rgb_rle.psd", fixtures::psd(img, true));
    put("psd", "rgb16.psd", fixtures::psd(img, true, 16));
    put("sgi", "raw.sgi", fixtures::sgi(img, false));
    put("sgi", "rle.sgi", fixtures::sgi(img, true));
    for (int c = 0; c < 3; ++c)
        put("psp", "layer_c" + std::to_string(c) + ".psp", fixtures::psp(19, 13, {fixtures::pspLayer(img, 2, 1)}, c));
    put("psp", "v3.psp", fixtures::psp(19, 13, {fixtures::pspLayer(img)}, 1, 3));
    const QByteArray ppm = fixtures::ppm(img);
    put("pnm", "p6.ppm", ppm);
    put("pnm", "p5.pgm", QByteArray("P5\n# seed\n4 2\n255\n\x01\x02\x03\x04\x05\x06\x07\x08", 22));
    put("pnm", "p3.ppm", QByteArray("P3\n2 1\n65535\n0 1 2 65535 4 5\n"));
    put("pnm", "p1.pbm", QByteArray("P1\n3 2\n0 1 0\n1 0 1\n"));
    put("pnm", "p4.pbm", QByteArray("P4\n9 2\n\xFF\x80\x00\x00", 12));
    // One red pixel: header, a two-colour palette, one LZW-coded frame.
    put("gif", "red.gif",
        QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01"
                   "\x00\x00\x02\x02D\x01\x00;",
                   35));
}

void undoFiles() {
    CCDHistory history;
    if (!history.enabled) return;
    CCDFile doc;
    document(doc, 7, 5);
    history.SaveState(&doc, QStringLiteral("Seed"));
    QFile gray(history.undoFile);
    gray.open(QIODevice::ReadOnly);
    put("undo", "gray", QByteArray(1, '\0') + gray.readAll());
    gray.close();
    QImage picture = fixtures::gradient(5, 4);
    history.SaveColorState(picture, QStringLiteral("Seed"));
    QFile color(history.undoFile);
    color.open(QIODevice::ReadOnly);
    put("undo", "color", QByteArray(1, '\1') + color.readAll());
}

void settings() {
    {
        SettingsStore store;
        store.writeInteger(QStringLiteral("File History"), QStringLiteral("Count"), 2);
        store.writeString(QStringLiteral("File History"), QStringLiteral("0"), QStringLiteral("/sky/m31.fit"));
        store.writeString(QStringLiteral("File History"), QStringLiteral("1"), QStringLiteral("/sky/m42 ä.fit"));
        store.writeString(QStringLiteral("Paths"), QStringLiteral("Images"), QStringLiteral("/sky/"));
        store.writeInteger(QStringLiteral("Preferences\\Display"), QStringLiteral("Stretch"), 3);
        store.writeBoolean(QStringLiteral("Preferences\\Startup"), QStringLiteral("Magnifier"), true);
        store.writeBytes(QStringLiteral("Windows\\Main"), QStringLiteral("Blob"), QByteArray("\x00\x01\xFF", 3));
        store.writeWindowPlacement(QStringLiteral("Windows\\Main"), {QByteArray(40, '\x07'), QByteArray(8, 'z')});
        store.sync();
    }
    put("settings", "written.conf", fileBytes(fuzz::Scratch() + "/config/Morvane/Vexi Image.conf"));
}

void cards() {
    static const char kinds[] = "\x03OBJECT=M 31/target\n\x01NAXIS1=100/width\n\x02""EXPTIME=12.5/s\n"
                                "\x04""FLAG=T\n\x05""COMMENT=/a note\n\x00""DATE-OBS=2003-05-08T02:39:08\n"
                                "\x00TIME-OBS=02:39:08.25\n\x03SBIGDATE=12/31/99\n\x03SBIGTIME=10:20:30\n"
                                "\x00""DATE=2001/02/03\n\x02""CCD-TEMP=N/A\n";
    put("cards", "kinds", QByteArray(kinds, sizeof kinds - 1));
    put("cards", "sbig", QByteArray("ST-8 Image\n\rWidth = 3\n\rHeight = 2\n\rExposure = 500\n\rDate = 01/02/03\n\r"
                                    "Time = 04:05:06\n\rNote = " +
                                    QByteArray(120, 'n') + "\n\rEnd\n\r\x1a"));
}

void scanner() {
    // Parameter bytes: kind, depth index, pixels, bytes per line, lines (each
    // +8, little-endian), then pieces of data.
    auto params = [](int kind, int depth, int pixels, int bpl, int lines) {
        QByteArray p(8, '\0');
        p[0] = static_cast<char>(kind | 0x80);
        p[1] = static_cast<char>(depth);
        p[2] = static_cast<char>((pixels + 8) & 0xFF);
        p[3] = static_cast<char>((pixels + 8) >> 8);
        p[4] = static_cast<char>((bpl + 8) & 0xFF);
        p[5] = static_cast<char>((bpl + 8) >> 8);
        p[6] = static_cast<char>((lines + 8) & 0xFF);
        p[7] = static_cast<char>((lines + 8) >> 8);
        return p;
    };
    auto piece = [](int n, char fill) { return QByteArray(1, static_cast<char>((n - 1) / 4)) + QByteArray(n, fill); };
    put("scanner", "gray8", params(0, 1, 4, 4, 2) + piece(5, 'a') + piece(3, 'b'));
    put("scanner", "rgb8", params(1, 1, 2, 6, 2) + piece(9, 'c') + piece(3, 'd'));
    put("scanner", "gray16", params(0, 2, 2, 4, 2) + piece(8, 'e'));
    put("scanner", "lineart", params(0, 0, 9, 2, 2) + piece(4, '\x55'));
    QByteArray passes;
    for (int k = 2; k <= 4; ++k)
        passes += params(k, 1, 2, 2, 2).replace(0, 1, QByteArray(1, static_cast<char>(k | (k == 4 ? 0x80 : 0)))) +
                  piece(4, static_cast<char>('f' + k));
    put("scanner", "three_pass", passes);
    put("scanner", "unknown_length", params(0, 1, 3, 3, -1) + piece(9, 'g'));
}

void expressions() {
    const char* formulas[][2] = {
        {"invert", "dmax-pv"},
        {"functions", "sqrt(abs(pv))*2+ln(pv+1)/3-pv*0.5"},
        {"power", "2^3^2+(-8)^(1/3)+-2^2"},
        {"define", "(k=2*pv)+k*x/width"},
        {"numbers", "1.5e3+.5+12.-2E-3"},
        {"rounding", "round(2.5)+trunc(-2.7)+int(offset/3)+frac(y)"},
        {"errors", "pi()+sin 1+3#"},
    };
    for (const auto& f : formulas) put("expression", f[0], QByteArray(f[1]));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    root = argv[1];
    fuzz::SetUp();
    try {
        grayFiles();
        pictures();
        undoFiles();
        settings();
        cards();
        scanner();
        expressions();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    for (const fuzz::Target& t : fuzz::Targets())
        std::filesystem::create_directories(root + "/" + t.name);
    return 0;
}
