#include "RadialProfileDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChartPanel.h"
#include "ChartToolParts.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "Main.h"
#include "VexiImage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineSeries>
#include <QPointer>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

TRadialProfileDlg::TRadialProfileDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("RadialProfileDlg");
    setWindowTitle(tr("Radial Profile"));
    SetHelpContext(HelpContextId);
    resize(560, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = charttool::ToolBar(this, &UpdateAction, &CopyAction, &GraphToolsAction, &HelpAction);
    ApertureAction = new QAction(tr("Aperture"), ToolBar);
    ApertureAction->setToolTip(tr("Aperture Options"));
    ApertureAction->setCheckable(true);
    ToolBar->insertAction(HelpAction, ApertureAction);
    layout->addWidget(ToolBar);

    ApertureOptions = new QWidget(this);
    ApertureOptions->setObjectName("ApertureOptions");
    auto* form = new QFormLayout(ApertureOptions);
    auto spin = [&](const QString& label, int value) {
        auto* s = new QSpinBox(ApertureOptions);
        s->setRange(1, 30);
        s->setValue(value);
        form->addRow(label, s);
        return s;
    };
    RadialProfileDiskRadius = spin(tr("Disk radius:"), 6);
    RadialProfileRingInsideRadius = spin(tr("Inside radius:"), 9);
    RadialProfileRingOutsideRadius = spin(tr("Outside radius:"), 12);
    RadialProfileBackgroundMethod = new QComboBox(ApertureOptions);
    RadialProfileBackgroundMethod->addItems({tr("Minimum"), tr("Mean"), tr("Median")});
    RadialProfileBackgroundMethod->setCurrentIndex(2);
    form->addRow(tr("Background method:"), RadialProfileBackgroundMethod);
    ApertureOptions->hide();
    layout->addWidget(ApertureOptions);

    RadialProfileGraph = new TChartPanel(this);
    RadialProfileGraph->setObjectName("RadialProfileGraph");
    RadialProfileGraph->SetAxisTitles(tr("Radius (Pixels)"), tr("Pixel Value"));
    QLineSeries* profile = RadialProfileGraph->AddSeries(tr("Profile"), Qt::red);
    // Points only: samples of a disk have no order to join.
    QPen none = profile->pen();
    none.setStyle(Qt::NoPen);
    profile->setPen(none);
    profile->setPointsVisible(true);
    profile->setMarkerSize(2);
    RadialProfileGraph->SetLegendVisible(false);
    layout->addWidget(RadialProfileGraph);

    ToolbarAction = charttool::WireActions(this, RadialProfileGraph, ToolBar, UpdateAction, CopyAction,
                                           GraphToolsAction, HelpAction, tr("Radial Profile Graph Options"),
                                           HelpContextId, [this] { UpdateExecute(); });
    connect(ApertureAction, &QAction::toggled, ApertureOptions, &QWidget::setVisible);

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
    SetPlacementSection(QStringLiteral("Windows\\\\RadialProfile"));
}

TRadialProfileDlg::~TRadialProfileDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

void TRadialProfileDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    charttool::NotifyActive(this, this, ieActivated, true);
}

void TRadialProfileDlg::UpdateExecute() {
    charttool::NotifyActive(this, this, ieImageChanged, false);
}

void TRadialProfileDlg::ImageNotify(ImageEvent_t e) {
    if (!isVisible()) return;
    BusyCursor busy;
    if (e.Code != ieLeftButtonDown || !e.Child) return;
    TMDIChild* w = e.Child;
    RadialProfileGraph->SetTitle(QFileInfo(QString::fromStdString(w->FileName)).fileName());
    RadialProfileGraph->ClearPoints();
    if (!w->IsGray()) return;
    const int r = RadialProfileDiskRadius->value();
    double cx = -1, cy = -1, background = 0;
    GrayEngine->FindCentroid(w->File.get(), e.X, e.Y, r, RadialProfileRingInsideRadius->value(),
                             RadialProfileRingOutsideRadius->value(),
                             static_cast<std::uint8_t>(RadialProfileBackgroundMethod->currentIndex()), &cx,
                             &cy, &background);
    RadialProfileGraph->SetAxisTitles(tr("Radius in Pixels from Centroid(X,Y) = (%1,%2)")
                                          .arg(QString::number(cx, 'f', 2), QString::number(cy, 'f', 2)),
                                      tr("Pixel Value"));
    // Without a centroid the distances are measured from the clicked pixel.
    const bool found = !(cx == -1.0 && cy == -1.0);
    const double ox = found ? cx : e.X, oy = found ? cy : e.Y;
    QList<QPointF> pts;
    pts.reserve((2 * r + 1) * (2 * r + 1));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            if (std::sqrt(double(dx * dx + dy * dy)) > r) continue;
            const int px = e.X + dx, py = e.Y + dy;
            const float v = w->File->data->GetPixel(px, py);
            const float d = static_cast<float>(std::sqrt((px - ox) * (px - ox) + (py - oy) * (py - oy)));
            pts.append(QPointF(d, v));
        }
    RadialProfileGraph->SetAllPoints({pts});
}

TRadialProfileDlg* RadialProfileDlg() {
    static QPointer<TRadialProfileDlg> form;
    if (!form) form = new TRadialProfileDlg(MainForm);
    return form;
}

void AnalyzeRadialProfileExecute() {
    TRadialProfileDlg* form = RadialProfileDlg();
    form->show();
    form->raise();
}
