#include "ColorCurvesDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandFrame.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PictureBox.h"
#include "PreviewPatch.h"
#include "RGBImage.h"
#include "vexu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QPoint kIdentity[4] = {QPoint(0, 255), QPoint(63, 192), QPoint(191, 64), QPoint(255, 0)};

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

double bezier(double a, double b, double c, double d, double t) {
    const double s = 1.0 - t;
    return a * s * s * s + 3.0 * b * t * s * s + 3.0 * c * t * t * s + d * t * t * t;
}

} // namespace

TColorCurvesDlg::TColorCurvesDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("ColorCurvesDlg"));
    setWindowTitle(QStringLiteral("Curves"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    CurvesPreview = MakePatchView(this, "CurvesPreview", QStringLiteral("Preview Image"));
    CurvesOriginal = MakePatchView(this, "CurvesOriginal", QStringLiteral("Original Image"));
    CurveChannel = new QComboBox(this);
    CurveChannel->setObjectName(QStringLiteral("CurveChannel"));
    CurveChannel->addItems({QStringLiteral("RGB"), QStringLiteral("Red"), QStringLiteral("Green"),
                            QStringLiteral("Blue")});
    Curves = new TPictureBox(256, 256, this);
    Curves->setObjectName(QStringLiteral("Curves"));
    CurvesX = new QLabel(QStringLiteral("X : 255"), this);
    CurvesY = new QLabel(QStringLiteral("Y : 255"), this);
    OkBtn = button(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    ResetBtn = button(this, "ResetBtn", QStringLiteral("Reset"), QStringLiteral("Reset Dialog"));
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    HelpBtn = button(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));

    auto* views = new QHBoxLayout;
    views->addWidget(CurvesOriginal);
    views->addWidget(CurvesPreview);
    auto* channel = new QHBoxLayout;
    channel->addWidget(new QLabel(QStringLiteral("Active color channel:"), this));
    channel->addWidget(CurveChannel);
    auto* coords = new QHBoxLayout;
    coords->addWidget(CurvesX);
    coords->addWidget(CurvesY);
    coords->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addLayout(channel);
    layout->addWidget(Curves);
    layout->addLayout(coords);
    layout->addLayout(buttons);

    Curves->OnMouseDown = [this](int x, int y) { CurvesMouseDown(x, y); };
    Curves->OnMouseMove = [this](int x, int y) { CurvesMouseMove(x, y); };
    Curves->OnMouseUp = [this](int x, int y) { CurvesMouseUp(x, y); };
    connect(CurveChannel, &QComboBox::currentIndexChanged, this, &TColorCurvesDlg::CurveChannelChange);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorCurvesDlg::OkBtnClick));
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorCurvesDlg::ResetBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
    UpdatePreview();
}

TColorCurvesDlg::~TColorCurvesDlg() { restoreCursor(); }

void TColorCurvesDlg::restoreCursor() {
    if (cursorSet_) QApplication::restoreOverrideCursor();
    cursorSet_ = false;
}

void TColorCurvesDlg::UpdatePreview() {
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, CurvesOriginal, CurvesPreview, &source_, &patch_);
    for (auto& channel : CurvePoints) std::copy(std::begin(kIdentity), std::end(kIdentity), channel);
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) CurveLut[v][k] = static_cast<std::uint8_t>(v);
    {
        const QSignalBlocker block(CurveChannel);
        CurveChannel->setCurrentIndex(0);
    }
    DrawCurves();
}

void TColorCurvesDlg::DrawCurves() {
    const QPoint* p = CurvePoints[std::max(0, CurveChannel->currentIndex())];
    QImage& canvas = Curves->Canvas();
    canvas.fill(Qt::white);
    QPainter g(&canvas);
    const QColor face = palette().color(QPalette::Button);
    g.setPen(face);
    g.setBrush(Qt::NoBrush);
    for (const QRect& r : {QRect(QPoint(63, -1), QPoint(126, 256)), QRect(QPoint(128, -1), QPoint(191, 256)),
                           QRect(QPoint(-1, 63), QPoint(256, 126)), QRect(QPoint(-1, 128), QPoint(256, 191))})
        g.drawRect(r);
    g.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    g.drawLine(0, p[0].y(), p[0].x(), p[0].y());
    QPainterPath path(p[0]);
    path.cubicTo(p[1], p[2], p[3]);
    g.drawPath(path);
    g.setBrush(face);
    for (int k = 0; k < 4; ++k) g.drawRect(QRect(p[k].x() - 3, p[k].y() - 3, 6, 6));
    g.drawLine(p[3].x(), p[3].y(), 255, p[3].y());
    g.end();
    Curves->update();
}

