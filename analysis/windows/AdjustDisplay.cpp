#include "AdjustDisplay.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "CCDRender.h"
#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "ImageViewerToolbar.h"
#include "Main.h"
#include "ModalService.h"
#include "PictureBox.h"
#include "PreviewPatch.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

ImageScrollBox* previewView(QWidget* parent, const QString& hint) {
    auto* v = new ImageScrollBox(parent);
    v->setFixedSize(PreviewPatchSize, PreviewPatchSize);
    v->setZoomMode(ImageScrollBox::zmFullPage);
    v->setMouseMode(ImageScrollBox::mmSelect);
    v->setToolTip(hint);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    v->setPalette(pal);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return v;
}

QDoubleSpinBox* numberField(QWidget* parent, int decimals, double lo, double hi, double step,
                            const QString& hint) {
    auto* s = new QDoubleSpinBox(parent);
    s->setLocale(QLocale::c());
    s->setDecimals(decimals);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setKeyboardTracking(false);
    s->setToolTip(hint);
    return s;
}

QColor buttonFace(const QWidget* w) {
    return w->palette().color(QPalette::Button);
}

} // namespace

TAdjustDisplayDlg::TAdjustDisplayDlg(QWidget* owner)
    : TToolForm<QDialog>(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Adjust Display"));
    SetHelpContext(HelpContextId);
    auto* top = new QHBoxLayout(this);

    auto* left = new QVBoxLayout();
    Preview = previewView(this, QStringLiteral("Preview Image"));
    Original = previewView(this, QStringLiteral("Original Image"));
    left->addWidget(Preview);
    left->addWidget(Original);
    auto* ends = new QGroupBox(QStringLiteral("Endpoints "), this);
    auto* endsGrid = new QGridLayout(ends);
    BlackEndpoint = numberField(ends, 2, 0.0, 100.0, 1.0, QStringLiteral("Black Endpoint Percentile"));
    WhiteEndpoint = numberField(ends, 2, 0.0, 100.0, 1.0, QStringLiteral("White Endpoint Percentile"));
    endsGrid->addWidget(new QLabel(QStringLiteral("Black:"), ends), 0, 0);
    endsGrid->addWidget(BlackEndpoint, 0, 1);
    endsGrid->addWidget(new QLabel(QStringLiteral("White:"), ends), 1, 0);
    endsGrid->addWidget(WhiteEndpoint, 1, 1);
    left->addWidget(ends);
    left->addStretch(1);
    top->addLayout(left);

    auto* middle = new QVBoxLayout();
    Curves = new TPictureBox(256, 256, this);
    Curves->setCursor(Qt::CrossCursor);
    SliderWindow = new TPictureBox(256, 18, this);
    SliderWindow->setToolTip(QStringLiteral("Endpoint Sliders"));
    middle->addWidget(Curves);
    middle->addWidget(SliderWindow);
    auto* xy = new QHBoxLayout();
    CurvesX = new QLabel(QStringLiteral("X : 255"), this);
    CurvesY = new QLabel(QStringLiteral("Y : 255"), this);
    xy->addWidget(CurvesX);
    xy->addWidget(CurvesY);
    middle->addLayout(xy);
    top->addLayout(middle);

    auto* right = new QVBoxLayout();
    auto* tf = new QGroupBox(QStringLiteral("Transfer Function"), this);
    auto* tfLayout = new QVBoxLayout(tf);
    TransferFunction = new QButtonGroup(this);
    const char* kinds[] = {"Linear", "Logarithmic", "Square Root", "Gamma Log", "Gamma", "User Defined"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(kinds[i]), tf);
        TransferFunction->addButton(b, i);
        tfLayout->addWidget(b);
    }
    TransferFunction->button(0)->setChecked(true);
    right->addWidget(tf);
    auto* param = new QHBoxLayout();
    param->addWidget(new QLabel(QStringLiteral("Parameter:"), this));
    // The field itself keeps the gamma inside (0, 10): typing 12 leaves 9.99,
    // 0 or less leaves 0.01.
    // Wider than the gamma's range, so that a typed 12 or -1 is taken and
    // then corrected to 9.99 or 0.01 rather than refused.
    Parameter = numberField(this, 3, -999.999, 999.999, 0.1, QStringLiteral("Transfer Function Parameter"));
    Parameter->setValue(0.01);
    param->addWidget(Parameter);
    right->addLayout(param);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    OkBtn->setToolTip(QStringLiteral("Apply Changes"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setToolTip(QStringLiteral("Cancel Changes"));
    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ResetBtn->setToolTip(QStringLiteral("Reset Dialog"));
    HelpBtn = new QToolButton(this);
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setToolTip(QStringLiteral("Help"));
    right->addStretch(1);
    for (QWidget* b : {static_cast<QWidget*>(OkBtn), static_cast<QWidget*>(CancelBtn),
                       static_cast<QWidget*>(ResetBtn), static_cast<QWidget*>(HelpBtn)})
        right->addWidget(b);
    top->addLayout(right);

    Curves->OnMouseDown = [this](int x, int y) { CurvesMouseDown(x, y); };
    Curves->OnMouseMove = [this](int x, int y) { CurvesMouseMove(x, y); };
    Curves->OnMouseUp = [this](int x, int y) { CurvesMouseUp(x, y); };
    SliderWindow->OnMouseDown = [this](int x, int y) { SliderWindowMouseDown(x, y); };
    SliderWindow->OnMouseMove = [this](int x, int y) { SliderWindowMouseMove(x, y); };
    SliderWindow->OnMouseUp = [this](int x, int y) { SliderWindowMouseUp(x, y); };
    connect(TransferFunction, &QButtonGroup::idClicked, this, [this](int) { TransferFunctionClick(); });
    connect(Parameter, &QDoubleSpinBox::valueChanged, this, [this](double) { ParameterValueChanged(); });
    connect(BlackEndpoint, &QDoubleSpinBox::valueChanged, this,
            [this](double) { BlackEndpointValueChanged(); });
    connect(WhiteEndpoint, &QDoubleSpinBox::valueChanged, this,
            [this](double) { WhiteEndpointValueChanged(); });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAdjustDisplayDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAdjustDisplayDlg::ResetBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, [this] { ShowFormHelp(); });
}

