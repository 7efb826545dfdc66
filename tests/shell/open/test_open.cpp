// Every kind of file through the open service, as File > Open hands them
// over: which window each makes (type code, caption, pixels), and that a
// damaged file of each kind gives the open error and no window.
#include "CCDFile.h"
#include "ChildWin.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "Picture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Runs an outside tool; the test fails when it does.
void run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

class OpenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        const QString d = dir->path();
        // A 24 x 16 gradient that every format keeps: red = 10 x, green = 15 y.
        QImage img(24, 16, QImage::Format_RGB888);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) img.setPixelColor(x, y, QColor(10 * x, 15 * y, 100));
        ASSERT_TRUE(img.save(d + "/source.png"));
        const char* imageMagick[] = {"bmp", "jpg", "tif", "pcx", "dcx", "tga", "psd", "ppm", "sgi"};
        for (const char* ext : imageMagick)
            run("convert", {d + "/source.png", d + "/im." + QString::fromLatin1(ext)});
        run("convert", {d + "/source.png", "-colorspace", "Gray", d + "/im.pgm"});
        run("convert", {d + "/source.png", "-threshold", "50%", d + "/im.pbm"});
        QFile::copy(d + "/source.png", d + "/im.png");
        // Gray documents written by our own writers.
        CCDFile doc;
        doc.InitMinimalHeader("frame", 30, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) doc.data->SetPixel(x, y, 100.0f + x + 30.0f * y);
        doc.UpdateHeader(false);
        ASSERT_TRUE(doc.WriteFITS((d + "/frame.fit").toStdString(), PixelTypeFloat));
        QFile::copy(d + "/frame.fit", d + "/frame.dat"); // unlisted extension: detected as FITS
        gzipFile(d + "/frame.fit", d + "/frame.fits.gz");
        CCDFile sbig;
        sbig.InitDefaultHeader("frame", 30, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) sbig.data->SetPixel(x, y, 1000.0f + x);
        sbig.UpdateHeader(false);
        ASSERT_TRUE(sbig.WriteSBIG((d + "/frame.st7").toStdString(), "ST-7"));
        QFile::copy(d + "/frame.st7", d + "/frame.st4"); // read by detection as SBIG
        QFile::copy(d + "/frame.st7", d + "/sbig-really.fit"); // FITS reader only: refused
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static void gzipFile(const QString& from, const QString& to) {
        QFile in(from);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        gzFile out = gzopen(to.toLocal8Bit().constData(), "wb");
        ASSERT_NE(out, nullptr);
        gzwrite(out, bytes.constData(), static_cast<unsigned>(bytes.size()));
        gzclose(out);
    }
    void SetUp() override {
        form = new TMainForm();
        form->show();
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString path(const char* name) { return dir->path() + "/" + QString::fromLatin1(name); }

    static QTemporaryDir* dir;
    TMainForm* form = nullptr;
};

QTemporaryDir* OpenTest::dir = nullptr;

} // namespace

TEST_F(OpenTest, EachKindOpensIntoItsWindow) {
    struct Row {
        const char* file;
        int code;
        int width, height;
        // Lossless: the source's colour at (5, 3). Not for ImageMagick's TGA,
        // whose rows it stores top first while the header says bottom first.
        bool exactPixels;
    } rows[] = {
        {"frame.fit", 4, 30, 20, false},      {"frame.fits.gz", 4, 30, 20, false}, {"frame.dat", 4, 30, 20, false},
        {"frame.st7", 7, 30, 20, false},      {"frame.st4", 7, 30, 20, false},     {"im.bmp", 8, 24, 16, true},
        {"im.jpg", 9, 24, 16, false},         {"im.png", 10, 24, 16, true},        {"im.tif", 11, 24, 16, true},
        {"im.pcx", 13, 24, 16, true},         {"im.dcx", 14, 24, 16, true},        {"im.tga", 15, 24, 16, false},
        {"im.psd", 16, 24, 16, true},         {"im.ppm", 19, 24, 16, true},        {"im.pgm", 19, 24, 16, false},
        {"im.pbm", 19, 24, 16, false},        {"im.sgi", 20, 24, 16, true},
    };
    MessageService::TestHook hook;
    TFileOpen open;
    for (const Row& r : rows) {
        TMDIChild* c = open.Open(path(r.file).toStdString());
        ASSERT_NE(c, nullptr) << r.file;
        EXPECT_EQ(c->ImageType, r.code) << r.file;
        EXPECT_EQ(c->windowTitle().toStdString(), r.file);
        EXPECT_EQ(c->FileName, path(r.file).toStdString());
        EXPECT_FALSE(c->Modified()) << r.file;
        EXPECT_EQ(c->ImageSize(), QSize(r.width, r.height)) << r.file;
        if (c->IsGray()) {
            EXPECT_GT(c->File->data->max, c->File->data->min) << r.file;
        } else {
            // A picture window's header holds exactly the FILENAME card.
            ASSERT_EQ(c->File->header->cards.size(), 1u) << r.file;
            EXPECT_EQ(c->File->header->GetString("FILENAME", ""), path(r.file).toStdString());
            EXPECT_EQ(c->Picture().format(), QImage::Format_BGR888) << r.file;
            if (r.exactPixels) {
                EXPECT_EQ(QColor(c->Picture().pixel(5, 3)), QColor(50, 45, 100)) << r.file;
            }
        }
    }
    EXPECT_TRUE(hook.shown().empty());
    EXPECT_EQ(form->Children().size(), static_cast<qsizetype>(std::size(rows)));
}