void TColorCurvesDlg::CurveChannelChange() { DrawCurves(); }

void TColorCurvesDlg::CurvesMouseDown(int x, int y) {
    const QPoint* p = CurvePoints[std::max(0, CurveChannel->currentIndex())];
    ActivePoint = -1;
    for (int k = 0; k < 4; ++k)
        if (CurvePointHitTest(p[k], x, y)) ActivePoint = k;
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
        cursorSet_ = true;
    }
}

void TColorCurvesDlg::CurvesMouseMove(int x, int y) {
    if (ActivePoint == -1 || x < 0 || x >= 256 || y < 0 || y >= 256) return;
    CurvePoints[std::max(0, CurveChannel->currentIndex())][ActivePoint] = QPoint(x, y);
    DrawCurves();
    CurvesX->setText(QStringLiteral("X : ") + QString::number(x));
    CurvesY->setText(QStringLiteral("Y : ") + QString::number(255 - y));
}

void TColorCurvesDlg::CurvesMouseUp(int, int) {
    ActivePoint = -1;
    restoreCursor();
    BuildCurveLut(std::max(0, CurveChannel->currentIndex()));
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, CurvesOriginal, CurvesPreview, &source_, &patch_);
    if (!CurvesPreview->picture().isNull()) {
        ColorEngine->ApplyLUT(&CurvesPreview->picture(), CurveLut);
        CurvesPreview->Redraw();
    }
}

void TColorCurvesDlg::BuildCurveLut(int channel) {
    const QPoint* p = CurvePoints[std::clamp(channel, 0, 3)];
    auto put = [&](int v, int level) {
        const auto b = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
        if (channel == 0) {
            CurveLut[v][0] = CurveLut[v][1] = CurveLut[v][2] = b;
        } else {
            CurveLut[v][3 - channel] = b; // red is byte 2, green 1, blue 0
        }
    };
    for (int v = 0; v < std::min(p[0].x(), 256); ++v) put(v, 255 - p[0].y());
    if (p[3].x() > p[0].x()) {
        // x(t) of the drawn curve, sampled; each level takes the first
        // crossing, refined by bisection.
        constexpr int kSteps = 1024;
        double xs[kSteps + 1];
        for (int i = 0; i <= kSteps; ++i)
            xs[i] = bezier(p[0].x(), p[1].x(), p[2].x(), p[3].x(), static_cast<double>(i) / kSteps);
        for (int v = std::max(p[0].x(), 0); v < std::min(p[3].x(), 256); ++v) {
            double t = 0.0;
            for (int i = 0; i < kSteps; ++i) {
                const double a = xs[i] - v, b = xs[i + 1] - v;
                if (a == 0.0) {
                    t = static_cast<double>(i) / kSteps;
                    break;
                }
                if ((a < 0.0) != (b < 0.0) || b == 0.0) {
                    double lo = static_cast<double>(i) / kSteps, hi = static_cast<double>(i + 1) / kSteps;
                    const bool rising = a < 0.0;
                    for (int n = 0; n < 60; ++n) {
                        const double mid = 0.5 * (lo + hi);
                        const double f = bezier(p[0].x(), p[1].x(), p[2].x(), p[3].x(), mid) - v;
                        if ((f < 0.0) == rising)
                            lo = mid;
                        else
                            hi = mid;
                    }
                    t = 0.5 * (lo + hi);
                    break;
                }
            }
            const double y = bezier(p[0].y(), p[1].y(), p[2].y(), p[3].y(), t);
            put(v, 255 - _RoundToInt(y));
        }
    }
    for (int v = std::max(p[3].x(), 0); v < 256; ++v) put(v, 255 - p[3].y());
}

void TColorCurvesDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Curves - ") + child->windowTitle());
    ::GrabPreviewPatch(child, CurvesOriginal, CurvesPreview, &source_, &patch_);
}

void TColorCurvesDlg::ResetBtnClick() { UpdatePreview(); }

void TColorCurvesDlg::OkBtnClick() {
    std::uint8_t table[256][3];
    std::copy(&CurveLut[0][0], &CurveLut[0][0] + 256 * 3, &table[0][0]);
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::AdjustCurves);
    cmd.color = [&table](QImage& picture) { ColorEngine->ApplyLUT(&picture, table); };
    // A failed command keeps the dialog open, its values as they were.
    if (RunImageCommand(cmd)) accept();
}

void TColorCurvesDlg::closeEvent(QCloseEvent* event) {
    restoreCursor();
    CurvesPreview->setPicture(QImage());
    CurvesOriginal->setPicture(QImage());
    TToolForm<QDialog>::closeEvent(event);
}

void ColorCurvesExecute() {
    TColorCurvesDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
