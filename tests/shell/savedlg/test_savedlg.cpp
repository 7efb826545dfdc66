// The save dialog driven without showing it: its format lists, option boxes
// and default names, the files each choice writes (read back by fitsverify,
// astropy, ImageMagick, tiffinfo and pngcheck), the preference cards, the
// overwrite question and the failed-write box.
#include "ExportFixtures.h"

#include "CCDFile.h"
#include "CCDHeader.h"
#include "FileDialogService.h"
#include "FileSaveDlg.h"
#include "MessageService.h"
#include "Picture.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace exporttest;

namespace {

const QStringList kGrayList = {"Adobe Photoshop 16-Bit (*.psd)",
                               "Flexible Image Transport System (*.fit)",
                               "JPEG (*.jpg)",
                               "Portable Network Graphics (*.png)",
                               "SBIG Type 3 (*.st?)",
                               "Tagged Image File Format (*.tif)",
                               "Tagged Image File Format 16-Bit (*.tif)",
                               "Truevision Targa (*.tga)",
                               "Windows Bitmap (*.bmp)",
                               "Zsoft Multipage Paintbrush (*.dcx)",
                               "Zsoft Paintbrush (*.pcx)"};
const QStringList kColorList = {"JPEG (*.jpg)",
                                "Portable Network Graphics (*.png)",
                                "Tagged Image File Format (*.tif)",
                                "Truevision Targa (*.tga)",
                                "Windows Bitmap (*.bmp)",
                                "Zsoft Multipage Paintbrush (*.dcx)",
                                "Zsoft Paintbrush (*.pcx)"};

const QString kFits = "Flexible Image Transport System (*.fit)";
const QString kSbig = "SBIG Type 3 (*.st?)";
const QString kJpeg = "JPEG (*.jpg)";
const QString kPng = "Portable Network Graphics (*.png)";
const QString kTiff = "Tagged Image File Format (*.tif)";
const QString kTiff16 = "Tagged Image File Format 16-Bit (*.tif)";
const QString kTga = "Truevision Targa (*.tga)";
const QString kBmp = "Windows Bitmap (*.bmp)";
const QString kDcx = "Zsoft Multipage Paintbrush (*.dcx)";
const QString kPcx = "Zsoft Paintbrush (*.pcx)";
const QString kPsd = "Adobe Photoshop 16-Bit (*.psd)";

QStringList items(const QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i)
        l << box->itemText(i);
    return l;
}

void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString() << " is not offered";
    box->setCurrentIndex(i);
}

// A small gray FITS-style document, flag clear as after reading a file.
std::unique_ptr<CCDFile> grayDoc(int w = 7, int h = 5) {
    auto doc = makeDoc(w, h, ramp(w, h, 1000.0f), 0.0f, 1000.0f, tcLinear, 20);
    doc->header->modified = false;
    return doc;
}

// `raw`: the stored integers and the header as written, without BSCALE and
// BZERO applied.
QString astropyHeader(const QString& path, const QString& expression, bool raw = false) {
    const QString open = raw ? "fits.open(sys.argv[1], do_not_scale_image_data=True)" : "fits.open(sys.argv[1])";
    const QString script = "import sys\nfrom astropy.io import fits\nwith " + open + " as h:\n"
                           "    hd = h[0].header\n    d = h[0].data\n    print(" +
                           expression + ")\n";
    const ProcessResult r = run("/usr/bin/python3", {"-c", script, path});
    return r.exitCode == 0 ? r.out.trimmed() : "astropy failed: " + r.out;
}

class SaveDlg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.ImagePath = dir.path() + "/";
        dlg = std::make_unique<TFileSaveDlg>(nullptr, &settings);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TSettings settings;
    MessageService::TestHook messages;
    std::unique_ptr<TFileSaveDlg> dlg;
};

// ---------------------------------------------------------------- Prepare

TEST_F(SaveDlg, FormatListsFollowTheSourceKind) {
    dlg->Prepare(3, 4, "/data/m31.fts");
    EXPECT_EQ(items(dlg->SaveAsType), kGrayList);
    dlg->Prepare(3, 7, "/data/m31.st7");
    EXPECT_EQ(items(dlg->SaveAsType), kGrayList) << "Prepare starts the list anew";
    dlg->Prepare(3, 11, "/data/m31.tif");
    EXPECT_EQ(items(dlg->SaveAsType), kColorList);
}

struct PrepareCase {
    int mode;
    int type;
    const char* fileName;
    const char* caption;
    const char* selected;
    int chosenType;
    const char* offeredName;
};

