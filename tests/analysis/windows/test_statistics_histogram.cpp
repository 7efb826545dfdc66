#include "ChartPanel.h"
#include "CommandFrame.h"
#include "FileDialogService.h"
#include "HistogramDlg.h"
#include "StatisticsDlg.h"
#include "WindowFixture.h"
#include "progress.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineSeries>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <thread>

namespace {

QStringList rowTexts(const QTreeWidget* t, int column) {
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        out << t->topLevelItem(i)->text(column);
    return out;
}

} // namespace

TEST_F(AnalysisWindowTest, StatisticsFollowsTheWindows) {
    form->Action("AnalyzeStatistics")->trigger();
    TStatisticsDlg* dlg = StatisticsDlg();
    ASSERT_TRUE(dlg->isVisible());
    QTreeWidget* t = dlg->ImageStatsTable;
    EXPECT_EQ(t->topLevelItemCount(), 0);

    TMDIChild* g = grayWindow("/data/big.fit", 512, 512);
    ASSERT_EQ(t->topLevelItemCount(), 1);
    EXPECT_EQ(t->topLevelItem(0)->text(1), "(0,0) to (511,511) = (512 x 512)");
    EXPECT_EQ(t->topLevelItem(0)->text(2), "0.000");
    EXPECT_EQ(t->topLevelItem(0)->text(3), "638.750"); // 511 + 0.25 * 511

    TMDIChild* c = colorWindow("/data/c.png");
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(1)->text(5), "0.0") << "a colour row has no median";
    EXPECT_EQ(t->topLevelItem(1)->text(2), "(200,0,0)");
    EXPECT_EQ(t->topLevelItem(1)->text(3), "(200,29,39)");

    g->Selection = TRect{5, 7, 15, 27};
    g->Notify(ieButtonUp, 0, 0);
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(1)->text(1), "(5,7) to (14,26) = (10 x 20)")
        << "replaced and appended at the end";
    EXPECT_EQ(t->topLevelItem(1)->text(2), "6.750");

    // Sorting over numbers and colour texts alike raises nothing.
    dlg->ImageStatsTableColumnClick(2);
    EXPECT_EQ(rowTexts(t, 2), (QStringList{"(200,0,0)", "6.750"}));
    dlg->ImageStatsTableColumnClick(0);
    EXPECT_EQ(dlg->SortColumn, 0);

    // A window closing while the list is hidden leaves no row behind.
    dlg->hide();
    closeWindow(c);
    EXPECT_EQ(t->topLevelItemCount(), 1);
    grayWindow("/data/third.fit", 8, 8); // hidden: no row yet
    EXPECT_EQ(t->topLevelItemCount(), 1);
    dlg->show();
    EXPECT_EQ(t->topLevelItemCount(), 2) << "the next showing rebuilds";
}

