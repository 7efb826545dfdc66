#include "ChartPanel.h"
#include "HistogramDlg.h"
#include "LineProfileDlg.h"
#include "RadialProfileDlg.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineSeries>
#include <QValueAxis>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

QLineSeries* series(TChartPanel* chart, int i) {
    return chart->Series()[static_cast<std::size_t>(i)];
}

} // namespace

TEST_F(AnalysisWindowTest, LineProfileFollowsThePointer) {
    TMDIChild* g = grayWindow("/data/ramp.fit", 40, 20, [](int x, int y) { return x + 100.0f * y; });
    form->Action("AnalyzeLineProfile")->trigger();
    TLineProfileDlg* dlg = LineProfileDlg();
    TChartPanel* chart = dlg->LineProfileGraph;
    EXPECT_EQ(chart->Title(), "ramp.fit");
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 0") << "showing plots row 0";

    g->Notify(ieMouseMove, 3, 4);
    g->Notify(ieMouseMove, 7, 5); // gathered: one plot, at the last position
    dlg->FlushPending();
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 5");
    EXPECT_EQ(chart->BottomTitle(), "Pixel Offset from Left Edge");
    ASSERT_EQ(series(chart, 0)->count(), 40);
    EXPECT_EQ(series(chart, 0)->at(7).y(), 507);
    EXPECT_EQ(series(chart, 1)->count(), 0) << "a gray image fills Luminance only";

    dlg->Vertical->click();
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 5") << "nothing until the next event";
    g->Notify(ieMouseMove, 7, 5);
    dlg->FlushPending();
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at X = 7");
    EXPECT_EQ(chart->BottomTitle(), "Pixel Offset from Top Edge");
    ASSERT_EQ(series(chart, 0)->count(), 20);
    EXPECT_EQ(series(chart, 0)->at(19).y(), 1907);

    dlg->Horizontal->click();
    dlg->Fixed->click();
    g->Notify(ieMouseMove, 7, 5);
    dlg->FlushPending();
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 0") << "fixed before any click";
    g->LastClickX = 2.7;
    g->LastClickY = 9.2;
    g->Notify(ieImageChanged, 0, 0);
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 9");

    dlg->Logarithmic->click(); // replots at once; row 9 holds no value at or below 0
    EXPECT_TRUE(chart->Logarithmic());
    EXPECT_EQ(series(chart, 0)->count(), 40);
    g->LastClickY = 0;
    dlg->UpdateAction->trigger();
    EXPECT_EQ(series(chart, 0)->count(), 39) << "the 0 of row 0 is left out on a log axis";
    dlg->Logarithmic->click();
    dlg->Fixed->click();

    TMDIChild* c = colorWindow("/data/c.png", 40, 30);
    EXPECT_EQ(chart->LeftTitle(), "Pixel Value at Y = 0") << "a new image plots row 0";
    c->Notify(ieMouseMove, 5, 12);
    dlg->FlushPending();
    for (int s = 0; s < 4; ++s)
        ASSERT_EQ(series(chart, s)->count(), 40) << s;
    EXPECT_EQ(series(chart, TLineProfileDlg::Red)->at(3).y(), 200);
    EXPECT_EQ(series(chart, TLineProfileDlg::Green)->at(3).y(), 12);
    EXPECT_EQ(series(chart, TLineProfileDlg::Blue)->at(3).y(), 3);
    c->Notify(ieMouseMove, 5, 45); // beyond the picture: nothing read outside it
    dlg->FlushPending();
    EXPECT_EQ(series(chart, 0)->count(), 0);

    // A move gathered over a window that closes before the frame is dropped.
    TMDIChild* gone = grayWindow("/data/gone.fit", 16, 16);
    gone->Notify(ieMouseMove, 2, 2);
    closeWindow(gone);
    const QString after = chart->Title();
    dlg->FlushPending();
    EXPECT_EQ(chart->Title(), after) << "the closed window's move is not plotted";
    EXPECT_NE(chart->Title(), "gone.fit");

    dlg->hide();
    g->Notify(ieMouseMove, 1, 1);
    dlg->FlushPending();
    EXPECT_EQ(chart->Title(), after) << "hidden: events change nothing";
}

TEST_F(AnalysisWindowTest, HistogramKeepsItsPlotWhenTheImageCloses) {
    TMDIChild* a = grayWindow("/data/a.fit", 20, 20);
    HistogramDlg()->show();
    TMDIChild* b = grayWindow("/data/b.fit", 30, 10);
    EXPECT_EQ(HistogramDlg()->HistogramGraph->Title(), "b.fit");
    form->MdiArea->setActiveSubWindow(a);
    QApplication::processEvents();
    EXPECT_EQ(HistogramDlg()->HistogramGraph->Title(), "a.fit") << "activation replots";
    closeWindow(b);
    EXPECT_EQ(HistogramDlg()->HistogramGraph->Title(), "a.fit");
    closeWindow(a);
    EXPECT_EQ(HistogramDlg()->HistogramGraph->Title(), "a.fit") << "a closing image leaves the plot";
    EXPECT_EQ(HistogramDlg()->HistogramGraph->Series()[0]->count(), 256);
}

