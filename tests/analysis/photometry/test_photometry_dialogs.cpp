// The Photometry and Measure dialogs on real image windows.
#include "MultiImageFixture.h"

#include "ChartPanel.h"
#include "FileDialogService.h"
#include "ImageScrollBox.h"
#include "MeasureDlg.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PhotometryDlg.h"
#include "PreviewPane.h"
#include "ReportPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace {

// Two Gaussian stars on a flat sky of 100: (30, 30) with twice the flux of
// (70, 40).
float starPixel(int x, int y) {
    auto star = [](int x, int y, double cx, double cy, double flux) {
        const double s = 1.5;
        return flux * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s)) / (2 * M_PI * s * s);
    };
    return static_cast<float>(100.0 + star(x, y, 30, 30, 20000) + star(x, y, 70, 40, 10000));
}

QString pdfText(const QString& pdf, const char* tool = "pdftotext") {
    QProcess p;
    p.start(tool, QStringList{pdf} + (QString(tool) == "pdftotext" ? QStringList{"-"} : QStringList{}));
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PhotometryDialogTest : public MultiImageWindows {
protected:
    TMDIChild* starWindow(const std::string& name) { return grayWindow(name, 100, 80, starPixel); }
};

} // namespace

TEST_F(PhotometryDialogTest, MarksComparisonThenVariable) {
    TMDIChild* a = starWindow("a.fit");
    TPhotometryDlg dlg(form);
    dlg.FormShow();
    ASSERT_EQ(dlg.Images().size(), 1u);
    EventRecorder listener(ieLeftButtonDown);
    form->RegisterToolForm(&listener, ieLeftButtonDown);

    MessageService::TestHook boxes;
    dlg.VariableBtn->setChecked(true);
    dlg.PreviewMouseDown(71, 40);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "You must first select a comparison star.");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_FALSE(dlg.Images()[0].stars[Photometry_::Variable].Measured());

    dlg.ComparisonBtn->setChecked(true);
    dlg.PreviewMouseDown(29, 31);
    EXPECT_TRUE(listener.events.empty()) << "a comparison click reports nothing";
    dlg.VariableBtn->setChecked(true);
    dlg.PreviewMouseDown(71, 40);
    const Object_& v = dlg.Images()[0].stars[Photometry_::Variable];
    ASSERT_TRUE(v.Measured());
    EXPECT_NEAR(v.magnitude, 0.753, 0.01) << "half as bright as the comparison";
    EXPECT_NEAR(v.x, 70.0, 0.05);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].Child, a);
    EXPECT_EQ(listener.events[0].X, 71);

    // A new comparison star: V-C follows it.
    dlg.ComparisonBtn->setChecked(true);
    dlg.PreviewMouseDown(70, 41);
    EXPECT_NEAR(dlg.Images()[0].stars[Photometry_::Variable].magnitude, 0.0, 1e-9);
    form->RegisterToolForm(&listener, 0);
}

TEST_F(PhotometryDialogTest, WithoutCentringTheMarkerSitsOnTheClick) {
    starWindow("a.fit");
    starWindow("b.fit");
    TPhotometryDlg dlg(form);
    dlg.FormShow();
    dlg.AlignOnCentroid->setChecked(false);
    dlg.PreviewMouseDown(31, 29);
    EXPECT_EQ(dlg.Images()[0].stars[0].x, 31.0);
    EXPECT_EQ(dlg.Images()[0].stars[0].y, 29.0);
    dlg.Preview->Next();
    dlg.PreviewMouseDown(30, 30);
    dlg.MarkersClearBtn->click();
    EXPECT_FALSE(dlg.Images()[1].stars[0].Measured());
    EXPECT_TRUE(dlg.Images()[0].stars[0].Measured()) << "the other image keeps its markers";
}