void TAdjustDisplayDlg::FormShow() {
    Child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!Child || !Child->IsGray() || !Child->File->data->image) {
        Child = nullptr;
        return;
    }
    CCDFile* doc = Child->File.get();
    CCDData& data = *doc->data;
    for (int i = 0; i < 6; ++i)
        WorkingCurves[static_cast<std::size_t>(i)] = data.GetCurve(i);
    SelectedCurve = static_cast<std::int8_t>(doc->curve);
    CurrentStretch = data.GetStretchState();
    DataMin = data.min;
    DataMax = data.max;
    SavedStretch = CurrentStretch;
    BlackSlider = QPoint(_ScaleToUChar(CurrentStretch.lowValue, DataMin, DataMax), 2);
    WhiteSlider = QPoint(_ScaleToUChar(CurrentStretch.highValue, DataMin, DataMax), 2);
    const TRect whole{0, 0, data.Width(), data.Height()};
    std::vector<std::int64_t> bins(256);
    std::int64_t peak = 0;
    GrayEngine->ComputeHistogram(doc, &whole, bins.data(), 256, &peak);
    for (int i = 0; i < 256; ++i)
        Bins[static_cast<std::size_t>(i)] = static_cast<float>(bins[static_cast<std::size_t>(i)]);
    HistogramPeak = static_cast<float>(peak);
    GrabPreviewPatch(Child, Original, Preview, &SourceRect, &PatchRect);
    RefreshControls();
}

