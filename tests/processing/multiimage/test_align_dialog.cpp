// The alignment dialog on real windows: points, Apply, errors and results.
#include "Align.h"
#include "BorderFill.h"
#include "CCDHistory.h"
#include "FileDialogService.h"
#include "MessageService.h"
#include "ModalService.h"
#include "MultiImageFixture.h"
#include "PreviewPane.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

namespace {

class AlignDialog : public MultiImageWindows {
protected:
    // The dialog, shown as the action shows it, then played by `play`.
    void run(const std::function<void(TAlignDlg*)>& play) {
        ModalService::TestHook dialogs;
        dialogs.queue([&](QDialog* d) {
            play(static_cast<TAlignDlg*>(d));
            return 0;
        });
        form->Action("MultipleImageAlign")->trigger();
        ASSERT_EQ(dialogs.shownCount(), 1);
    }
    static float ramp(int x, int y) { return float(3 * x + 2 * y); }
    static QString results(TAlignDlg* d) {
        d->Pages->setCurrentIndex(1);
        return d->Results->toPlainText();
    }
};

} // namespace

TEST_F(AlignDialog, ShiftOnlyWorkedCaseAndItsResults) {
    TMDIChild* a = grayWindow("a.fit", 200, 150, ramp);
    TMDIChild* b = grayWindow("b.fit", 200, 150, ramp);
    grayWindow("c.fit", 200, 150, ramp);
    run([&](TAlignDlg* d) {
        ASSERT_EQ(d->Entries().size(), 3u);
        EXPECT_EQ(d->MasterImage->currentText(), "a.fit");
        EXPECT_EQ(d->Interpolation->currentText(), "Cubic");
        EXPECT_EQ(d->Fill->BorderFill->currentText(), "Median");
        d->Entries()[0].point1 = {100, 80};
        d->Entries()[1].point1 = {97.5, 83.25};
        d->Interpolation->setCurrentIndex(1);
        d->Preview->SetSelected(1, true);
        d->Preview->SetSelected(0, false);
        MessageService::TestHook boxes;
        d->ApplyBtnClick();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Two or more images must be selected.");
        d->Preview->SetSelected(0, true);
        d->ApplyBtnClick();
        EXPECT_EQ(boxes.shown().size(), 1u) << "the master is resampled onto itself";
        const QString text = results(d);
        EXPECT_TRUE(text.contains("Alignment method...................: Shift Only\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("Master image.......................: a.fit\n"));
        EXPECT_TRUE(QRegularExpression("\nCurrent date/time\\.+: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n")
                        .match(text)
                        .hasMatch())
            << "the program's one date form: " << text.toStdString();
        EXPECT_TRUE(text.contains("Aperture disk radius...............: 6\n"));
        EXPECT_TRUE(text.contains("Background estimation method.......: Median\n"));
        EXPECT_TRUE(text.contains("Image name         = b.fit\n"
                                  "Reference point #1 = (97.50, 83.25)\n"
                                  "Reference point #2 = (-1.00, -1.00)\n"
                                  "Shift in x         = 2.50\n"
                                  "Shift in y         = -3.25\n"
                                  "Scaled             = 0.00\n"
                                  "Rotated            = 0.00\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Image name         = c.fit\nReference point #1 = (-1.00, -1.00)\n"))
            << "every image is listed, selected or not";
    });
    EXPECT_NEAR(b->File->data->GetPixel(50, 50), ramp(50, 50) - 3 * 2.5 + 2 * 3.25, 1e-3);
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Align");
    EXPECT_TRUE(b->Modified());
    EXPECT_TRUE(a->Modified());
}

// After Apply the preview shows the aligned picture, and the points sit
// where the stars now are: a second Apply moves nothing.
TEST_F(AlignDialog, ThePreviewShowsTheResultAndASecondApplyMovesNothing) {
    grayWindow("a.fit", 200, 150, ramp);
    TMDIChild* b = grayWindow("b.fit", 200, 150, ramp);
    run([&](TAlignDlg* d) {
        d->Entries()[0].point1 = {100, 80};
        d->Entries()[1].point1 = {97.5, 83.25};
        d->Interpolation->setCurrentIndex(1);
        d->Preview->SelectAll();
        d->Preview->SetCurrentIndex(1);
        const QImage before = d->Preview->ShownPicture();
        MessageService::TestHook boxes;
        d->ApplyBtnClick();
        ASSERT_TRUE(boxes.shown().empty());
        const QImage after = d->Preview->ShownPicture();
        EXPECT_NE(after.pixel(1, 1), before.pixel(1, 1)) << "the filled border of the shifted image";
        EXPECT_EQ(after.pixel(1, 1), b->Picture().pixel(1, 1));
        EXPECT_EQ(after.pixel(150, 20), b->Picture().pixel(150, 20));
        EXPECT_DOUBLE_EQ(d->Entries()[1].point1.x, 100.0);
        EXPECT_DOUBLE_EQ(d->Entries()[1].point1.y, 80.0);
        EXPECT_TRUE(results(d).contains("Reference point #1 = (97.50, 83.25)\nReference point #2 = (-1.00, -1.00)\n"
                                        "Shift in x         = 2.50\n"))
            << "the Results list the points the shift came from";

        const std::vector<float> once(b->File->data->Pixels(), b->File->data->Pixels() + b->File->data->count);
        d->ApplyBtnClick();
        ASSERT_TRUE(boxes.shown().empty());
        EXPECT_DOUBLE_EQ(d->Entries()[1].shiftX, 0.0);
        EXPECT_DOUBLE_EQ(d->Entries()[1].shiftY, 0.0);
        for (std::size_t i = 0; i < once.size(); ++i)
            ASSERT_NEAR(b->File->data->Pixels()[i], once[i], 1e-3) << "pixel " << i;
    });
}

TEST_F(AlignDialog, ErrorsPerImageCaptionedWithTheWindow) {
    grayWindow("a.fit", 60, 40, ramp);
    TMDIChild* b = grayWindow("b.fit", 60, 40, ramp);
    TMDIChild* c = grayWindow("c.fit", 60, 40, ramp);
    run([&](TAlignDlg* d) {
        d->AlignMethod->setCurrentIndex(1);
        EXPECT_TRUE(d->RefPoint2Btn->isEnabled());
        d->Entries()[0].point1 = {10, 10};
        d->Entries()[0].point2 = {40, 30};
        d->Entries()[1].point1 = {11, 9}; // one point only
        d->Entries()[2].point1 = {12, 12};
        d->Entries()[2].point2 = {42, 32};
        d->Preview->SelectAll();
        d->Preview->SetSelected(0, false);
        MessageService::TestHook boxes;
        d->ApplyBtnClick();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Error: b.fit");
        EXPECT_EQ(boxes.shown()[0].text, "At least two registration points must be set in image.");
    });
    EXPECT_FALSE(b->Modified()) << "a failed image is not reported as changed";
    EXPECT_FALSE(b->History->canUndo) << "checked before the snapshot";
    EXPECT_TRUE(c->Modified()) << "the others go on";
}

TEST_F(AlignDialog, NoGrayImageMeansNoMaster) {
    TAlignDlg d(form);
    d.FormShow();
    MessageService::TestHook boxes;
    d.ApplyBtnClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Master image not selected.");
}

TEST_F(AlignDialog, ClicksSetPointsOnTheCentroid) {
    // A star at (20.3, 15.6) on a sky of 100.
    grayWindow("a.fit", 48, 36, [](int x, int y) {
        const double dx = x - 20.3, dy = y - 15.6;
        return float(100 + 3000 * std::exp(-(dx * dx + dy * dy) / 4.0));
    });
    run([&](TAlignDlg* d) {
        Alignment_& e = d->Entries()[0];
        d->PreviewImageMouseDown(Qt::LeftButton, Qt::NoModifier, 20, 16);
        EXPECT_NEAR(e.point1.x, 20.3, 0.05);
        EXPECT_NEAR(e.point1.y, 15.6, 0.05);
        EXPECT_FALSE(e.point2.IsSet());
        d->PreviewImageMouseDown(Qt::LeftButton, Qt::NoModifier, 2, 2);
        EXPECT_NEAR(e.point1.x, 20.3, 0.05) << "no centroid on the bare sky: nothing changes";
        d->AlignOnCentroid->setChecked(false);
        d->PreviewImageMouseDown(Qt::LeftButton, Qt::ControlModifier, 5, 7);
        EXPECT_EQ(e.point2.x, 5.0) << "Ctrl sets point 2 whatever button is down";
        EXPECT_EQ(e.point2.y, 7.0);
        d->PreviewImageMouseDown(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, 8, 9);
        EXPECT_EQ(e.point1.x, 8.0);
        EXPECT_EQ(e.point2.x, 8.0);
        d->PreviewImageMouseDown(Qt::RightButton, Qt::NoModifier, 30, 30);
        EXPECT_EQ(e.point1.x, 8.0) << "only the left button";
        d->Preview->SetSelected(0, true);
        d->ImageRegPointsClearBtnClick();
        EXPECT_FALSE(e.point1.IsSet());
        EXPECT_FALSE(d->Preview->IsSelected(0)) << "Clear takes the image out of the selection";
    });
}

TEST_F(AlignDialog, AnImageNeverShownFillsByTheRule) {
    grayWindow("a.fit", 40, 30, [](int, int) { return 5.0f; });
    TMDIChild* b = grayWindow("b.fit", 40, 30, [](int, int) { return 77.0f; });
    run([&](TAlignDlg* d) {
        d->Entries()[0].point1 = {20, 15};
        d->Entries()[1].point1 = {10, 15}; // moves 10 columns right
        d->Preview->SelectAll();
        d->ApplyBtnClick();
    });
    EXPECT_EQ(b->File->data->GetPixel(2, 10), 77.0f) << "the median of b, not 0";
}

TEST_F(AlignDialog, ResultsSaveAndPrint) {
    grayWindow("a.fit", 20, 20, ramp);
    QTemporaryDir dir;
    {
        ModalService::TestHook setup; // Print Setup, answered at once
        setup.queue([](QDialog*) { return 1; });
        form->Action("FilePrintSetup")->trigger();
    }
    ASSERT_NE(form->Printer(), nullptr);
    run([&](TAlignDlg* d) {
        results(d);
        FileDialogService::TestHook files;
        files.queueFiles({dir.filePath("results.txt")});
        d->SaveResultsBtn->click();
        ASSERT_EQ(files.requests().size(), 1u);
        EXPECT_EQ(files.requests()[0].filters, QStringList{"ASCII Text(*.txt)"});
        QFile f(dir.filePath("results.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("Alignment method...................: Shift Only\r\n"));
        EXPECT_TRUE(bytes.contains("Image name         = a.fit\r\n"));

        form->Printer()->setOutputFormat(QPrinter::PdfFormat);
        form->Printer()->setOutputFileName(dir.filePath("results.pdf"));
        d->ResultsPrintBtn->click();
    });
    QProcess info;
    info.start("pdfinfo", {dir.filePath("results.pdf")});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(info.readAllStandardOutput().contains("Image Aligment Results"));
    QProcess text;
    text.start("pdftotext", {dir.filePath("results.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("Shift Only"));
}