TEST_F(PhotometryDialogTest, ResultsSavePrintAndGraph) {
    TMDIChild* a = starWindow("a.fit");
    TMDIChild* b = starWindow("b.fit");
    a->File->obsTime = {2025, 5, 1, 0, 0, 0, 0};
    b->File->obsTime = {2025, 5, 1, 12, 0, 0, 0};
    TPhotometryDlg dlg(form);
    dlg.FormShow();
    for (int i = 0; i < 2; ++i) {
        dlg.Preview->SetCurrentIndex(i);
        dlg.ComparisonBtn->setChecked(true);
        dlg.PreviewMouseDown(30, 30);
        dlg.CheckBtn->setChecked(true);
        dlg.PreviewMouseDown(70, 40);
    }
    dlg.Pages->setCurrentIndex(1);
    const QStringList lines = dlg.Results->Lines();
    EXPECT_TRUE(lines.contains("V unmeasured"));
    EXPECT_TRUE(lines.contains("Mean of K-C Magnitude...................: 0.753")) << lines.join('\n').toStdString();

    QTemporaryDir dir;
    FileDialogService::TestHook files;
    files.queueFiles({dir.filePath("report.txt")});
    dlg.Results->SaveBtn->click();
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].defaultSuffix, "txt");
    QFile saved(dir.filePath("report.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).split('\n').mid(0, lines.size()), lines);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("report.pdf"));
    dlg.Results->Print(printer);
    EXPECT_TRUE(pdfText(dir.filePath("report.pdf")).contains("Mean of K-C Magnitude"));
    EXPECT_TRUE(pdfText(dir.filePath("report.pdf"), "pdfinfo").contains("Photometry Results"));

    dlg.Pages->setCurrentIndex(2);
    const auto& series = dlg.PhotometryGraph->Series();
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0]->count(), 0) << "no variable measured";
    ASSERT_EQ(series[1]->count(), 2);
    EXPECT_NEAR(series[1]->at(1).x(), 0.5, 1e-6);
    // Room around the points, so the markers at the ends are drawn whole.
    EXPECT_LT(dlg.PhotometryGraph->AxisMin(Qt::Horizontal), series[1]->at(0).x());
    EXPECT_GT(dlg.PhotometryGraph->AxisMax(Qt::Horizontal), series[1]->at(1).x());
    EXPECT_TRUE(dlg.PhotometryGraph->BottomTitle().startsWith("MJD of Observation ("));
}

// One point of a series must be visible on its own: the markers are several
// pixels across, not the line's width.
TEST_F(PhotometryDialogTest, GraphMarkersAreLargeEnoughToSeeOnePoint) {
    TPhotometryDlg dlg(form);
    for (const QLineSeries* s : dlg.PhotometryGraph->Series()) {
        EXPECT_TRUE(s->pointsVisible()) << s->name().toStdString();
        EXPECT_GE(s->markerSize(), 8.0) << s->name().toStdString();
    }
}

// Zoomed in, the previews scroll with their scroll bars, not the wheel only.
TEST_F(PhotometryDialogTest, PreviewsHaveScrollBarsWhenZoomedIn) {
    grayWindow("wide.fit", 400, 300, starPixel);
    TPhotometryDlg photometry(form);
    TMeasureDlg measure(form);
    photometry.FormShow();
    measure.FormShow();
    const struct {
        const char* dialog;
        QDialog* window;
        PreviewPane* preview;
    } cases[] = {{"Photometry", &photometry, photometry.Preview}, {"Measure", &measure, measure.Preview}};
    for (const auto& c : cases) {
        c.window->show();
        c.window->resize(800, 600);
        c.preview->View()->setZoom(400.0);
        QApplication::processEvents();
        ImageScrollBox* view = c.preview->View();
        EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << c.dialog;
        EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << c.dialog;
        EXPECT_GT(view->horizontalScrollBar()->maximum(), 0) << c.dialog;
        EXPECT_TRUE(view->horizontalScrollBar()->isVisible()) << c.dialog;
        c.window->hide();
    }
}

