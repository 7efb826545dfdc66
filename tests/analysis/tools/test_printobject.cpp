// The report printer, printing to PDF and reading the pages back with
// poppler's pdftotext and pdfinfo.
#include "Exception.h"
#include "PrintObject.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Dpi = 600;
constexpr double Gutter = 0.25; // inches on every side

struct Word {
    int page = 0;
    double x = 0, top = 0, bottom = 0; // inches from the paper corner
    QString text;
};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath("report.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(Dpi);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(Gutter, Gutter, Gutter, Gutter), QPageLayout::Inch);
    }

    int pages() {
        const QString info = run("pdfinfo", {pdf});
        const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
        EXPECT_TRUE(m.hasMatch()) << info.toStdString();
        return m.captured(1).toInt();
    }

    QString text() { return run("pdftotext", {"-layout", pdf, "-"}); }

    std::vector<Word> words() {
        const QString html = run("pdftotext", {"-bbox", pdf, "-"});
        std::vector<Word> out;
        int page = 0;
        static const QRegularExpression tag(
            R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith("<page")) {
                ++page;
                continue;
            }
            out.push_back({page, m.captured(1).toDouble() / 72, m.captured(2).toDouble() / 72,
                           m.captured(3).toDouble() / 72, m.captured(4)});
        }
        return out;
    }

    // The word, or the first that starts with it (pdftotext drops what runs
    // off the sheet).
    const Word* find(const std::vector<Word>& all, const QString& text, bool prefix = false) {
        for (const Word& w : all)
            if (w.text == text || (prefix && w.text.startsWith(text))) return &w;
        ADD_FAILURE() << "no word " << text.toStdString();
        return nullptr;
    }

    // The report sequence the windows print with.
    void startReport(TPrintObject& p, float detailBottom = -1) {
        p.Start("Report");
        p.SetFontInformation("DejaVu Sans Mono", 10, {});
        int w = 0, h = 0, rx = 0, ry = 0;
        p.GetPixelsPerPage(w, h);
        p.GetPixelsPerInch(rx, ry);
        p.SetDetailTopBottom(0.5f, detailBottom >= 0 ? detailBottom : float(h / ry - 1));
        p.SetTopOfPage();
    }

    QTemporaryDir dir;
    QString pdf;
    float lineInches = 0;
    int linesOnFirst = 0;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PrintObjectTest, MeasuresThePageAndConvertsInches) {
    TPrintObject p(printer);
    p.CalculateMeasurements();
    int top, bottom, left, right, rx, ry, w, h;
    p.GetGutter(top, bottom, left, right);
    p.GetPixelsPerInch(rx, ry);
    p.GetPixelsPerPage(w, h);
    EXPECT_EQ(rx, Dpi);
    EXPECT_EQ(ry, Dpi);
    EXPECT_EQ(top, 150);
    EXPECT_EQ(left, 150);
    EXPECT_EQ(right, 150);
    EXPECT_EQ(bottom, 150);
    EXPECT_EQ(w, 8 * Dpi);  // 8.5 in less two gutters
    EXPECT_EQ(h, 10 * Dpi + Dpi / 2);

    struct Case {
        float inches;
        int pixels;
    };
    for (const Case c : {Case{1.5f, 900}, Case{0.0017f, 1}, Case{0.0f, 0}, Case{-0.0017f, -1}}) {
        EXPECT_EQ(p.InchesToPixelsHorizontal(c.inches), c.pixels) << c.inches;
        EXPECT_EQ(p.InchesToPixelsVertical(c.inches), c.pixels) << c.inches;
    }
    EXPECT_FLOAT_EQ(p.PixelsToInchesVertical(900), 1.5f);
    EXPECT_EQ(p.LinesToPixels(0), 0);
    EXPECT_EQ(p.LinesToPixels(3), 2 * p.GetLineHeightPixels());
}

TEST_F(PrintObjectTest, ReportPagesItselfFromTheDetailTop) {
    {
        TPrintObject p(printer);
        startReport(p, 9.0f);
        const int perPage = int((9.0f - 0.5f) / p.GetLineHeightInches());
        for (int i = 0; i < perPage + 5; ++i) p.WriteLine(0, -1, QString("L%1").arg(i));
        p.Quit();
        lineInches = p.GetLineHeightInches();
        linesOnFirst = perPage;
    }
    EXPECT_EQ(pages(), 2);
    const auto all = words();
    const Word* first = find(all, "L0");
    const Word* next = find(all, QString("L%1").arg(linesOnFirst));
    const Word* last = find(all, QString("L%1").arg(linesOnFirst - 1));
    ASSERT_TRUE(first && next && last);
    EXPECT_EQ(first->page, 1);
    EXPECT_EQ(last->page, 1);
    EXPECT_EQ(next->page, 2);
    // Text hangs below its position: its top lies a little below it.
    const double tolerance = 0.03;
    EXPECT_NEAR(first->top, 0.5 + lineInches, tolerance);
    EXPECT_NEAR(next->top, 0.5, tolerance);
    EXPECT_NEAR(first->x, Gutter, tolerance) << "x = 0 is the left gutter";
    EXPECT_LE(last->bottom, 9.0 + lineInches);
}