void TAdjustDisplayDlg::RefreshControls() {
    Curves->Canvas().fill(Qt::white);
    BlackSlider = QPoint(_ScaleToUChar(CurrentStretch.lowValue, DataMin, DataMax), 2);
    WhiteSlider = QPoint(_ScaleToUChar(CurrentStretch.highValue, DataMin, DataMax), 2);
    // Setting a field counts as a change: its handler runs when the shown
    // value changes, as a user's edit would.
    BlackEndpoint->setValue(CurrentStretch.lowPercent);
    WhiteEndpoint->setValue(CurrentStretch.highPercent);
    if (SelectedCurve >= 0 && SelectedCurve < 6)
        Parameter->setValue(WorkingCurves[static_cast<std::size_t>(SelectedCurve)].gamma);
    if (QAbstractButton* b = TransferFunction->button(SelectedCurve)) b->setChecked(true);
    DrawHistogram();
    DrawCurve();
}

void TAdjustDisplayDlg::DrawHistogram() {
    QPainter p(&Curves->Canvas());
    p.setPen(Qt::black);
    for (int i = 0; i < 256; ++i)
        p.drawLine(i, 256 - _ScaleToUChar(Bins[static_cast<std::size_t>(i)], 0.0f, HistogramPeak), i, 255);
    p.end();
    DrawSliders();
    Curves->update();
}

void TAdjustDisplayDlg::DrawSliders() {
    QImage& s = SliderWindow->Canvas();
    s.fill(buttonFace(this));
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Glyph 0 a black wedge, glyph 1 a white one, 17 wide and 8 high with the
    // point at the slider's position.
    auto glyph = [&](QPoint at, const QColor& fill) {
        const QPoint tip(at.x(), 2);
        const QPolygon wedge({tip, QPoint(at.x() - 8, 10), QPoint(at.x() + 8, 10)});
        p.setPen(Qt::black);
        p.setBrush(fill);
        p.drawPolygon(wedge);
    };
    glyph(BlackSlider, Qt::black);
    glyph(WhiteSlider, Qt::white);
    p.end();
    SliderWindow->update();
}

void TAdjustDisplayDlg::DrawCurve() {
    if (SelectedCurve < 0 || SelectedCurve > 5) return;
    const TransferCurve_t& c = WorkingCurves[static_cast<std::size_t>(SelectedCurve)];
    QImage& img = Curves->Canvas();
    if (SelectedCurve < 5) {
        const QRgb silver = qRgb(192, 192, 192);
        for (int i = 0; i < 256; ++i)
            img.setPixel(i, 255 - c.lut[static_cast<std::size_t>(i)], silver);
    } else {
        QPainter p(&img);
        p.setPen(buttonFace(this));
        p.setBrush(Qt::NoBrush);
        for (const QRect& r :
             {QRect(QPoint(0, 0), QPoint(255, 255)), QRect(QPoint(63, -1), QPoint(126, 256)),
              QRect(QPoint(128, -1), QPoint(191, 256)), QRect(QPoint(-1, 63), QPoint(256, 126)),
              QRect(QPoint(-1, 128), QPoint(256, 191))})
            p.drawRect(r);
        const QPoint p0(c.points[0].x, c.points[0].y), p1(c.points[1].x, c.points[1].y),
            p2(c.points[2].x, c.points[2].y), p3(c.points[3].x, c.points[3].y);
        p.setPen(Qt::black);
        p.drawLine(QPoint(0, p0.y()), p0);
        QPainterPath bezier(p0);
        bezier.cubicTo(p1, p2, p3);
        p.drawPath(bezier);
        p.setBrush(buttonFace(this));
        for (const QPoint& q : {p0, p1, p2, p3})
            p.drawRect(QRect(q.x() - 3, q.y() - 3, 6, 6));
        p.drawLine(p3, QPoint(255, p3.y()));
    }
    Curves->update();
}