TEST_F(PhotometryDialogTest, OpensFromItsAction) {
    starWindow("a.fit");
    ModalService::TestHook modal;
    QString title, label;
    modal.queue([&](QDialog* d) {
        title = d->windowTitle();
        label = qobject_cast<TPhotometryDlg*>(d)->Preview->Label()->text();
        return int(QDialog::Rejected);
    });
    form->Action("AnalyzePhotometry")->trigger();
    EXPECT_EQ(title, "Photometry");
    EXPECT_EQ(label, "Image 1 of 1: a.fit");
}

TEST_F(PhotometryDialogTest, MeasureReferencePointsAndObjects) {
    starWindow("a.fit");
    TMeasureDlg dlg(form);
    dlg.FormShow();
    dlg.AlignOnCentroid->setChecked(false);
    dlg.Operation->setCurrentIndex(photometry::moDistanceAngle);
    EXPECT_TRUE(dlg.RefPointBtn->isEnabled());
    EXPECT_TRUE(dlg.RefPointBtn->isChecked());

    // Objects first, then a reference: the reference goes in front and the
    // objects stay.
    dlg.ObjectBtn->setChecked(true);
    dlg.PreviewMouseDown(Qt::LeftButton, 10, 10);
    dlg.PreviewMouseDown(Qt::LeftButton, 20, 20);
    dlg.RefPointBtn->setChecked(true);
    dlg.PreviewMouseDown(Qt::LeftButton, 50, 50);
    ASSERT_EQ(dlg.Images()[0].objects.size(), 3u);
    EXPECT_EQ(dlg.Images()[0].objects[0].x, 50.0);
    EXPECT_EQ(dlg.Images()[0].objects[1].x, 10.0);
    // A second reference replaces the first.
    dlg.PreviewMouseDown(Qt::LeftButton, 60, 50);
    ASSERT_EQ(dlg.Images()[0].objects.size(), 3u);
    EXPECT_EQ(dlg.Images()[0].objects[0].x, 60.0);
    EXPECT_EQ(dlg.Images()[0].objects[0].label, "0");
    EXPECT_EQ(dlg.Images()[0].objects[2].label, "2");

    dlg.PreviewMouseDown(Qt::RightButton, 5, 5);
    EXPECT_EQ(dlg.Images()[0].objects.size(), 3u) << "a right click does nothing";

    dlg.Operation->setCurrentIndex(photometry::moStatistics);
    EXPECT_FALSE(dlg.RefPointBtn->isEnabled());
    dlg.PreviewMouseDown(Qt::LeftButton, 5, 5);
    EXPECT_EQ(dlg.Images()[0].objects.size(), 3u) << "statistics store no clicks";
}

TEST_F(PhotometryDialogTest, MeasureReportLeavesTheStoredPoints) {
    starWindow("a.fit");
    TMeasureDlg dlg(form);
    dlg.FormShow();
    dlg.AlignOnCentroid->setChecked(false);
    dlg.PreviewMouseDown(Qt::LeftButton, 31, 29); // near the star: re-centred in the report
    dlg.PreviewMouseDown(Qt::LeftButton, 5, 75);  // empty sky: no star in the report
    dlg.Pages->setCurrentIndex(1);
    const QStringList lines = dlg.Results->Lines();
    EXPECT_TRUE(lines.contains("Measured...........................: Centroid and FWHM"));
    EXPECT_TRUE(lines.filter(QRegularExpression("^   0   (29\\.9\\d|30\\.0\\d)   (29\\.9\\d|30\\.0\\d)")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^   1   -1\\.00   -1\\.00")).size() == 1);
    ASSERT_EQ(dlg.Images()[0].objects.size(), 2u);
    EXPECT_EQ(dlg.Images()[0].objects[0].x, 31.0) << "viewing the report keeps the stored point";
    EXPECT_EQ(dlg.Images()[0].objects[1].x, 5.0) << "and never drops one";

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("m.pdf"));
    dlg.Results->Print(printer);
    EXPECT_TRUE(pdfText(dir.filePath("m.pdf"), "pdfinfo").contains("Measure Results"));
}