TEST_F(AnalysisWindowTest, LineProfileOfAWideRowKeepsEveryExtreme) {
    // 5000 columns: a spike at 1234 and a dip at 4321 on a flat row.
    TMDIChild* g = grayWindow("/data/wide.fit", 5000, 4, [](int x, int) {
        return x == 1234 ? 900.0f : x == 4321 ? -50.0f : 10.0f;
    });
    LineProfileDlg()->show();
    g->Notify(ieMouseMove, 0, 2);
    LineProfileDlg()->FlushPending();
    QLineSeries* lum = series(LineProfileDlg()->LineProfileGraph, 0);
    EXPECT_LT(lum->count(), 5000) << "no more points than the plot can show";
    double top = 0, bottom = 0, lastX = -1;
    bool ordered = true;
    for (const QPointF& p : lum->points()) {
        if (p.y() == 900) top = p.x();
        if (p.y() == -50) bottom = p.x();
        ordered = ordered && p.x() > lastX;
        lastX = p.x();
    }
    EXPECT_EQ(top, 1234);
    EXPECT_EQ(bottom, 4321);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(lum->at(0).x(), 0);
}

TEST_F(AnalysisWindowTest, RadialProfileOnClicks) {
    // A star at (20.5, 20) on a flat sky of 100.
    TMDIChild* g = grayWindow("/data/star.fit", 48, 48, [](int x, int y) {
        const double d2 = (x - 20.5) * (x - 20.5) + (y - 20.0) * (y - 20.0);
        return static_cast<float>(100 + 1000 * std::exp(-d2 / 4));
    });
    form->Action("AnalyzeRadialProfile")->trigger();
    TRadialProfileDlg* dlg = RadialProfileDlg();
    TChartPanel* chart = dlg->RadialProfileGraph;
    EXPECT_EQ(series(chart, 0)->count(), 0) << "showing plots nothing";

    g->Notify(ieLeftButtonDown, 20, 20);
    EXPECT_EQ(chart->Title(), "star.fit");
    EXPECT_EQ(series(chart, 0)->count(), 113);
    EXPECT_EQ(chart->BottomTitle(), "Radius in Pixels from Centroid(X,Y) = (20.50,20.00)");
    for (const QPointF& p : series(chart, 0)->points())
        ASSERT_LE(p.x(), 6.6);

    dlg->RadialProfileDiskRadius->setValue(1);
    g->Notify(ieLeftButtonDown, 20, 20);
    EXPECT_EQ(series(chart, 0)->count(), 5);

    dlg->RadialProfileDiskRadius->setValue(6);
    TMDIChild* sky = grayWindow("/data/sky.fit", 48, 48, [](int, int) { return 50.0f; });
    sky->Notify(ieLeftButtonDown, 30, 30);
    EXPECT_EQ(chart->BottomTitle(), "Radius in Pixels from Centroid(X,Y) = (-1.00,-1.00)");
    double far = 0;
    for (const QPointF& p : series(chart, 0)->points())
        far = std::max(far, p.x());
    EXPECT_LE(far, 6.0) << "without a centroid, distances from the clicked pixel";

    TMDIChild* c = colorWindow("/data/c.png");
    c->Notify(ieLeftButtonDown, 3, 3);
    EXPECT_EQ(chart->Title(), "c.png");
    EXPECT_EQ(series(chart, 0)->count(), 0);

    dlg->hide();
    g->Notify(ieLeftButtonDown, 20, 20);
    EXPECT_EQ(chart->Title(), "c.png");
}

TEST(ChartPanelAxes, PixelPositionsAndFrameNumbersTickOnWholeNumbers) {
    struct Case {
        double x0, x1;
        double interval;
    };
    const Case cases[] = {{0, 3, 1}, {0, 9, 2}, {1, 37, 5}, {0, 1023, 200}, {5, 5, 1}};
    for (const Case& c : cases) {
        TChartPanel chart;
        chart.AddSeries("values", Qt::black);
        chart.SetPoints(0, {QPointF(c.x0, 1), QPointF(c.x1, 2)});
        chart.SetWholeNumbers(Qt::Horizontal, true);
        QValueAxis* x = nullptr;
        for (QAbstractAxis* a : chart.chart()->axes(Qt::Horizontal)) x = qobject_cast<QValueAxis*>(a);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->tickType(), QValueAxis::TicksDynamic) << c.x1;
        EXPECT_DOUBLE_EQ(x->tickInterval(), c.interval) << c.x0 << ".." << c.x1;
        EXPECT_DOUBLE_EQ(x->tickAnchor(), std::round(x->tickAnchor())) << c.x1;
        EXPECT_EQ(x->labelFormat(), "%.0f");
    }
}
