// Pages recorded, previewed and printed to PDF, read back with poppler.
#include "ChildWin.h"
#include "CCDFile.h"
#include "Commands.h"
#include "Exception.h"
#include "Main.h"
#include "ModalService.h"
#include "PagePrinter.h"
#include "PrintPreviewDlg.h"
#include "SharedPrinter.h"
#include "FileDialogService.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void setUpPdf(QPrinter& printer, const QString& file, bool gutters = true) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(gutters ? QMarginsF(0.25, 0.25, 0.25, 0.25) : QMarginsF(), QPageLayout::Inch);
}

// The text of each page of a PDF.
QStringList pageTexts(const QString& pdf) {
    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    for (QString& p : pages) p = p.simplified();
    return pages;
}

class PagePrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdf = dir.filePath("pages.pdf");
        setUpPdf(printer, pdf);
    }
    // A document of n pages, page k showing "Page k".
    void record(TPagePrinter& pp, int n) {
        pp.BeginDoc();
        for (int k = 1; k <= n; ++k) {
            if (k > 1) pp.NewPage();
            QFont f("DejaVu Sans");
            f.setPixelSize(100);
            pp.Canvas()->setFont(f);
            pp.Canvas()->drawText(pp.PageOrigin() + QPoint(0, 200), QString("Page%1").arg(k));
        }
        pp.EndDoc();
    }
    QTemporaryDir dir;
    QString pdf;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PagePrinterTest, CopiesCollatedAndUncollated) {
    struct Case {
        bool collate;
        int copies, from, to;
        QStringList order;
    };
    const Case cases[] = {
        {true, 3, 0, 0, {"Page1", "Page2", "Page1", "Page2", "Page1", "Page2"}},
        {false, 3, 0, 0, {"Page1", "Page1", "Page1", "Page2", "Page2", "Page2"}},
        {true, 1, 5, 0, {"Page2"}}, // a start past the end prints the last page
        {true, 1, 0, 1, {"Page1"}},
        {true, 0, 0, 0, {"Page1", "Page2"}},
    };
    for (const Case& c : cases) {
        TPagePrinter pp(printer);
        pp.ShowProgress = false;
        record(pp, 2);
        pp.Collate = c.collate;
        pp.Copies = c.copies;
        pp.SetFromPage(c.from);
        pp.SetToPage(c.to);
        QStringList sent;
        pp.OnSheet = [&](int page, int) { sent << QString("Page%1").arg(page); };
        pp.Print();
        EXPECT_EQ(sent, c.order);
        EXPECT_EQ(pageTexts(pdf), c.order) << "collate " << c.collate << " copies " << c.copies;
        EXPECT_EQ(printer.copyCount(), 1);
    }
}