TEST_F(OpenTest, AstropyFitsFilesOpenOrFailCleanly) {
    const QDir data("/usr/lib/python3/dist-packages/astropy/io/fits/tests/data");
    ASSERT_TRUE(data.exists()) << "python3-astropy ships these files";
    struct Row {
        const char* file;
        bool opens;
    } rows[] = {// test0 has no primary image, arange is a cube read as its first plane
                {"test0.fits", false}, {"blank.fits", true}, {"scale.fits", true},
                {"arange.fits", true}, {"table.fits", false}};
    TFileOpen open;
    for (const Row& r : rows) {
        MessageService::TestHook hook;
        TMDIChild* c = open.Open(data.filePath(r.file).toStdString());
        EXPECT_EQ(c != nullptr, r.opens) << r.file;
        if (r.opens) {
            EXPECT_EQ(c->ImageType, 4) << r.file;
            EXPECT_TRUE(hook.shown().empty()) << r.file;
        } else {
            ASSERT_EQ(hook.shown().size(), 1u) << r.file;
            EXPECT_EQ(hook.shown()[0].text.toStdString(),
                      "Unrecognized type or other error opening file.\n\nCannot read the FITS file \"" +
                          data.filePath(r.file).toStdString() +
                          "\": The FITS primary data array must contain two dimensions (NAXIS=2).");
        }
    }
}

// The open error says why after the file's name: the reader's own reason,
// or what the service knows of the file when no reader had one.
TEST_F(OpenTest, OpenErrorGivesTheReasonAfterTheFileName) {
    const QString empty = path("empty.fits"), noext = path("empty"), missing = path("missing.fit");
    QFile(empty).open(QIODevice::WriteOnly);
    QFile(noext).open(QIODevice::WriteOnly);
    const QString naxis104 = path("naxis104.fits");
    {
        QFile f(naxis104);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray h;
        auto card = [&](const QString& t) { h += t.leftJustified(80, QLatin1Char(' '), true).toLatin1(); };
        card(QStringLiteral("SIMPLE  =                    T"));
        card(QStringLiteral("BITPIX  =                    8"));
        card(QStringLiteral("NAXIS   =                  104"));
        for (int i = 1; i <= 104; ++i)
            card(QStringLiteral("NAXIS%1").arg(i).leftJustified(8) + QStringLiteral("=                    1"));
        card(QStringLiteral("END"));
        h += QByteArray((2880 - h.size() % 2880) % 2880, ' ') + QByteArray(2880, '\0');
        f.write(h);
    }
    struct Row {
        QString file;
        QString reason;
    } rows[] = {{empty, empty + QStringLiteral(": the file is empty")},
                {noext, noext + QStringLiteral(": the file is empty")},
                {missing, QStringLiteral("Cannot read the FITS file \"") + missing +
                              QStringLiteral("\": could not open the file: No such file or directory")},
                {naxis104, QStringLiteral("Cannot read the FITS file \"") + naxis104 +
                               QStringLiteral("\": NAXIS = 104: images of more than 99 axes are not read")}};
    TFileOpen open;
    for (const Row& r : rows) {
        MessageService::TestHook hook;
        EXPECT_EQ(open.Open(r.file.toStdString()), nullptr) << r.file.toStdString();
        ASSERT_EQ(hook.shown().size(), 1u);
        EXPECT_EQ(hook.shown()[0].text.toStdString(),
                  (QStringLiteral("Unrecognized type or other error opening file.\n\n") + r.reason).toStdString());
        EXPECT_EQ(hook.shown()[0].caption, "Error");
    }
    EXPECT_TRUE(form->Children().isEmpty());
}

TEST_F(OpenTest, DamagedFilesGiveTheOpenErrorAndNoWindow) {
    // Each kind cut short after its first bytes, plus the refusals by name.
    const char* kinds[] = {"frame.fit", "frame.st7", "im.bmp", "im.jpg", "im.png", "im.tif", "im.pcx",
                           "im.dcx",    "im.tga",    "im.psd", "im.ppm", "im.sgi"};
    QStringList files;
    for (const char* k : kinds) {
        QFile src(path(k));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray head = src.read(40);
        const QString cut = path("cut-") + QString::fromLatin1(k);
        QFile dst(cut);
        ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
        dst.write(head);
        files << cut;
    }
    files << path("photo.pcd") << path("sbig-really.fit") << path("missing.png") << path("noext");
    TFileOpen open;
    for (const QString& f : files) {
        MessageService::TestHook hook;
        EXPECT_EQ(open.Open(f.toStdString()), nullptr) << f.toStdString();
        ASSERT_EQ(hook.shown().size(), 1u) << f.toStdString();
        EXPECT_TRUE(hook.shown()[0].text.startsWith("Unrecognized type or other error opening file.\n\n"))
            << hook.shown()[0].text.toStdString();
        EXPECT_TRUE(hook.shown()[0].text.contains(f)) << hook.shown()[0].text.toStdString();
        EXPECT_EQ(hook.shown()[0].caption, "Error");
    }
    EXPECT_TRUE(form->Children().isEmpty());
}

TEST_F(OpenTest, FileOpenMovesTheImageFolderAndFillsTheRecentList) {
    form->Settings.ImagePath = "/somewhere/else/";
    const QStringList files = {path("im.png"), path("frame.fit"), path("im.bmp")};
    form->OpenFiles(files);
    EXPECT_EQ(form->Children().size(), 3);
    EXPECT_EQ(form->Children()[0]->windowTitle(), "im.png");
    EXPECT_EQ(form->Settings.FileHistory.Items().front(), path("im.bmp")) << "newest first";
    EXPECT_EQ(form->Settings.FileHistory.Count(), 3);
}