// Over many windows the figures are worked out behind one progress dialog,
// one step per window; a Cancel leaves the table as it was.
TEST_F(AnalysisWindowTest, StatisticsOverManyWindowsShowProgressAndCancel) {
    form->Action("AnalyzeStatistics")->trigger();
    TStatisticsDlg* dlg = StatisticsDlg();
    TMDIChild* first = nullptr;
    for (int i = 0; i < 6; ++i) {
        TMDIChild* c = grayWindow("/data/f" + std::to_string(i) + ".fit", 200, 160);
        if (!first) first = c;
    }
    QTreeWidget* t = dlg->ImageStatsTable;
    ASSERT_EQ(t->topLevelItemCount(), 6);
    const QStringList means = rowTexts(t, 4);
    // Changed behind the table's back: only a recount that ran shows it.
    for (int i = 0; i < first->File->data->count; ++i) first->File->data->Pixels()[i] += 100.0f;
    for (bool cancel : {true, false}) {
        ProgressTestHook hook;
        std::atomic<bool> shown{false};
        hook.shown = [&](QProgressDialog* p) {
            shown = true;
            if (cancel)
                QTimer::singleShot(0, p, [p] {
                    for (QPushButton* b : p->findChildren<QPushButton*>())
                        if (b->text() == "Cancel") b->click();
                });
        };
        // The figures wait for the dialog (and the press), so it always shows first.
        hook.started = [&](vexm5::Progress& p) {
            p.afterBlock = [&] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while ((!shown || (cancel && !p.cancelled())) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        };
        t->clearSelection();
        dlg->UpdateExecute();
        EXPECT_EQ(hook.dialogsShown, 1) << cancel;
        EXPECT_EQ(t->topLevelItemCount(), 6) << cancel;
        if (cancel) {
            EXPECT_EQ(rowTexts(t, 4), means) << "a cancelled recount leaves the table";
        } else {
            EXPECT_NE(rowTexts(t, 4), means);
            EXPECT_DOUBLE_EQ(hook.highestFraction, 1.0);
        }
    }
}

TEST_F(AnalysisWindowTest, StatisticsSharedRegionOfTheSelectedRow) {
    TMDIChild* a = grayWindow("/data/a.fit", 20, 20);
    TMDIChild* b = grayWindow("/data/b.fit", 30, 30);
    a->Selection = TRect{2, 2, 4, 4};
    StatisticsDlg()->show();
    QTreeWidget* t = StatisticsDlg()->ImageStatsTable;
    ASSERT_EQ(t->topLevelItemCount(), 2);
    const int rowA = rowTexts(t, 0).indexOf(a->windowTitle());
    t->setCurrentItem(t->topLevelItem(rowA));
    StatisticsDlg()->UserROI->click();
    for (const QString& r : rowTexts(t, 1))
        EXPECT_EQ(r, "(2,2) to (3,3) = (2 x 2)");
    (void)b;
}

TEST_F(AnalysisWindowTest, StatisticsSavedAndPrinted) {
    grayWindow("/data/a.fit", 16, 16);
    colorWindow("/data/c.png");
    StatisticsDlg()->show();
    QTemporaryDir dir;
    const QString csv = dir.filePath("stats.csv");
    {
        FileDialogService::TestHook files;
        files.queueFiles({csv});
        StatisticsDlg()->SaveAction->trigger();
    }
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Image,Region of Interest,Min,Max,Mean,Median,StdDev\r");
    EXPECT_TRUE(lines[1].contains("\"(0,0) to (39,29) = (40 x 30)\",\"(200,0,0)\""))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",0.000,18.750,9.375,9.000,4.725\r") || lines[2].contains(",0.000,18.750,"))
        << lines[2].toStdString();

    const QString pdf = dir.filePath("stats.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    StatisticsDlg()->PrintTo(printer);
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Image,Region of Interest,Min,Max,Mean,Median,StdDev")) << text.toStdString();
    EXPECT_TRUE(text.contains("(0,0) to (15,15) = (16 x 16)")) << text.toStdString();
}

TEST_F(AnalysisWindowTest, HistogramFollowsTheActiveWindow) {
    TMDIChild* flat = grayWindow("/data/flat.fit", 32, 32, [](int, int) { return 7.0f; });
    form->Action("AnalyzeHistogram")->trigger();
    THistogramDlg* dlg = HistogramDlg();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->HistogramGraph->Title(), "flat.fit");
    QLineSeries* lum = dlg->HistogramGraph->Series()[THistogramDlg::Luminance];
    ASSERT_EQ(lum->count(), 256);
    for (const QPointF& p : lum->points())
        ASSERT_EQ(p.x(), 7.0) << "a constant image's points share one x";
    EXPECT_EQ(dlg->HistogramGraph->Series()[THistogramDlg::Red]->count(), 0);

    TMDIChild* c = colorWindow("/data/c.png");
    c->Notify(ieActivated, 0, 0);
    EXPECT_EQ(dlg->HistogramGraph->Title(), "c.png");
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(dlg->HistogramGraph->Series()[s]->count(), 256) << s;
    EXPECT_EQ(dlg->HistogramGraph->Series()[THistogramDlg::Red]->at(200).y(), 1200);

    c->Notify(ieMouseMove, 3, 3); // not handled
    dlg->Logarithmic->click();    // replots at once, empty bins left out
    EXPECT_TRUE(dlg->HistogramGraph->Logarithmic());
    EXPECT_EQ(dlg->HistogramGraph->Series()[THistogramDlg::Red]->count(), 1);

    // A region's histogram lies on the region's own range.
    TMDIChild* g = grayWindow("/data/ramp.fit", 100, 10, [](int x, int) { return float(x); });
    dlg->Logarithmic->click();
    g->Selection = TRect{10, 0, 20, 10};
    dlg->UseROI->click();
    lum = dlg->HistogramGraph->Series()[THistogramDlg::Luminance];
    ASSERT_EQ(lum->count(), 256);
    EXPECT_DOUBLE_EQ(lum->at(0).x(), 10);
    EXPECT_DOUBLE_EQ(lum->at(255).x(), 19);
    double total = 0;
    for (const QPointF& p : lum->points())
        total += p.y();
    EXPECT_EQ(total, 100);
    (void)flat;
}