class Prepare : public SaveDlg, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(Prepare, CaptionSelectionTypeAndName) {
    const PrepareCase& c = GetParam();
    dlg->Prepare(static_cast<char>(c.mode), static_cast<char>(c.type), c.fileName);
    EXPECT_EQ(dlg->windowTitle(), QString(c.caption));
    EXPECT_EQ(dlg->SaveAsType->currentText(), QString(c.selected));
    EXPECT_EQ(int(dlg->ChosenType), c.chosenType);
    EXPECT_EQ(dlg->FileName->text(), QString(c.offeredName));
    EXPECT_EQ(dlg->Folder(), dir.path()) << "the browser starts in the image folder";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Prepare,
    ::testing::Values(
        PrepareCase{3, 4, "/data/m31.fts", "Save As", "Flexible Image Transport System (*.fit)", 4,
                    "m31.fit"},
        PrepareCase{4, 7, "/data/m31.st7", "Save Copy As", "Flexible Image Transport System (*.fit)", 4,
                    "m31.fit"},
        PrepareCase{2, 4, "", "Save", "Flexible Image Transport System (*.fit)", 4, ".fit"},
        PrepareCase{3, 9, "/p/photo.jpeg", "Save As", "Portable Network Graphics (*.png)", 10, "photo.png"},
        PrepareCase{2, 9, "/p/photo.jpg", "Save", "Portable Network Graphics (*.png)", 9, "photo.jpg"},
        // A pasted picture always goes as Save As, so as PNG.
        PrepareCase{2, 2, "Paste", "Save As", "Portable Network Graphics (*.png)", 10, "Paste.png"},
        // A scanned picture has no format of its own: the name stays.
        PrepareCase{2, 3, "Scan", "Save", "Portable Network Graphics (*.png)", 3, "Scan"},
        PrepareCase{5, 8, "a.b/pic", "File Save", "Portable Network Graphics (*.png)", 10, "pic.png"}));

// ---------------------------------------------------------------- option boxes

struct BoxCase {
    QString format;
    bool sbigOn;
    QString sbigFirst;
    bool compressionOn;
    QStringList compression;
    bool dataOn;
    QStringList data;
    QString dataSelected;
    bool interlaceOn;
    QStringList filter;
};

const QStringList kDepth = {"True Color", "256 Color", "16 Color", "256 Gray", "16 Gray", "Black and White"};
const QStringList kNone = {"None"};

const BoxCase kBoxes[] = {
    {kPsd, false, "None", false, kNone, false, kNone, "None", false, {"*.psd"}},
    {kFits,
     false,
     "None",
     true,
     {"None", "GZIP"},
     true,
     {"8 bit unsigned char", "16 bit signed integer", "16 bit unsigned integer", "32 bit integer",
      "32 bit IEEE float"},
     "16 bit unsigned integer",
     false,
     {"*.fits", "*.fts", "*.fit", "*.gz"}},
    {kJpeg,
     false,
     "None",
     true,
     {"None", "Very Low", "Low", "Moderate", "High", "Very High"},
     true,
     {"True Color", "256 Gray"},
     "True Color",
     true,
     {"*.jpeg", "*.jpg"}},
    {kPng, false, "None", true, {"Low", "Medium", "High"}, true, kDepth, "True Color", true, {"*.png"}},
    {kSbig,
     true,
     "ST-255",
     false,
     kNone,
     false,
     {"16 bit unsigned integer"},
     "16 bit unsigned integer",
     false,
     {"*.255", "*.237", "*.st?"}},
    {kTiff,
     false,
     "None",
     true,
     {"None", "Packbits", "Group3 1d", "Group3 2d", "Group4", "ZLib", "JPEG"},
     true,
     kDepth,
     "True Color",
     false,
     {"*.tiff", "*.tif"}},
    {kTiff16, false, "None", false, kNone, false, kNone, "None", false, {"*.tiff", "*.tif"}},
    {kTga,
     false,
     "None",
     false,
     kNone,
     true,
     {"True Color", "256 Color", "256 Gray"},
     "True Color",
     false,
     {"*.tga", "*.vst", "*.afi"}},
    {kBmp, false, "None", false, kNone, true, kDepth, "True Color", false, {"*.bmp"}},
    {kDcx, false, "None", false, kNone, true, kDepth, "True Color", false, {"*.dcx"}},
    {kPcx, false, "None", false, kNone, true, kDepth, "True Color", false, {"*.pcx", "*.pcc"}},
};

TEST_F(SaveDlg, EachFormatSetsItsOptionBoxes) {
    dlg->Prepare(3, 4, "/data/m31.fts");
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.format.toStdString());
        choose(dlg->SaveAsType, c.format);
        EXPECT_EQ(dlg->SbigCamera->isEnabled(), c.sbigOn);
        EXPECT_EQ(dlg->SbigCamera->currentText(), c.sbigFirst);
        EXPECT_EQ(dlg->Compression->isEnabled(), c.compressionOn);
        EXPECT_EQ(items(dlg->Compression), c.compression);
        EXPECT_EQ(dlg->Compression->currentIndex(), 0);
        EXPECT_EQ(dlg->DataType->isEnabled(), c.dataOn);
        EXPECT_EQ(items(dlg->DataType), c.data);
        EXPECT_EQ(dlg->DataType->currentText(), c.dataSelected);
        EXPECT_EQ(dlg->Interlaced->isEnabled(), c.interlaceOn);
        EXPECT_TRUE(dlg->Interlaced->isChecked()) << "Interlace keeps its check";
        // Every format starts in true colour (or has no depth): no reduction.
        EXPECT_FALSE(dlg->Quantized->isEnabled());
        EXPECT_FALSE(dlg->Dithered->isChecked());
        EXPECT_EQ(dlg->ShellModel->nameFilters(), c.filter);
    }
}