TEST_F(PagePrinterTest, NoPagesOpensNoJob) {
    TPagePrinter pp(printer);
    pp.Print();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(PagePrinterTest, PageNumberAndMarginGuards) {
    TPagePrinter pp(printer);
    EXPECT_EQ(pp.PageNumber(), 0);
    record(pp, 3);
    EXPECT_EQ(pp.PageNumber(), 1);
    try {
        pp.SetPageNumber(4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "PageNumber must be between 1 and 3");
    }
    pp.SetPageNumber(3);
    EXPECT_EQ(pp.PageNumber(), 3);
    pp.SetMarginTop(0.01);
    EXPECT_NEAR(pp.MarginTop(), 0.25, 1e-9) << "raised to the gutter";
    pp.SetMarginLeft(100);
    EXPECT_NEAR(pp.MarginLeft(), 8.5 - 0.25, 1e-9);
    pp.BeginDoc();
    try {
        pp.SetMarginTop(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to change top margin while printing");
    }
    EXPECT_THROW(pp.SetLandscape(true), Exception);
    pp.EndDoc();
    pp.SetMeasureUnit(TPagePrinter::muMillimeters);
    EXPECT_NEAR(pp.MarginTop(), 0.25 * 25.4, 1e-9);
}

TEST_F(PagePrinterTest, CancelAbortsOrEndsTheJob) {
    for (bool abort : {true, false}) {
        TPagePrinter pp(printer);
        record(pp, 3);
        pp.AbortOnCancel = abort;
        int sheets = 0;
        pp.OnSheet = [&](int, int) {
            if (++sheets == 1) pp.Cancel();
        };
        pp.Print();
        EXPECT_EQ(sheets, 1);
        if (abort)
            EXPECT_FALSE(QFileInfo::exists(pdf));
        else
            EXPECT_EQ(pageTexts(pdf), QStringList{"Page1"});
        QFile::remove(pdf);
    }
}

TEST_F(PagePrinterTest, FailingPrinterIsReported) {
    printer.setOutputFileName(dir.filePath("missing/out.pdf"));
    TPagePrinter pp(printer);
    pp.ShowProgress = false;
    record(pp, 1);
    EXPECT_THROW(pp.Print(), Exception);
}

TEST_F(PagePrinterTest, HeaderWithPageAndTitleTokens) {
    TPagePrinter pp(printer);
    pp.ShowProgress = false;
    pp.SetMarginTop(1.0);
    pp.SetMarginLeft(1.0);
    pp.Title = "Survey";
    pp.Header = "{$PAGE}|{$TITLE}";
    pp.HeaderFormat = "<2|>4";
    record(pp, 2);
    pp.Print();
    const QString bbox = run("pdftotext", {"-bbox", pdf, "-"});
    struct Word {
        double x0, x1, y;
    };
    auto words = [&](const QString& text) {
        std::vector<Word> out;
        const QRegularExpression re(
            QString(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">%1</word>)re").arg(text));
        for (auto it = re.globalMatch(bbox); it.hasNext();) {
            const auto m = it.next();
            out.push_back({m.captured(1).toDouble() / 72, m.captured(3).toDouble() / 72, m.captured(2).toDouble() / 72});
        }
        return out;
    };
    const auto titles = words("Survey");
    ASSERT_EQ(titles.size(), 2u) << bbox.toStdString();
    const auto one = words("1");
    ASSERT_FALSE(one.empty());
    // Left-aligned in a 2 in column from the 1 in margin (plus padding);
    // the title ends at 1 + 2 + 4 in, less the padding.
    EXPECT_NEAR(one[0].x0, 1.0, 0.05);
    EXPECT_NEAR(titles[0].x1, 7.0, 0.05);
    EXPECT_LT(titles[0].y, 1.0) << "inside the top margin";
}

TEST(PagePrinterFit, WordWrapAlwaysProgresses) {
    auto width = [](const QString& s) { return int(s.size()) * 10; }; // 10 px a character
    struct Case {
        QString cell;
        int width;
        bool wrap;
        QString fit, rest;
    };
    const Case cases[] = {
        {"short", 100, true, "short", ""},
        {"two words here", 95, true, "two", "words here"},
        {"abcdef", 30, true, "abc", "def"},
        {"abcdef", 5, true, "a", "bcdef"}, // narrower than one character
        {"abcdef", 0, true, "a", "bcdef"},
        {"line\nnext", 100, true, "line", "next"},
        // A line feed past the part that fits ends a later line.
        {"ab cd\nef", 30, true, "ab", "cd\nef"},
        {"cd\nef", 30, true, "cd", "ef"},
        {"abcdef", 30, false, "abc", ""},
    };
    for (const Case& c : cases) {
        const auto [fit, rest] = TPagePrinter::FitCell(c.cell, c.width, c.wrap, width);
        EXPECT_EQ(fit, c.fit) << c.cell.toStdString() << " in " << c.width;
        EXPECT_EQ(rest, c.rest) << c.cell.toStdString() << " in " << c.width;
    }
}

TEST_F(PagePrinterTest, TextFileInsteadOfPages) {
    TPagePrinter pp(printer);
    const QString text = dir.filePath("report.txt");
    pp.SetFileName("  " + text + " ");
    EXPECT_EQ(pp.FileName(), text);
    pp.SetPrintToFile(true);
    pp.TableFormat = "<1|>1";
    pp.Header = "Head";
    pp.HeaderFormat = "<2";
    int pagesStarted = 0, lines = 0;
    pp.OnNewPage = [&] { ++pagesStarted; };
    pp.OnNewLine = [&] { ++lines; };
    pp.BeginDoc();
    EXPECT_THROW(pp.SetPrintToFile(false), Exception);
    EXPECT_THROW(pp.SetFileName(dir.filePath("other.txt")), Exception);
    pp.WriteTableRow("a|b");
    pp.NewLine();
    pp.NewPage();
    pp.WriteTableRow("c|d");
    pp.EndDoc();
    EXPECT_EQ(pagesStarted, 2);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(pp.PageCount(), 0);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> got = f.readAll().split('\n');
    ASSERT_GE(got.size(), 5);
    EXPECT_EQ(got[0].trimmed(), "Head");
    EXPECT_TRUE(got[1].startsWith("a")) << got[1].toStdString();
    EXPECT_TRUE(got[1].trimmed().endsWith("b"));
    EXPECT_GT(got[1].indexOf('b'), 5) << "b sits in the second column";
    EXPECT_EQ(got[2], "\f");
    EXPECT_EQ(got[3].trimmed(), "Head");
    EXPECT_TRUE(got[4].startsWith("c"));
    pp.SetFileName(dir.filePath("missing/x.txt"));
    EXPECT_THROW(pp.BeginDoc(), Exception);
}

// One image pixel is Scale printer dots: the PDF holds the picture at its
// own pixel size, at dpi / Scale pixels per inch, compressed losslessly.
TEST(PagePrinterPictures, EmbeddedAtTheirOwnSizeAndLossless) {
    struct Case {
        int dpi;
        double scale;
        int ppi;
    };
    const Case cases[] = {{600, 1.0, 600}, {600, 2.0, 300}, {300, 0.5, 600}, {1200, 1.0, 1200}};
    QImage picture(300, 200, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixelColor(x, y, QColor(x % 256, y, (x * y) % 256));
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("picture.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpPdf(printer, pdf);
        printer.setResolution(c.dpi);
        TPagePrinter pp(printer);
        pp.ShowProgress = false;
        pp.BeginDoc();
        pp.DrawImage(TPrintPreviewDlg::Destination(pp.PageOrigin(), picture.size(), c.scale), picture);
        pp.EndDoc();
        pp.Print();
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        const QStringList rows = run("pdfimages", {"-list", pdf}).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 3) << "one picture, dpi " << c.dpi;
        const QStringList f = rows[2].simplified().split(u' ');
        ASSERT_GE(f.size(), 14);
        EXPECT_EQ(f[3].toInt(), 300) << "dpi " << c.dpi << " scale " << c.scale;
        EXPECT_EQ(f[4].toInt(), 200);
        EXPECT_NE(f[8], "jpeg");
        EXPECT_NEAR(f[12].toDouble(), c.ppi, 1.0) << "dpi " << c.dpi << " scale " << c.scale;
        EXPECT_NEAR(f[13].toDouble(), c.ppi, 1.0);
        // Lossless: the PDF's pixels are the picture's.
        run("pdfimages", {"-png", pdf, dir.filePath("img")});
        const QImage back = QImage(dir.filePath("img-000.png")).convertToFormat(QImage::Format_BGR888);
        EXPECT_EQ(back, picture) << "dpi " << c.dpi;
    }
}

TEST_F(PagePrinterTest, FriendlyHeaderNamesTheFile) {
    TPagePrinter pp(printer);
    pp.ShowProgress = false;
    pp.SetMarginTop(1.0);
    pp.SetFriendlyHeader("&l&f&rpage &p");
    EXPECT_EQ(pp.FriendlyHeader(), "&l&f&rpage &p");
    // The codes are built again with the file name and the new margins.
    pp.SetFileName(dir.filePath("m31-stack.fit"));
    EXPECT_TRUE(pp.Header.startsWith("m31-stack.fit|")) << pp.Header.toStdString();
    pp.SetMarginLeft(2.0);
    pp.RefreshPrinterMetrics();
    EXPECT_EQ(pp.HeaderFormat, "<3.125|>3.125") << "two equal shares of 8.5 - 2 - 0.25 in";
    record(pp, 2);
    pp.Print();
    const QStringList pages = pageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].startsWith("m31-stack.fit page 1")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].startsWith("m31-stack.fit page 2")) << pages[1].toStdString();
    EXPECT_FALSE(pages[0].contains(dir.path())) << "&f is the name alone";
    pp.SetFriendlyFooter("&F");
    EXPECT_EQ(pp.Footer, dir.filePath("m31-stack.fit"));
}

