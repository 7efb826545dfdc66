#include "LineProfileDlg.h"

#include "CCDFile.h"
#include "ChartPanel.h"
#include "ChartToolParts.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "Main.h"
#include "PointerMoveThrottle.h"
#include "RGBImage.h"
#include "vexu.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// More points than the plot has pixel columns cost layout time on every
// pointer move and show nothing more: each run of samples that share a
// column keeps its lowest and its highest, in their order.
QList<QPointF> envelope(const QList<QPointF>& pts, int columns) {
    if (columns < 1 || pts.size() <= 2 * static_cast<qsizetype>(columns)) return pts;
    QList<QPointF> out;
    out.reserve(2 * columns);
    const double per = static_cast<double>(pts.size()) / columns;
    for (int c = 0; c < columns; ++c) {
        const qsizetype b = static_cast<qsizetype>(c * per);
        const qsizetype e = std::min(pts.size(), static_cast<qsizetype>((c + 1) * per));
        if (b >= e) continue;
        qsizetype lo = b, hi = b;
        for (qsizetype i = b + 1; i < e; ++i) {
            if (pts[i].y() < pts[lo].y()) lo = i;
            if (pts[i].y() > pts[hi].y()) hi = i;
        }
        out.append(pts[std::min(lo, hi)]);
        if (lo != hi) out.append(pts[std::max(lo, hi)]);
    }
    return out;
}

} // namespace

TLineProfileDlg::TLineProfileDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("LineProfileDlg");
    setWindowTitle(tr("Line Profile"));
    SetHelpContext(HelpContextId);
    resize(760, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = charttool::ToolBar(this, &UpdateAction, &CopyAction, &GraphToolsAction, &HelpAction);
    ToolBar->addSeparator();
    ToolBar->addWidget(new QLabel(tr("Orientation:"), ToolBar));
    Horizontal = new QRadioButton(tr("Horizontal"), ToolBar);
    Horizontal->setChecked(true);
    Vertical = new QRadioButton(tr("Vertical"), ToolBar);
    Fixed = new QCheckBox(tr("Fixed"), ToolBar);
    Logarithmic = new QCheckBox(tr("Logarithmic"), ToolBar);
    Legend = new QCheckBox(tr("Legend"), ToolBar);
    for (QWidget* w : std::initializer_list<QWidget*>{Horizontal, Vertical, Fixed, Logarithmic, Legend})
        ToolBar->addWidget(w);
    layout->addWidget(ToolBar);

    LineProfileGraph = new TChartPanel(this);
    LineProfileGraph->setObjectName("LineProfileGraph");
    LineProfileGraph->SetWholeNumbers(Qt::Horizontal, true); // pixel offsets
    LineProfileGraph->AddSeries(tr("Luminance"), Qt::black);
    LineProfileGraph->AddSeries(tr("Red"), Qt::red);
    LineProfileGraph->AddSeries(tr("Green"), Qt::green);
    LineProfileGraph->AddSeries(tr("Blue"), Qt::blue);
    LineProfileGraph->SetLegendVisible(false);
    layout->addWidget(LineProfileGraph);

    ToolbarAction = charttool::WireActions(this, LineProfileGraph, ToolBar, UpdateAction, CopyAction,
                                           GraphToolsAction, HelpAction, tr("Line Profile Graph Options"),
                                           HelpContextId, [this] { UpdateExecute(); });
    auto update = [this] { RunGuarded(this, [this] { UpdateExecute(); }); };
    connect(Logarithmic, &QCheckBox::clicked, this, update);
    connect(Legend, &QCheckBox::clicked, this, update);

    moves_ = new PointerMoveThrottle(this, [this](const ImageEvent_t& e) { plot(e); });

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
    SetPlacementSection(QStringLiteral("Windows\\\\LineProfile"));
}

TLineProfileDlg::~TLineProfileDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

void TLineProfileDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    charttool::NotifyActive(this, this, ieActivated, true);
}

void TLineProfileDlg::UpdateExecute() {
    charttool::NotifyActive(this, this, ieImageChanged, false);
}