struct NameCase {
    int sourceType;
    const char* fileName;
    QString format;
    int camera; // -1: leave the camera box alone
    const char* offered;
    const char* model;
};

TEST_F(SaveDlg, DefaultNamesFollowFormatAndCamera) {
    const NameCase cases[] = {
        {4, "/d/m31.fts", kFits, -1, "m31.fit", ""},
        {4, "/d/m31.fts", kSbig, -1, "m31.255", "ST-255"},
        {4, "/d/m31.fts", kSbig, 1, "m31.237", "ST-237"},
        {4, "/d/m31.fts", kSbig, 2, "m31.stx", "ST-4X"},
        {4, "/d/m31.fts", kSbig, 3, "m31.st5", "ST-5"},
        {4, "/d/m31.fts", kSbig, 4, "m31.st6", "ST-6"},
        {4, "/d/m31.fts", kSbig, 5, "m31.st7", "ST-7"},
        {4, "/d/m31.fts", kSbig, 6, "m31.st8", "ST-8"},
        {4, "/d/m31.fts", kSbig, 7, "m31.st9", "ST-9"},
        {4, "/d/m31.fts", kSbig, 8, "m31.stk", "STK"},
        {4, "/d/m31.fts", kSbig, 9, "m31.stv", "STV"},
        {7, "/d/dark", kJpeg, -1, "dark.jpg", ""},
        {7, "/d/v1.2/dark.st7", kTiff16, -1, "dark.tif", ""},
        {4, "/d/m31.fts", kPsd, -1, "m31.psd", ""},
        {9, "/d/photo.jpeg", kTga, -1, "photo.tga", ""},
        {10, "/d/photo.png", kPcx, -1, "photo.pcx", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + " as " + c.format.toStdString());
        dlg->Prepare(3, static_cast<char>(c.sourceType), c.fileName);
        choose(dlg->SaveAsType, c.format);
        if (c.camera >= 0) dlg->SbigCamera->setCurrentIndex(c.camera);
        EXPECT_EQ(dlg->FileName->text(), QString(c.offered));
        if (*c.model) {
            EXPECT_EQ(dlg->SbigCameraModel, c.model);
        }
    }
}

TEST_F(SaveDlg, CompressionChoicesGiveQualityAndLevels) {
    dlg->Prepare(3, 4, "m31.fit");
    const struct {
        QString format;
        int index;
        const unsigned char TFileSaveDlg::*field;
        int expected;
    } cases[] = {
        {kJpeg, 0, &TFileSaveDlg::JpegQuality, 100},   {kJpeg, 1, &TFileSaveDlg::JpegQuality, 85},
        {kJpeg, 2, &TFileSaveDlg::JpegQuality, 70},    {kJpeg, 3, &TFileSaveDlg::JpegQuality, 55},
        {kJpeg, 4, &TFileSaveDlg::JpegQuality, 40},    {kJpeg, 5, &TFileSaveDlg::JpegQuality, 25},
        {kPng, 2, &TFileSaveDlg::PngCompression, 2},   {kPng, 1, &TFileSaveDlg::PngCompression, 1},
        {kTiff, 6, &TFileSaveDlg::TiffCompression, 6}, {kTiff, 3, &TFileSaveDlg::TiffCompression, 3},
    };
    for (const auto& c : cases) {
        choose(dlg->SaveAsType, c.format);
        dlg->Compression->setCurrentIndex(c.index);
        EXPECT_EQ(int((*dlg).*(c.field)), c.expected) << c.format.toStdString() << " item " << c.index;
    }
}

TEST_F(SaveDlg, DepthChoicesGivePixelFormatAndReduction) {
    dlg->Prepare(3, 4, "m31.fit");
    const struct {
        QString format;
        int index;
        int pixelFormat;
        bool reduces;
    } cases[] = {
        {kBmp, 1, 4, true}, {kBmp, 0, 5, false}, {kBmp, 2, 3, true},   {kBmp, 3, 2, true}, {kBmp, 4, 1, true},
        {kBmp, 5, 0, true}, {kJpeg, 1, 2, true}, {kJpeg, 0, 5, false}, {kTga, 1, 4, true}, {kTga, 2, 2, true},
        {kPng, 5, 0, true}, {kTiff, 3, 2, true}, {kPcx, 2, 3, true},   {kDcx, 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString() + " item " + std::to_string(c.index));
        choose(dlg->SaveAsType, c.format);
        // The check boxes must follow the depth, whatever the user did to them.
        dlg->Quantized->setChecked(!c.reduces);
        dlg->DataType->setCurrentIndex(c.index);
        EXPECT_EQ(int(dlg->PixelFormat), c.pixelFormat);
        EXPECT_EQ(dlg->Quantized->isEnabled(), c.reduces);
        EXPECT_EQ(dlg->Quantized->isChecked(), c.reduces);
        EXPECT_EQ(dlg->Dithered->isEnabled(), c.reduces);
        EXPECT_EQ(dlg->Dithered->isChecked(), c.reduces);
    }
    choose(dlg->SaveAsType, kFits);
    dlg->DataType->setCurrentIndex(4);
    EXPECT_EQ(int(dlg->FitsDataType), 4);
    EXPECT_FALSE(dlg->Quantized->isEnabled());
}

