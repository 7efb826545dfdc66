// Tracking logs of every layout, read as text and through the viewer.
#include "ChartPanel.h"
#include "Exception.h"
#include "MessageService.h"
#include "ModalService.h"
#include "TrackingLog.h"
#include "TrackingLogViewerDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QFile>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LogCase {
    const char* name;
    const char* text;
    TrackingLog::Layout kind;
    std::vector<QPointF> x, y;
    int skipped;
};

std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.name; }

class TrackingLogLayouts : public ::testing::TestWithParam<LogCase> {};

TEST_P(TrackingLogLayouts, ReadsErrorsPerFrame) {
    const LogCase& c = GetParam();
    const TrackingLog log = TrackingLog::Parse(QString::fromUtf8(c.text));
    EXPECT_EQ(log.Kind, c.kind);
    EXPECT_EQ(log.Skipped, c.skipped);
    ASSERT_EQ(log.ErrorX.size(), qsizetype(c.x.size()));
    ASSERT_EQ(log.ErrorY.size(), qsizetype(c.y.size()));
    for (size_t i = 0; i < c.x.size(); ++i) {
        EXPECT_DOUBLE_EQ(log.ErrorX[i].x(), c.x[i].x()) << "point " << i;
        EXPECT_DOUBLE_EQ(log.ErrorX[i].y(), c.x[i].y()) << "point " << i;
        EXPECT_DOUBLE_EQ(log.ErrorY[i].y(), c.y[i].y()) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TrackingLogLayouts,
    ::testing::Values(
        LogCase{"Sbig",
                "SBIG tracking log\nheader\n"
                "1\t0\t0\t0\t0\t0\t0\t0.5\t-0.25\t\n2\t0\t0\t0\t0\t0\t0\t1.5\t2\t\nend\n3\t0\t0\t0\t0\t0\t0\t9\t9\t\n",
                TrackingLog::SBIG, {{1, 0.5}, {2, 1.5}}, {{1, -0.25}, {2, 2}}, 0},
        LogCase{"TrackLogStartedShortFirstField",
                "Track Log Started\n\n1:02,1,9,0.25,-0.5,0,0,0\n1:03,1,Guide Star Fade,0,0,0,0,0\n1:04,1,9,1,2,0,0,0",
                TrackingLog::TrackLogStarted, {{0, 0.25}, {1, 0.25}, {2, 1}}, {{0, -0.5}, {1, -0.5}, {2, 2}}, 0},
        LogCase{"ExposureTimeSixthAndSeventh",
                "  \nExposureTime = 60\n| col | col |\n"
                "1\t2\t3\t4\t5\t0.6\t0.7\t8\t9\t10\t11\t12\t\r\n2\t2\t3\t4\t5\t1.6\t1.7\t8\t9\t10\t11\t12\t\r\n",
                TrackingLog::ExposureTime, {{0, 0.6}, {1, 1.6}}, {{0, 0.7}, {1, 1.7}}, 0},
        LogCase{"TrackListStopsAtE", "Track List\n0,0\n1,-2\nnot a pair\n3,4\nEnd\n5,5\n", TrackingLog::TrackList,
                {{0, 0}, {1, 1}, {3, 3}}, {{0, 0}, {1, -2}, {3, 4}}, 1},
        LogCase{"SbigAndTrackListPicksTheLast", "SBIG Track List\n0,1\n2,3", TrackingLog::TrackList,
                {{0, 0}, {1, 2}}, {{0, 1}, {1, 3}}, 0},
        LogCase{"CcdSoftAfterSbig", "SBIG CCDSoft Tracking Report\n|1|2|3|4|5|0.5|0.75|8|9|10|11|12\nx\n",
                TrackingLog::CCDSoft, {{0, 0.5}}, {{0, 0.75}}, 0},
        LogCase{"LineThatDoesNotParseIsSkippedNotZero",
                "Track Log Started\n1,1,9,0.5,0.5\n2,1,9,oops,0.5\n3,1,9,1.5,1.5\n", TrackingLog::TrackLogStarted,
                {{0, 0.5}, {2, 1.5}}, {{0, 0.5}, {2, 1.5}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackingLog, UnrecognisedFilesAreRefused) {
    for (const char* text : {"", "\n\n   \n\t\n", "Some other log\n1,2\n", "Track List\nno data here\n",
                             "ExposureTime\n| header only |"}) {
        try {
            TrackingLog::Parse(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Not a recognized tracking log file format.");
        }
    }
}

TEST(TrackingLog, NumbersAreReadWithAPointWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German));
    const TrackingLog log = TrackingLog::Parse("Track Log Started\n1,1,9,0.5,1.25\n");
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(log.ErrorX.size(), 1);
    EXPECT_DOUBLE_EQ(log.ErrorY[0].y(), 1.25);
}

TEST(TrackingLogViewer, LoadsShowsAndReportsFailures) {
    QTemporaryDir dir;
    const QString good = dir.filePath("guide.log");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Track List\n0,1\n2,3\n");
    f.close();
    TTrackingLogViewerDlg viewer;
    EXPECT_EQ(viewer.TrackingGraph->Title(), "Tracking Error in X and Y");
    EXPECT_EQ(viewer.Viewer->font().pointSize(), 8);
    viewer.LoadLog(good);
    EXPECT_EQ(viewer.windowTitle(), "Tracking Log Viewer - guide.log");
    EXPECT_EQ(viewer.TrackingGraph->Title(), "guide.log");
    EXPECT_EQ(viewer.TrackingGraph->Series()[0]->count(), 2);
    EXPECT_TRUE(viewer.Viewer->toPlainText().contains("Track List"));

    const QString bad = dir.filePath("blank.log");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("\n\n\n");
    b.close();
    MessageService::TestHook boxes;
    viewer.LoadLog(bad);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Not a recognized tracking log file format.");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(viewer.TrackingGraph->Title(), "guide.log");
    EXPECT_TRUE(viewer.Viewer->toPlainText().isEmpty());

    viewer.FontSize->setCurrentIndex(4);
    EXPECT_EQ(viewer.Viewer->font().pointSize(), 14);
}

} // namespace

namespace {

TEST(ChartPanel, OptionsLogAxisAndFit) {
    TChartPanel chart;
    chart.SetTitle("Title");
    chart.SetAxisTitles("X", "Y");
    chart.AddSeries("A", Qt::green);
    chart.AddSeries("B", Qt::red);
    chart.SetPoints(0, {{0, 1}, {1, 10}, {2, 100}});
    chart.SetPoints(1, {{0, 5}, {4, 5}});
    EXPECT_DOUBLE_EQ(chart.AxisMin(Qt::Horizontal), 0);
    EXPECT_DOUBLE_EQ(chart.AxisMax(Qt::Horizontal), 4);
    EXPECT_DOUBLE_EQ(chart.AxisMax(Qt::Vertical), 100);
    chart.SetLogarithmic(true);
    chart.SetPoints(1, {{0, 0}, {1, -3}, {2, 50}});
    EXPECT_EQ(chart.Series()[1]->count(), 1) << "values at or below 0 are left out of a log axis";
    EXPECT_DOUBLE_EQ(chart.AxisMin(Qt::Vertical), 1);

    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        d->findChild<QLineEdit*>("Title")->setText("Renamed");
        d->findChild<QLineEdit*>("LeftTitle")->setText("Counts");
        d->findChild<QCheckBox*>("B")->setChecked(false);
        d->findChild<QCheckBox*>("Legend")->setChecked(true);
        return int(QDialog::Accepted);
    });
    chart.ShowOptions("Graph Options");
    EXPECT_EQ(modal.shownCount(), 1);
    EXPECT_EQ(chart.Title(), "Renamed");
    EXPECT_EQ(chart.LeftTitle(), "Counts");
    EXPECT_FALSE(chart.Series()[1]->isVisible());
    EXPECT_TRUE(chart.LegendVisible());
    EXPECT_FALSE(chart.Grab().isNull());
}

} // namespace