TEST_F(PagePrinterTest, TextFileFooterEndsEveryPage) {
    TPagePrinter pp(printer);
    const QString text = dir.filePath("report.txt");
    pp.SetFileName(text);
    pp.SetPrintToFile(true);
    pp.Footer = "Foot {$PAGE}";
    pp.FooterFormat = "<3";
    pp.TableFormat = "<3";
    pp.BeginDoc();
    pp.WriteTableRow("one");
    pp.NewPage();
    pp.WriteTableRow("two");
    pp.EndDoc();
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray& l : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(l);
        while (line.endsWith(u' ')) line.chop(1);
        lines << line;
    }
    EXPECT_EQ(lines, (QStringList{"one", "Foot 1", "\f", "two", "Foot 2", ""}));
}

TEST(PagePrinterFit, NarrowColumnRowEnds) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, dir.filePath("narrow.pdf"));
    TPagePrinter pp(printer);
    pp.TableFormat = "0.001|1";
    pp.BeginDoc();
    pp.WriteTableRow("wide text|x");
    pp.EndDoc();
    EXPECT_GE(pp.PageCount(), 1);
}

class PrintPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TMainForm>();
        InstallCommands(*main);
        main->show();
        pdf = dir.filePath("image.pdf");
        setUpPdf(OutputPrinter(), pdf, false);
    }
    void TearDown() override {
        for (TMDIChild* c : main->Children()) c->SetModified(false);
        main->close();
        main.reset();
    }
    TMDIChild* redPicture(int w, int h) {
        QImage pic(w, h, QImage::Format_BGR888);
        pic.fill(QColor(255, 0, 0));
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", "red.bmp", "");
        auto* child = new TMDIChild(main.get(), std::move(doc), &pic, 8, true);
        main->AddChild(child);
        QApplication::processEvents();
        return child;
    }
    QTemporaryDir dir;
    QString pdf;
    std::unique_ptr<TMainForm> main;
};