// ---------------------------------------------------------------- writing gray

struct GrayCase {
    const char* label;
    QString format;
    std::function<void(TFileSaveDlg&)> options;
    const char* written;
    int type;
    std::function<void(const QString& path)> check;
};

std::ostream& operator<<(std::ostream& os, const GrayCase& c) {
    return os << c.label;
}

// The stored BITPIX and shape; the values come back within half a step of
// the stored integers (BSCALE), as the writer promises.
void expectFits(const QString& path, const QString& bitpixAndShape) {
    QString report;
    EXPECT_EQ(fitsverifyErrors(path, &report), 0) << report.toStdString();
    EXPECT_EQ(astropyHeader(path, "hd['BITPIX'], d.shape", true), bitpixAndShape);
    const auto ref = grayDoc();
    QStringList values;
    for (int i = 0; i < ref->data->count; ++i) values << QString::number(ref->data->Pixels()[i], 'g', 9);
    EXPECT_EQ(astropyHeader(path,
                            "bool(abs(d.astype(float).ravel() * hd.get('BSCALE', 1.0) + hd.get('BZERO', 0.0) - [" +
                                values.join(',') + "]).max() <= hd.get('BSCALE', 1.0) * 0.5001)",
                            true),
              "True");
}

void expectTool(const QString& program, const QStringList& args, const QStringList& lines) {
    const ProcessResult r = run(program, args);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const QString& l : lines)
        EXPECT_TRUE(r.out.contains(l)) << "missing \"" << l.toStdString() << "\" in\n" << r.out.toStdString();
}