void TLineProfileDlg::ImageNotify(ImageEvent_t e) {
    if (!isVisible()) return;
    if (!(e.Code & (ieNewImage | ieFileOpened | ieImageChanged | ieActivated | ieMouseMove))) return;
    if (moves_->Gather(e)) return;
    plot(e);
}

void TLineProfileDlg::FlushPending() { moves_->Flush(); }

void TLineProfileDlg::plot(const ImageEvent_t& e) {
    int x = 0, y = 0;
    TMDIChild* w = e.Child;
    if (!w) return;
    if (Fixed->isChecked()) {
        if (w->LastClickX != -1.0 && w->LastClickY != -1.0) {
            x = static_cast<int>(w->LastClickX);
            y = static_cast<int>(w->LastClickY);
        }
    } else if (e.Code == ieMouseMove) {
        x = e.X;
        y = e.Y;
    }
    const bool horizontal = Horizontal->isChecked();
    const bool log = Logarithmic->isChecked();
    LineProfileGraph->SetTitle(QFileInfo(QString::fromStdString(w->FileName)).fileName());
    LineProfileGraph->SetLogarithmic(log);
    LineProfileGraph->SetLegendVisible(Legend->isChecked());
    if (horizontal)
        LineProfileGraph->SetAxisTitles(tr("Pixel Offset from Left Edge"),
                                        tr("Pixel Value at Y = %1").arg(y));
    else
        LineProfileGraph->SetAxisTitles(tr("Pixel Offset from Top Edge"), tr("Pixel Value at X = %1").arg(x));
    // A log axis has no place for values at or below 0.
    auto add = [log](QList<QPointF>& pts, int i, double v) {
        if (!log || v > 0) pts.append(QPointF(i, v));
    };
    if (w->IsGray()) {
        float mn = 0, mx = 0;
        double sum = 0;
        const std::vector<float> values = horizontal
                                              ? w->File->data->GetRow(y, PixelTypeFloat, &mn, &mx, &sum)
                                              : w->File->data->GetColumn(x, PixelTypeFloat, &mn, &mx, &sum);
        QList<QPointF> pts;
        pts.reserve(static_cast<qsizetype>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            add(pts, static_cast<int>(i), values[i]);
        LineProfileGraph->SetAllPoints({envelope(pts, plotColumns())});
        return;
    }
    const QImage& pic = w->Picture();
    // A row or column outside the picture has nothing to plot.
    if ((horizontal && (y < 0 || y >= pic.height())) || (!horizontal && (x < 0 || x >= pic.width()))) {
        LineProfileGraph->SetAllPoints({});
        return;
    }
    const std::vector<std::uint8_t> bytes =
        horizontal ? ColorEngine->GetRow(&pic, y) : ColorEngine->GetColumn(&pic, x);
    QList<QPointF> lum, red, green, blue;
    const int n = static_cast<int>(bytes.size() / 3);
    for (int i = 0; i < n; ++i) {
        const int b = bytes[3 * i], g = bytes[3 * i + 1], r = bytes[3 * i + 2];
        add(lum, i, RGBImage::Luminance(r, g, b));
        add(red, i, r);
        add(green, i, g);
        add(blue, i, b);
    }
    const int columns = plotColumns();
    LineProfileGraph->SetAllPoints(
        {envelope(lum, columns), envelope(red, columns), envelope(green, columns), envelope(blue, columns)});
}

int TLineProfileDlg::plotColumns() const {
    // Never fewer than a small screen's plot, so a chart not laid out yet
    // still shows the detail.
    return std::max(512, static_cast<int>(LineProfileGraph->chart()->plotArea().width()));
}

TLineProfileDlg* LineProfileDlg() {
    static QPointer<TLineProfileDlg> form;
    if (!form) form = new TLineProfileDlg(MainForm);
    return form;
}

void AnalyzeLineProfileExecute() {
    TLineProfileDlg* form = LineProfileDlg();
    form->show();
    form->raise();
}