void TAdjustDisplayDlg::BuildTransferLut(int kind, float g, TransferCurve_t& curve) {
    auto& t = curve.lut;
    switch (kind) {
    case 3:
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                _ThresholdToInt(static_cast<float>(256.0 * std::pow(i / 255.0, 1.0 / g)), 0, 255));
        break;
    case 4:
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(_ThresholdToInt(
                static_cast<float>(256.0 * std::pow(std::log10(i + 1.0) * 106.3 / 255.0, 1.0 / g)), 0, 255));
        break;
    case 5: {
        const auto& p = curve.points;
        auto level = [](int y) { return static_cast<std::uint8_t>(std::clamp(255 - y, 0, 255)); };
        for (int i = 0; i < std::clamp(p[0].x, 0, 256); ++i)
            t[static_cast<std::size_t>(i)] = level(p[0].y);
        for (int i = std::max(0, p[0].x); i < std::min(p[3].x, 256); ++i) {
            const double s = static_cast<double>(i - p[0].x) / (p[3].x - p[0].x), r = 1.0 - s;
            const double b =
                p[0].y * r * r * r + 3.0 * p[1].y * s * r * r + 3.0 * p[2].y * s * s * r + p[3].y * s * s * s;
            t[static_cast<std::size_t>(i)] = level(_RoundToInt(b));
        }
        for (int i = std::max(0, p[3].x); i < 256; ++i)
            t[static_cast<std::size_t>(i)] = level(p[3].y);
        break;
    }
    default:
        break; // the document's own tables
    }
}

void TAdjustDisplayDlg::RenderPreview() {
    if (!Child || !Renderer || SelectedCurve < 0 || SelectedCurve > 5) return;
    const QImage patch = Renderer->RenderRegion(
        Child->File.get(), SourceRect.left, SourceRect.top, SourceRect.right, SourceRect.bottom,
        CurrentStretch, WorkingCurves[static_cast<std::size_t>(SelectedCurve)].lut.data());
    Preview->setPicture(patch);
    Preview->Redraw();
}

void TAdjustDisplayDlg::CurvesMouseDown(int x, int y) {
    ActiveSlider = -1;
    ActivePoint = -1;
    if (SelectedCurve < 0 || SelectedCurve > 5) return;
    const auto& pts = WorkingCurves[static_cast<std::size_t>(SelectedCurve)].points;
    for (int i = 0; i < 4; ++i)
        if (CurvePointHitTest(QPoint(pts[static_cast<std::size_t>(i)].x, pts[static_cast<std::size_t>(i)].y),
                              x, y))
            ActivePoint = i; // the highest index wins
}

void TAdjustDisplayDlg::CurvesMouseMove(int x, int y) {
    if (ActivePoint < 0 || x < 0 || x >= 256 || y < 0 || y >= 256) return;
    auto& pt =
        WorkingCurves[static_cast<std::size_t>(SelectedCurve)].points[static_cast<std::size_t>(ActivePoint)];
    pt.x = x;
    pt.y = y;
    Curves->Canvas().fill(Qt::white);
    DrawHistogram();
    DrawCurve();
    CurvesX->setText(QStringLiteral("X : ") + QString::number(x));
    CurvesY->setText(QStringLiteral("Y : ") + QString::number(255 - y));
}