TEST_F(PrintPreviewTest, WithoutAnImageNothingHappens) {
    ModalService::TestHook modal;
    main->Action("FilePrint")->trigger();
    EXPECT_EQ(modal.shownCount(), 0);
}

TEST_F(PrintPreviewTest, ScaleTwoOnSixHundredDpiCoversTwiceTheDots) {
    EXPECT_EQ(TPrintPreviewDlg::Destination({150, 150}, {1000, 800}, 2.0), QRect(150, 150, 2000, 1600));
    redPicture(1000, 800);
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = qobject_cast<TPrintPreviewDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return int(QDialog::Rejected);
        dlg->show();
        const int before = dlg->Renders;
        EXPECT_GE(before, 1);
        dlg->Copies->setValue(2);
        EXPECT_EQ(dlg->Renders, before) << "copies do not record again";
        dlg->Magnify->setValue(2.0);
        EXPECT_EQ(dlg->Renders, before + 1);
        dlg->Copies->setValue(1);
        return int(QDialog::Accepted);
    });
    main->Action("FilePrint")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains(QRegularExpression(R"(Pages:\s+1\b)")));
    // At 60 dpi the 150-dot margin is 15 pixels and 2000 x 1600 dots are 200 x 160.
    run("pdftoppm", {"-r", "60", "-png", "-singlefile", pdf, dir.filePath("page")});
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    QRect red;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) red |= QRect(x, y, 1, 1);
        }
    EXPECT_NEAR(red.left(), 15, 1);
    EXPECT_NEAR(red.top(), 15, 1);
    EXPECT_NEAR(red.width(), 200, 2);
    EXPECT_NEAR(red.height(), 160, 2);
}

// The preview scales the picture once per change and reuses it on repaints.
TEST_F(PrintPreviewTest, PictureScaledOncePerChange) {
    redPicture(800, 600);
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = static_cast<TPrintPreviewDlg*>(d);
        dlg->show();
        dlg->PagePrinter->grab();
        const int first = dlg->PagePrinter->PreviewScalings();
        EXPECT_GE(first, 1);
        dlg->PagePrinter->grab();
        dlg->PagePrinter->grab();
        EXPECT_EQ(dlg->PagePrinter->PreviewScalings(), first) << "a repaint reuses the scaled picture";
        dlg->Magnify->setValue(2.0);
        dlg->PagePrinter->grab();
        EXPECT_EQ(dlg->PagePrinter->PreviewScalings(), first + 1);
        dlg->LeftMargin->setValue(1.0);
        dlg->PagePrinter->grab();
        dlg->PagePrinter->grab();
        EXPECT_EQ(dlg->PagePrinter->PreviewScalings(), first + 2);
        return int(QDialog::Rejected);
    });
    main->Action("FilePrint")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
}

