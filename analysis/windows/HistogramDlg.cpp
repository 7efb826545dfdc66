#include "HistogramDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChartPanel.h"
#include "ChartToolParts.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "Main.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdint>

THistogramDlg::THistogramDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("HistogramDlg");
    setWindowTitle(tr("Histogram"));
    SetHelpContext(HelpContextId);
    resize(640, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = charttool::ToolBar(this, &UpdateAction, &CopyAction, &OptionsAction, &HelpAction);
    CopyAction->setToolTip(tr("Copy To Clipboard"));
    OptionsAction->setToolTip(tr("Graph Options"));
    ToolBar->addSeparator();
    UseROI = new QCheckBox(tr("Use region of interest"), ToolBar);
    Logarithmic = new QCheckBox(tr("Logarithmic"), ToolBar);
    Legend = new QCheckBox(tr("Legend"), ToolBar);
    for (QCheckBox* c : {UseROI, Logarithmic, Legend}) {
        ToolBar->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { RunGuarded(this, [this] { UpdateExecute(); }); });
    }
    layout->addWidget(ToolBar);

    HistogramGraph = new TChartPanel(this);
    HistogramGraph->setObjectName("HistogramGraph");
    HistogramGraph->SetTitle(tr("File Name"), true);
    HistogramGraph->SetAxisTitles(tr("Pixel Value"), tr("Histogram Count"));
    HistogramGraph->AddSeries(tr("Luminance"), Qt::black);
    HistogramGraph->AddSeries(tr("Red"), Qt::red);
    HistogramGraph->AddSeries(tr("Green"), Qt::green);
    HistogramGraph->AddSeries(tr("Blue"), Qt::blue);
    HistogramGraph->SetLegendVisible(false);
    layout->addWidget(HistogramGraph);

    ToolbarAction = charttool::WireActions(this, HistogramGraph, ToolBar, UpdateAction, CopyAction,
                                           OptionsAction, HelpAction, tr("Histogram Graph Options"),
                                           HelpContextId, [this] { UpdateExecute(); });

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
    SetPlacementSection(QStringLiteral("Windows\\\\Histogram"));
}

THistogramDlg::~THistogramDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

void THistogramDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    charttool::NotifyActive(this, this, ieActivated, true);
}

void THistogramDlg::UpdateExecute() {
    charttool::NotifyActive(this, this, ieImageChanged, false);
}

void THistogramDlg::ImageNotify(ImageEvent_t e) {
    if (!isVisible() || !e.Child) return;
    if (!(e.Code & (ieNewImage | ieFileOpened | ieImageChanged | ieActivated | ieButtonUp))) return;
    BusyCursor busy;
    TMDIChild* w = e.Child;
    HistogramGraph->SetTitle(QFileInfo(QString::fromStdString(w->FileName)).fileName());
    HistogramGraph->SetLogarithmic(Logarithmic->isChecked());
    HistogramGraph->SetLegendVisible(Legend->isChecked());
    const bool log = Logarithmic->isChecked();
    // A log axis has no place for empty bins.
    auto add = [log](QList<QPointF>& pts, double x, double count) {
        if (!log || count > 0) pts.append(QPointF(x, count));
    };
    const QSize size = w->ImageSize();
    const TRect whole{0, 0, size.width(), size.height()};
    const TRect region = UseROI->isChecked() ? w->Selection : whole;
    if (w->IsGray()) {
        std::int64_t bins[256] = {};
        std::int64_t peak = 0;
        float mn = 0, mx = 0;
        GrayEngine->RegionMinMax(w->File.get(), &region, &mn, &mx);
        GrayEngine->ComputeHistogram(w->File.get(), &region, bins, 256, &peak);
        if (mn > mx) mn = mx = 0; // an empty region
        // Bin i holds the values nearest to min + i (max - min) / 255 of the
        // region's own range.
        const double step = (static_cast<double>(mx) - mn) / 255.0;
        QList<QPointF> pts;
        for (int i = 0; i < 256; ++i)
            add(pts, mn + i * step, static_cast<double>(bins[i]));
        HistogramGraph->SetAllPoints({pts});
    } else {
        int h[256][4] = {};
        ColorEngine->ComputeHistogram(&w->Picture(), &region, h);
        QList<QPointF> lum, red, green, blue;
        for (int i = 0; i < 256; ++i) {
            add(red, i, h[i][2]);
            add(green, i, h[i][1]);
            add(blue, i, h[i][0]);
            add(lum, i, h[i][3]);
        }
        HistogramGraph->SetAllPoints({lum, red, green, blue});
    }
}

THistogramDlg* HistogramDlg() {
    static QPointer<THistogramDlg> form;
    if (!form) form = new THistogramDlg(MainForm);
    return form;
}

void AnalyzeHistogramExecute() {
    THistogramDlg* form = HistogramDlg();
    form->show();
    form->raise();
}