void TAdjustDisplayDlg::CurvesMouseUp(int, int) {
    if (!Child) return;
    ActiveSlider = -1;
    ActivePoint = -1;
    CurvesChanged = true;
    BuildTransferLut(SelectedCurve, static_cast<float>(Parameter->value()),
                     WorkingCurves[static_cast<std::size_t>(SelectedCurve)]);
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::SliderWindowMouseDown(int x, int y) {
    ActiveSlider = -1;
    ActivePoint = -1;
    if (SliderHitTest(BlackSlider, x, y)) ActiveSlider = 0;
    if (SliderHitTest(WhiteSlider, x, y)) ActiveSlider = 1; // the white one wins where both reach
}

void TAdjustDisplayDlg::SliderWindowMouseMove(int x, int y) {
    if (ActiveSlider < 0 || x < 0 || x >= 256 || y < 0 || y >= 18) return;
    (ActiveSlider == 0 ? BlackSlider : WhiteSlider) = QPoint(x, 2);
    DrawSliders();
}

void TAdjustDisplayDlg::SliderWindowMouseUp(int, int) {
    if (!Child) return;
    ActiveSlider = -1;
    ActivePoint = -1;
    const CCDData& data = *Child->File->data;
    const float black =
        static_cast<float>(_Scale(DataMin, DataMax, static_cast<float>(BlackSlider.x()), 0, 255));
    const float white =
        static_cast<float>(_Scale(DataMin, DataMax, static_cast<float>(WhiteSlider.x()), 0, 255));
    CurrentStretch.mode = StretchManual;
    CurrentStretch.lowPercent = data.ValueToPercentile(black);
    CurrentStretch.highPercent = data.ValueToPercentile(white);
    // Snapped to the histogram's bin edges.
    CurrentStretch.lowValue = data.PercentileToValue(CurrentStretch.lowPercent);
    CurrentStretch.highValue = data.PercentileToValue(CurrentStretch.highPercent);
    EndpointsChanged = true;
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::TransferFunctionClick() {
    if (!Child) return;
    SelectedCurve = static_cast<std::int8_t>(TransferFunction->checkedId());
    CurvesChanged = true;
    BuildTransferLut(SelectedCurve, static_cast<float>(Parameter->value()),
                     WorkingCurves[static_cast<std::size_t>(SelectedCurve)]);
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::ParameterValueChanged() {
    // The correction is itself a change of the field and runs this again.
    if (Parameter->value() >= 10.0) return Parameter->setValue(9.99);
    if (Parameter->value() <= 0.0) return Parameter->setValue(0.01);
    if (!Child || SelectedCurve < 0 || SelectedCurve > 5) return;
    auto& c = WorkingCurves[static_cast<std::size_t>(SelectedCurve)];
    c.gamma = static_cast<float>(Parameter->value());
    CurvesChanged = true;
    BuildTransferLut(SelectedCurve, c.gamma, c);
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::BlackEndpointValueChanged() {
    if (!Child) return;
    CurrentStretch.mode = StretchManual;
    CurrentStretch.lowPercent = static_cast<float>(BlackEndpoint->value());
    CurrentStretch.lowValue = Child->File->data->PercentileToValue(CurrentStretch.lowPercent);
    EndpointsChanged = true;
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::WhiteEndpointValueChanged() {
    if (!Child) return;
    CurrentStretch.mode = StretchManual;
    CurrentStretch.highPercent = static_cast<float>(WhiteEndpoint->value());
    CurrentStretch.highValue = Child->File->data->PercentileToValue(CurrentStretch.highPercent);
    EndpointsChanged = true;
    RenderPreview();
    RefreshControls();
}

void TAdjustDisplayDlg::OkBtnClick() {
    if (Child) {
        CCDFile* doc = Child->File.get();
        if (CurvesChanged) {
            for (int i = 0; i < 6 && i < static_cast<int>(doc->data->curves.size()); ++i)
                if (doc->data->curves[static_cast<std::size_t>(i)])
                    *doc->data->curves[static_cast<std::size_t>(i)] =
                        WorkingCurves[static_cast<std::size_t>(i)];
            doc->curve = static_cast<std::uint8_t>(SelectedCurve);
        }
        if (EndpointsChanged) {
            CurrentStretch.mode = StretchManual;
            doc->data->SetStretchState(CurrentStretch);
        }
    }
    accept();
}

void TAdjustDisplayDlg::ResetBtnClick() {
    if (!Child) return;
    GrabPreviewPatch(Child, Original, Preview, &SourceRect, &PatchRect);
    for (int i = 0; i < 6; ++i)
        WorkingCurves[static_cast<std::size_t>(i)] = Child->File->data->GetCurve(i);
    CurvesChanged = false;
    CurrentStretch = SavedStretch;
    EndpointsChanged = false;
    RefreshControls();
}

void TAdjustDisplayDlg::closeEvent(QCloseEvent* event) {
    Preview->setPicture(QImage());
    Original->setPicture(QImage());
    TToolForm<QDialog>::closeEvent(event);
}

void AdjustDisplayCommand() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child || !child->IsGray()) return;
    TAdjustDisplayDlg dlg(MainForm);
    dlg.FormShow();
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    MainForm->ImageViewerToolbar->Reload(child);
    child->RefreshImage(true);
}