// vexi-probe print sends what File > Print sends: the same sheets, the same
// picture at the same place and resolution.
TEST_F(PrintPreviewTest, ProbePrintMatchesFilePrint) {
    ResetSharedPrinter();
    QImage pic(200, 100, QImage::Format_BGR888);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) pic.setPixelColor(x, y, QColor(x, 2 * y, 90));
    const QString png = dir.filePath("pic.png");
    ASSERT_TRUE(pic.save(png));
    auto* doc = new CCDFile;
    doc->header->AddString("FILENAME", "pic.png", "");
    main->AddChild(new TMDIChild(main.get(), std::unique_ptr<CCDFile>(doc), &pic, 8, true));
    QApplication::processEvents();

    const QString viaWindow = dir.filePath("window.pdf");
    SharedPrinter().setResolution(300);
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = static_cast<TPrintPreviewDlg*>(d);
        dlg->show();
        dlg->Magnify->setValue(2.0);
        dlg->Copies->setValue(2);
        return int(QDialog::Accepted);
    });
    FileDialogService::TestHook files;
    files.queueFiles({viaWindow});
    main->Action("FilePrint")->trigger();
    ResetSharedPrinter();

    const QString viaProbe = dir.filePath("probe.pdf");
    run(VEXI_PROBE, {"print", png, viaProbe, "--scale", "2", "--dpi", "300", "--copies", "2", "--collate"});
    auto images = [&](const QString& pdf) {
        QStringList rows = run("pdfimages", {"-list", pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        for (QString& r : rows) {
            QStringList f = r.simplified().split(u' ');
            f.removeAt(10); // the object number differs between writers
            f.removeAt(10);
            r = f.mid(0, 12).join(u' ');
        }
        return rows;
    };
    const QStringList probeImages = images(viaProbe);
    ASSERT_EQ(probeImages.size(), 2) << "two sheets";
    EXPECT_EQ(probeImages, images(viaWindow));
    EXPECT_TRUE(probeImages[0].startsWith("1 0 image 200 100 rgb 3 8 image no 150 150"))
        << probeImages[0].toStdString();
    // The same place on the same paper.
    run("pdftoppm", {"-r", "30", "-png", "-singlefile", viaWindow, dir.filePath("w")});
    run("pdftoppm", {"-r", "30", "-png", "-singlefile", viaProbe, dir.filePath("p")});
    const QImage w(dir.filePath("w.png")), p(dir.filePath("p.png"));
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w, p);
}

TEST_F(PrintPreviewTest, FieldsShowTheirFormats) {
    redPicture(10, 10);
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = static_cast<TPrintPreviewDlg*>(d);
        // "#0.0#" for the scale, "#0.00#" for the margins.
        const struct {
            QDoubleSpinBox* spin;
            double value;
            const char* text;
        } cases[] = {{dlg->Magnify, 1.0, "1.0"},       {dlg->Magnify, 2.25, "2.25"}, {dlg->Magnify, 0.5, "0.5"},
                     {dlg->LeftMargin, 0.25, "0.25"}, {dlg->LeftMargin, 1.0, "1.00"}, {dlg->LeftMargin, 0.125, "0.125"}};
        for (const auto& c : cases) {
            c.spin->setValue(c.value);
            EXPECT_EQ(c.spin->text(), c.text);
            EXPECT_DOUBLE_EQ(c.spin->valueFromText(c.spin->text()), c.value);
        }
        return int(QDialog::Rejected);
    });
    main->Action("FilePrint")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
}

TEST_F(PrintPreviewTest, CancelPrintsNothing) {
    redPicture(100, 80);
    ModalService::TestHook modal;
    modal.queue([](QDialog*) { return int(QDialog::Rejected); });
    main->Action("FilePrint")->trigger();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

} // namespace