const GrayCase kGrayCases[] = {
    {"Fits16Unsigned", kFits, [](TFileSaveDlg&) {}, "m31.fit", 4,
     [](const QString& p) { expectFits(p, "16 (5, 7)"); }},
    {"Fits8", kFits, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(0); }, "m31.fit", 4,
     [](const QString& p) { expectFits(p, "8 (5, 7)"); }},
    {"FitsFloat", kFits, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(4); }, "m31.fit", 4,
     [](const QString& p) { expectFits(p, "-32 (5, 7)"); }},
    {"FitsGzip", kFits, [](TFileSaveDlg& d) { d.Compression->setCurrentIndex(1); }, "m31.gz", 4,
     [](const QString& p) {
         EXPECT_TRUE(isGzip(p));
         expectFits(p, "16 (5, 7)");
     }},
    {"SbigST7", kSbig, [](TFileSaveDlg& d) { d.SbigCamera->setCurrentIndex(5); }, "m31.st7", 7,
     [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         EXPECT_EQ(f.size(), 2048 + 2 * 7 * 5);
         EXPECT_TRUE(f.read(11).startsWith("ST-7 Image"));
         CCDFile back;
         ASSERT_TRUE(back.ReadSBIG(p.toStdString()));
         EXPECT_EQ(back.data->Width(), 7);
         EXPECT_EQ(back.data->Height(), 5);
     }},
    {"Psd", kPsd, [](TFileSaveDlg&) {}, "m31.psd", 16,
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %z"), QString("PSD 7 5 16")); }},
    {"Tiff16", kTiff16, [](TFileSaveDlg&) {}, "m31.tif", 12,
     [](const QString& p) {
         expectTool("tiffinfo", {p}, {"Image Width: 7 Image Length: 5", "Bits/Sample: 16"});
     }},
    {"TiffZLib256Gray", kTiff,
     [](TFileSaveDlg& d) {
         d.Compression->setCurrentIndex(5);
         d.DataType->setCurrentIndex(3);
     },
     "m31.tif", 11,
     [](const QString& p) {
         expectTool("tiffinfo", {p}, {"Compression Scheme: AdobeDeflate", "Bits/Sample: 8", "min-is-black"});
     }},
    {"JpegModerateInterlaced", kJpeg, [](TFileSaveDlg& d) { d.Compression->setCurrentIndex(3); }, "m31.jpg",
     9,
     [](const QString& p) {
         EXPECT_EQ(identify(p, "%m %w %h %Q %[interlace]"), QString("JPEG 7 5 55 JPEG"));
     }},
    {"PngHigh16Color", kPng,
     [](TFileSaveDlg& d) {
         d.Compression->setCurrentIndex(2);
         d.DataType->setCurrentIndex(2);
         d.Interlaced->setChecked(false);
     },
     "m31.png", 10,
     [](const QString& p) {
         expectTool("pngcheck", {"-v", p},
                    {"7 x 5 image, 4-bit palette, non-interlaced", "maximum compression"});
     }},
    {"BmpBlackWhite", kBmp, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(5); }, "m31.bmp", 8,
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %z %[type]"), QString("BMP3 7 5 1 Bilevel")); }},
    {"Tga256Color", kTga, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(1); }, "m31.tga", 15,
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %r"), QString("TGA 7 5 PseudoClass sRGB")); }},
    {"DcxTrueColor", kDcx, [](TFileSaveDlg&) {}, "m31.dcx", 14,
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %r"), QString("DCX 7 5 DirectClass sRGB")); }},
    {"Pcx256Gray", kPcx, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(3); }, "m31.pcx", 13,
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %[type]"), QString("PCX 7 5 Grayscale")); }},
};

class SaveGrayAs : public SaveDlg, public ::testing::WithParamInterface<GrayCase> {};

TEST_P(SaveGrayAs, WritesTheChosenFormatWithItsOptions) {
    const GrayCase& c = GetParam();
    auto doc = grayDoc();
    dlg->Prepare(3, 4, "/elsewhere/m31.fts");
    choose(dlg->SaveAsType, c.format);
    c.options(*dlg);
    dlg->OkBtnClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_TRUE(dlg->SaveGray(3, doc.get(), ""));
    EXPECT_EQ(dlg->ChosenFileName, path(c.written).toStdString());
    EXPECT_EQ(int(dlg->ChosenType), c.type);
    EXPECT_EQ(entries(dir.path()), QStringList{c.written}) << "exactly the one file, no temporary left";
    EXPECT_TRUE(messages.shown().empty());
    c.check(path(c.written));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveGrayAs, ::testing::ValuesIn(kGrayCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- writing colour

struct ColorCase {
    const char* label;
    QString format;
    std::function<void(TFileSaveDlg&)> options;
    const char* written;
    std::function<void(const QString& path)> check;
};

std::ostream& operator<<(std::ostream& os, const ColorCase& c) {
    return os << c.label;
}

const ColorCase kColorCases[] = {
    {"JpegLow", kJpeg, [](TFileSaveDlg& d) { d.Compression->setCurrentIndex(2); }, "pic.jpg",
     [](const QString& p) {
         EXPECT_EQ(identify(p, "%m %w %h %Q %[interlace]"), QString("JPEG 9 6 70 JPEG"));
     }},
    {"PngMediumInterlaced", kPng, [](TFileSaveDlg& d) { d.Compression->setCurrentIndex(1); }, "pic.png",
     [](const QString& p) {
         expectTool("pngcheck", {"-v", p}, {"9 x 6 image, 24-bit RGB, interlaced", "fast compression"});
     }},
    {"Tiff256ColorPackbits", kTiff,
     [](TFileSaveDlg& d) {
         d.Compression->setCurrentIndex(1);
         d.DataType->setCurrentIndex(1);
     },
     "pic.tif",
     [](const QString& p) {
         expectTool("tiffinfo", {p},
                    {"Compression Scheme: PackBits", "Photometric Interpretation: palette color"});
         // Quantize was switched on with the depth: the 30 colours survive.
         EXPECT_TRUE(samePixels(picture::read(p), colourPicture(9, 6, 30), "tiff-quantized"));
     }},
    {"Tga256Gray", kTga, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(2); }, "pic.tga",
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %[colorspace]"), QString("TGA 9 6 Gray")); }},
    {"Bmp16Color", kBmp, [](TFileSaveDlg& d) { d.DataType->setCurrentIndex(2); }, "pic.bmp",
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %z"), QString("BMP3 9 6 4")); }},
    {"DcxTrueColor", kDcx, [](TFileSaveDlg&) {}, "pic.dcx",
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %r"), QString("DCX 9 6 DirectClass sRGB")); }},
    {"PcxTrueColor", kPcx, [](TFileSaveDlg&) {}, "pic.pcx",
     [](const QString& p) { EXPECT_EQ(identify(p, "%m %w %h %r"), QString("PCX 9 6 DirectClass sRGB")); }},
};

class SaveColorAs : public SaveDlg, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(SaveColorAs, WritesTheChosenFormatWithItsOptions) {
    const ColorCase& c = GetParam();
    const QImage picture = colourPicture(9, 6, 30);
    dlg->Prepare(3, 10, "/elsewhere/pic.png");
    choose(dlg->SaveAsType, c.format);
    c.options(*dlg);
    dlg->OkBtnClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_TRUE(dlg->SaveColor(3, picture, ""));
    EXPECT_EQ(dlg->ChosenFileName, path(c.written).toStdString());
    EXPECT_EQ(entries(dir.path()), QStringList{c.written});
    c.check(path(c.written));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveColorAs, ::testing::ValuesIn(kColorCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A gray image written as a picture reports a colour type for its window.
TEST_F(SaveDlg, GrayAsPictureReportsTheColourType) {
    auto doc = grayDoc();
    dlg->Prepare(3, 7, path("dark.st7").toStdString());
    choose(dlg->SaveAsType, kPng);
    ASSERT_TRUE(dlg->SaveGray(3, doc.get(), ""));
    EXPECT_EQ(int(dlg->ChosenType), 10);
    EXPECT_EQ(dlg->ChosenFileName, path("dark.png").toStdString());
}

// ---------------------------------------------------------------- File > Save

TEST_F(SaveDlg, SaveWritesEachWindowKindInItsOwnFormat) {
    const QImage picture = colourPicture(9, 6, 30);
    const struct {
        int type;
        const char* name;
        const char* written; // null: nothing is written
        std::function<void(const QString&)> check;
    } cases[] = {
        {2, "Paste", "Paste.png",
         [](const QString& p) {
             expectTool("pngcheck", {"-v", p}, {"24-bit RGB, non-interlaced"});
         }},
        {9, "photo.jpg", "photo.jpg",
         [](const QString& p) { EXPECT_EQ(identify(p, "%m %Q %[interlace]"), QString("JPEG 100 None")); }},
        {11, "scan.tif", "scan.tif",
         [](const QString& p) {
             expectTool("tiffinfo", {p},
                        {"Compression Scheme: None", "Photometric Interpretation: RGB color"});
         }},
        {8, "old.bmp", "old.bmp",
         [&](const QString& p) { EXPECT_TRUE(samePixels(picture::read(p), picture, "save-bmp")); }},
        {3, "Scan", nullptr, nullptr},
        {16, "layers.psd", nullptr, nullptr},
        {12, "deep.tif", nullptr, nullptr},
        {19, "frame.pgm", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(2, static_cast<char>(c.type), "");
        d.DataType->setCurrentIndex(1); // never shown: its choices must not count
        const bool written = d.SaveColor(2, picture, out.filePath(c.name).toStdString());
        EXPECT_EQ(written, c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(entries(out.path()), QStringList{c.written});
            c.check(out.filePath(c.written));
        } else {
            EXPECT_TRUE(entries(out.path()).isEmpty());
        }
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SaveDlg, SaveOfFitsWritesFloatsAndNoPreferenceCards) {
    settings.FITSObserver = "Ann Lee";
    settings.SBIGUser1 = "Processed with Vexi Image 1.0.0";
    auto doc = grayDoc();
    const std::size_t cards = doc->header->cards.size();
    dlg->Prepare(2, 4, "");
    dlg->DataType->setCurrentIndex(0);
    ASSERT_TRUE(dlg->SaveGray(2, doc.get(), path("m31.fit").toStdString()));
    EXPECT_EQ(doc->header->cards.size(), cards);
    EXPECT_EQ(doc->header->Find("OBSERVER"), nullptr);
    expectFits(path("m31.fit"), "-32 (5, 7)");
}

// A compressed file saved in place stays a compressed file of that name.
TEST_F(SaveDlg, SaveOfGzipFitsKeepsItCompressed) {
    auto doc = grayDoc();
    dlg->Prepare(2, 4, "");
    ASSERT_TRUE(dlg->SaveGray(2, doc.get(), path("m31.gz").toStdString()));
    EXPECT_EQ(dlg->ChosenFileName, path("m31.gz").toStdString());
    EXPECT_EQ(entries(dir.path()), QStringList{"m31.gz"});
    EXPECT_TRUE(isGzip(path("m31.gz")));
    expectFits(path("m31.gz"), "-32 (5, 7)");
}

TEST_F(SaveDlg, SaveOfSbigUsesTheDocumentsCamera) {
    auto doc = grayDoc();
    doc->header->AddString("INSTRUME", "ST-9", "");
    dlg->Prepare(2, 7, "");
    ASSERT_TRUE(dlg->SaveGray(2, doc.get(), path("dark.st9").toStdString()));
    QFile f(path("dark.st9"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(10).startsWith("ST-9 Image"));
}

// ---------------------------------------------------------------- preference cards

TEST_F(SaveDlg, SaveAsFitsAddsPreferencesAndOneNoteEachTime) {
    settings.FITSObserver = "Ann Lee";
    settings.FITSTelescope = "C14";
    settings.SBIGUser1 = "Processed with Vexi Image 1.0.0";
    auto doc = grayDoc();
    for (int save = 1; save <= 2; ++save) {
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(3, 4, "m31.fit");
        ASSERT_TRUE(d.SaveGray(3, doc.get(), ""));
        int notes = 0;
        for (const auto& card : doc->header->cards)
            notes += card->type == atComment && card->comment == "Processed with Vexi Image 1.0.0";
        EXPECT_EQ(notes, save);
    }
    const Attribute_t* observer = doc->header->Find("OBSERVER");
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->value, "Ann Lee");
    EXPECT_EQ(observer->comment, " ");
    EXPECT_EQ(doc->header->GetString("TELESCOP", ""), "C14");
    for (const char* k : {"ORIGIN", "INSTRUME", "AUTHOR", "REFERENC"})
        EXPECT_EQ(doc->header->Find(k), nullptr) << k << ": an empty preference adds no card";
    EXPECT_EQ(astropyHeader(path("m31.fit"),
                            "hd['OBSERVER'], hd['TELESCOP'], len([c for c in hd['COMMENT'] if "
                            "c == 'Processed with Vexi Image 1.0.0'])"),
              QString("Ann Lee C14 2"));
}

TEST_F(SaveDlg, SaveAsSbigAddsItsPreferences) {
    settings.SBIGObserver = "Bo";
    settings.SBIGNote = "dark frame";
    settings.SBIGUser1 = "Processed with Vexi Image 1.0.0";
    settings.SBIGUser3 = "third";
    settings.FITSObserver = "not this one";
    auto doc = grayDoc();
    dlg->Prepare(3, 4, "m31.fit");
    choose(dlg->SaveAsType, kSbig);
    ASSERT_TRUE(dlg->SaveGray(3, doc.get(), ""));
    const struct {
        const char* keyword;
        const char* value;
    } expected[] = {{"OBSERVER", "Bo"},
                    {"NOTE", "dark frame"},
                    {"USER-1", "Processed with Vexi Image 1.0.0"},
                    {"USER-3", "third"}};
    for (const auto& e : expected) {
        EXPECT_EQ(doc->header->GetString(e.keyword, "?"), e.value) << e.keyword;
        EXPECT_EQ(doc->header->GetComment(e.keyword, "?"), " ") << e.keyword;
    }
    EXPECT_EQ(doc->header->Find("USER-2"), nullptr);
    QFile f(path("m31.255"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(2048);
    EXPECT_TRUE(head.contains("Observer = Bo")) << head.toStdString();
    EXPECT_TRUE(head.contains("Note = dark frame")) << head.toStdString();
}

// Rewriting a card flags the document, and Save Copy As leaves that flag.
TEST_F(SaveDlg, SaveCopyAsRewritesCardsInTheWindowsDocument) {
    settings.FITSObserver = "Ann Lee";
    auto doc = grayDoc();
    doc->header->AddString("OBSERVER", "someone", "");
    doc->header->modified = false;
    dlg->Prepare(4, 4, "m31.fit");
    ASSERT_TRUE(dlg->SaveGray(4, doc.get(), ""));
    EXPECT_EQ(doc->header->GetString("OBSERVER", ""), "Ann Lee");
    EXPECT_TRUE(doc->header->modified);
}

// ---------------------------------------------------------------- image folder

TEST_F(SaveDlg, EverySaveMovesTheImageFolder) {
    QTemporaryDir other;
    auto doc = grayDoc();
    const struct {
        int mode;
        const char* sub;
    } cases[] = {{3, "a"}, {4, "b"}, {2, "c"}};
    for (const auto& c : cases) {
        const QString folder = other.filePath(c.sub);
        ASSERT_TRUE(QDir().mkpath(folder));
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(static_cast<char>(c.mode), 4, "m31.fit");
        d.SetFolder(folder);
        ASSERT_TRUE(d.SaveGray(static_cast<char>(c.mode), doc.get(),
                               c.mode == 2 ? (folder + "/m31.fit").toStdString() : std::string()));
        EXPECT_EQ(settings.ImagePath, folder + "/") << "mode " << c.mode;
    }
}

// ---------------------------------------------------------------- OK and overwrite

TEST_F(SaveDlg, OkAsksBeforeReplacingAFile) {
    const struct {
        const char* label;
        const char* existing; // null: no file there
        bool gzip;
        bool answerYes;
        bool asked;
        bool accepted;
    } cases[] = {
        {"new file", nullptr, false, false, false, true},
        {"replace: yes", "m31.fit", false, true, true, true},
        {"replace: no", "m31.fit", false, false, true, false},
        {"compressed name counts", "m31.gz", true, false, true, false},
        {"other file of the same stem", "m31.gz", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir out;
        if (c.existing) {
            QFile f(out.filePath(c.existing));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        MessageService::TestHook hook;
        hook.queueAnswer(c.answerYes ? MessageService::Answer::Yes : MessageService::Answer::No);
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(3, 4, "/x/m31.fts");
        d.SetFolder(out.path());
        if (c.gzip) d.Compression->setCurrentIndex(1);
        d.OkBtnClick();
        ASSERT_EQ(hook.shown().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(hook.shown()[0].caption, QString("Save As"));
            EXPECT_TRUE(hook.shown()[0].text.startsWith(QString(c.existing) + " already exists."))
                << hook.shown()[0].text.toStdString();
            EXPECT_EQ(hook.shown()[0].buttons, MessageService::Buttons::YesNo);
            EXPECT_EQ(hook.shown()[0].defaultButton, MessageService::Answer::No); // Enter keeps the old file
        }
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        if (c.existing) {
            QFile f(out.filePath(c.existing));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("old")) << "OK itself writes nothing";
        }
    }
}

TEST_F(SaveDlg, PictureExtensionWithFitsChosenIsAskedAbout) {
    struct Case {
        const char* typed;
        bool asked;
        bool answerYes;
        bool accepted;
        const char* chosen; // the name written, when accepted
    } cases[] = {
        {"m31.png", true, false, false, nullptr},
        {"m31.png", true, true, true, "m31.fit"},
        {"m31.JPG", true, true, true, "m31.fit"},
        {"m31.fits", false, false, true, "m31.fits"},
        {"m31", false, false, true, "m31.fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir out;
        MessageService::TestHook hook;
        hook.queueAnswer(c.answerYes ? MessageService::Answer::Yes : MessageService::Answer::No);
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(3, 4, "/x/m31.fts");
        d.SetFolder(out.path());
        d.FileName->setText(c.typed);
        d.OkBtnClick();
        ASSERT_EQ(hook.shown().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_TRUE(hook.shown()[0].text.contains(QString("\"%1\" has the extension of a picture").arg(c.typed)))
                << hook.shown()[0].text.toStdString();
            EXPECT_EQ(hook.shown()[0].buttons, MessageService::Buttons::YesNo);
        }
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            auto doc = grayDoc();
            ASSERT_TRUE(d.SaveGray(3, doc.get(), ""));
            EXPECT_EQ(d.ChosenFileName, out.filePath(c.chosen).toStdString());
            EXPECT_EQ(entries(out.path()), QStringList{c.chosen});
        }
    }
}

TEST_F(SaveDlg, OkRefusesANameWithoutFile) {
    for (const char* name : {"", "   ", ".fit"}) {
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(3, 4, "m31.fit");
        d.FileName->setText(name);
        d.OkBtnClick();
        EXPECT_NE(d.result(), QDialog::Accepted) << "\"" << name << "\"";
    }
    EXPECT_TRUE(messages.shown().empty());
}

// ---------------------------------------------------------------- failed writes

TEST_F(SaveDlg, FailedWriteShowsErrorAndKeepsTheChangedFlag) {
    QFile blocker(path("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString missing = path("no/such/folder");
    const QString notFolder = path("plain-file");
    const struct {
        const char* label;
        bool gray;
        QString format;
        int compression;
        QString folder;
    } cases[] = {
        {"FITS", true, kFits, 0, missing},        {"FITS GZIP", true, kFits, 1, missing},
        {"SBIG", true, kSbig, -1, notFolder},     {"16-bit TIFF", true, kTiff16, -1, missing},
        {"Photoshop", true, kPsd, -1, notFolder}, {"PNG from gray", true, kPng, 0, missing},
        {"JPEG", false, kJpeg, 0, missing},       {"BMP", false, kBmp, -1, notFolder},
    };
    const QImage picture = colourPicture(5, 4, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = grayDoc();
        doc->header->modified = true;
        MessageService::TestHook hook;
        TFileSaveDlg d(nullptr, &settings);
        d.Prepare(3, c.gray ? 4 : 10, "m31.fit");
        choose(d.SaveAsType, c.format);
        if (c.compression >= 0) d.Compression->setCurrentIndex(c.compression);
        d.SetFolder(c.folder);
        const bool written = c.gray ? d.SaveGray(3, doc.get(), "") : d.SaveColor(3, picture, "");
        EXPECT_FALSE(written);
        ASSERT_EQ(hook.shown().size(), 1u);
        EXPECT_EQ(hook.shown()[0].caption, QString("Error"));
        EXPECT_EQ(hook.shown()[0].icon, MessageService::Icon::Error);
        EXPECT_FALSE(hook.shown()[0].text.isEmpty());
        EXPECT_TRUE(doc->header->modified);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{"plain-file"});
}

TEST_F(SaveDlg, FailedSaveShowsError) {
    auto doc = grayDoc();
    dlg->Prepare(2, 4, "");
    EXPECT_FALSE(dlg->SaveGray(2, doc.get(), path("gone/m31.fit").toStdString()));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, QString("Error"));
}

// ---------------------------------------------------------------- folder browser

TEST_F(SaveDlg, BrowserPicksFilesAndFolders) {
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    {
        QFile f(path("picked.fit"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dlg->Prepare(3, 4, "m31.fts");
    dlg->StShellListViewSelectItem(dlg->ShellModel->index(path("picked.fit")));
    EXPECT_EQ(dlg->FileName->text(), QString("picked.fit"));
    dlg->StShellListViewSelectItem(dlg->ShellModel->index(path("sub")));
    EXPECT_EQ(dlg->FileName->text(), QString("picked.fit")) << "a folder is no file name";

    dlg->StShellListViewActivate(dlg->ShellModel->index(path("sub")));
    EXPECT_EQ(dlg->Folder(), path("sub"));
    dlg->UpBtnClick();
    EXPECT_EQ(dlg->Folder(), dir.path());

    FileDialogService::TestHook files;
    files.queueFiles({path("sub")});
    dlg->BrowseBtnClick();
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].kind, FileDialogService::Kind::Folder);
    EXPECT_EQ(files.requests()[0].directory, dir.path());
    EXPECT_EQ(dlg->Folder(), path("sub"));
    ASSERT_TRUE(dlg->SaveGray(3, grayDoc().get(), ""));
    EXPECT_TRUE(QFileInfo::exists(path("sub/picked.fit")));
}

} // namespace