TEST_F(PrintObjectTest, HeaderFooterAndPageNumberOnEveryPage) {
    {
        TPrintObject p(printer);
        startReport(p);
        p.SetHeaderInformation(1, 0.3f, "Header", 1, "DejaVu Sans", 12, {true});
        p.SetFooterInformation(1, 10.3f, "Footer", 0, "DejaVu Sans", 8, {});
        p.SetHeaderDimensions(0.25f, 0.25f, 8.25f, 0.5f, true, 2, 200);
        p.SetPageNumberInformation(10.3f, "Page %d", 2, "DejaVu Sans", 8, {});
        p.WriteLine(0, -1, "one");
        p.NewPage();
        p.WriteLine(0, -1, "two");
        p.Quit();
    }
    EXPECT_EQ(pages(), 2);
    const QString t = text();
    EXPECT_EQ(t.count("Header"), 2) << t.toStdString();
    EXPECT_EQ(t.count("Footer"), 2);
    EXPECT_TRUE(t.contains("Page 1")) << t.toStdString();
    EXPECT_TRUE(t.contains("Page 2"));
    const auto all = words();
    const Word* header = find(all, "Header");
    const Word* page = find(all, "1");
    ASSERT_TRUE(header && page);
    EXPECT_NEAR(header->top, 0.3, 0.05);
    EXPECT_GT(page->x, 7.5) << "right-aligned page number";
}

TEST_F(PrintObjectTest, RightAlignedTextWiderThanItsSpaceStartsAtTheGutter) {
    const QString wide = "Wide" + QString("W").repeated(200);
    {
        TPrintObject p(printer);
        startReport(p);
        p.WriteLineRight(1.0f, wide);
        p.CreateColumn(1, 1.0f, 0.5f);
        p.WriteLineColumnRight(1, 2.0f, "Z" + QString("W").repeated(40));
        p.WriteLineRight(3.0f, "End");
        p.Quit();
    }
    const auto all = words();
    const Word* w = find(all, "Wide", true);
    const Word* z = find(all, "ZW", true);
    const Word* end = find(all, "End");
    ASSERT_TRUE(w && z && end);
    EXPECT_NEAR(w->x, Gutter, 0.02);
    EXPECT_NEAR(z->x, Gutter, 0.02);
    // A short right-aligned text ends one printable width from the paper edge.
    EXPECT_GT(end->x, 7.5);
    EXPECT_LT(end->x, 8.0);
}

TEST_F(PrintObjectTest, LineOnTheDetailBottomStaysOnThePage) {
    {
        TPrintObject p(printer);
        p.Start("Report");
        p.SetFontInformation("DejaVu Sans Mono", 10, {});
        // The bottom the fifth line reaches, summed as the printer sums it.
        const float height = p.GetLineHeightInches();
        float bottom = 0.5f;
        for (int i = 0; i < 5; ++i) bottom += height;
        p.SetDetailTopBottom(0.5f, bottom);
        p.SetTopOfPage();
        for (int i = 1; i <= 6; ++i) p.WriteLine(0, -1, QString("Row%1").arg(i));
        p.Quit();
    }
    EXPECT_EQ(pages(), 2);
    const auto all = words();
    const Word* fifth = find(all, "Row5");
    const Word* sixth = find(all, "Row6");
    ASSERT_TRUE(fifth && sixth);
    EXPECT_EQ(fifth->page, 1);
    EXPECT_EQ(sixth->page, 2);
}

TEST_F(PrintObjectTest, EmptyDetailAreaStartsAPageForEveryLine) {
    {
        TPrintObject p(printer);
        p.Start("Report");
        for (const char* line : {"a", "b", "c"}) p.WriteLine(0, -1, line);
        p.Quit();
    }
    EXPECT_EQ(pages(), 4);
}

TEST_F(PrintObjectTest, FontNameIsRestoredCutToThirtyCharacters) {
    TPrintObject p(printer);
    p.Start("Report");
    const QString longName = QString("F").repeated(40);
    p.SetFontInformation(longName, 10, {});
    p.SetHeaderInformation(1, 0.3f, "Header", 0, "DejaVu Sans", 12, {});
    p.WriteHeader();
    EXPECT_EQ(p.GetFontName(), QString("F").repeated(30));
    p.Quit();
}

TEST_F(PrintObjectTest, FailingPrinterAbortsAndReports) {
    printer.setOutputFileName(dir.filePath("missing/folder/report.pdf"));
    TPrintObject p(printer);
    try {
        p.Start("Report");
        FAIL() << "started a job that cannot be written";
    } catch (const Exception& e) {
        EXPECT_TRUE(QString::fromStdString(e.Message()).startsWith("Printing failed")) << e.what();
    }
    EXPECT_THROW(p.WriteLine(0, -1, "x"), Exception);
}

TEST_F(PrintObjectTest, JobLeftWithoutQuitIsAborted) {
    {
        TPrintObject p(printer);
        startReport(p);
        p.WriteLine(0, -1, "half");
    }
    EXPECT_FALSE(QFileInfo::exists(pdf) && QFileInfo(pdf).size() > 0 && text().contains("half"));
}

TEST(PrintObjectFormat, PageNumberFormats) {
    struct Case {
        const char* format;
        const char* text;
    };
    for (const Case c : {Case{"Page %d", "Page 3"}, Case{"%d%%", "3%"}, Case{"", ""}, Case{"No number", "No number"}})
        EXPECT_EQ(TPrintObject::FormatPageNumber(c.format, 3), QString(c.text)) << c.format;
    for (const char* bad : {"%s", "%d of %d", "50%"})
        EXPECT_THROW(TPrintObject::FormatPageNumber(bad, 3), Exception) << bad;
}

} // namespace
