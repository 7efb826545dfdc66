#include "ColorHistogramDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandFrame.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PictureBox.h"
#include "PreviewPatch.h"
#include "vexu.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSliderHeight = 18;

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// A glyph 16 wide and 8 high whose tip sits on its level: filled black for
// the black slider, white with a black edge for the white one.
void drawGlyph(QPainter& p, QPoint at, bool white) {
    const QPolygon tri({QPoint(at.x(), at.y()), QPoint(at.x() + 7, at.y() + 8), QPoint(at.x() - 7, at.y() + 8)});
    p.setPen(Qt::black);
    p.setBrush(white ? Qt::white : Qt::black);
    p.drawPolygon(tri);
}

} // namespace

TColorHistogramDlg::TColorHistogramDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("ColorHistogramDlg"));
    setWindowTitle(QStringLiteral("Histogram"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    HistogramPreview = MakePatchView(this, "HistogramPreview", QStringLiteral("Preview Image"));
    HistogramOriginal = MakePatchView(this, "HistogramOriginal", QStringLiteral("Original Image"));
    HistogramChannel = new QComboBox(this);
    HistogramChannel->setObjectName(QStringLiteral("HistogramChannel"));
    HistogramChannel->addItems({QStringLiteral("RGB"), QStringLiteral("Red"), QStringLiteral("Green"),
                                QStringLiteral("Blue")});
    Histogram = new TPictureBox(256, 256, this);
    Histogram->setObjectName(QStringLiteral("Histogram"));
    SliderWindow = new TPictureBox(256, kSliderHeight, this);
    SliderWindow->setObjectName(QStringLiteral("SliderWindow"));
    OkBtn = button(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    ResetBtn = button(this, "ResetBtn", QStringLiteral("Reset"), QStringLiteral("Reset Dialog"));
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    HelpBtn = button(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));

    auto* views = new QHBoxLayout;
    views->addWidget(HistogramOriginal);
    views->addWidget(HistogramPreview);
    auto* channel = new QHBoxLayout;
    channel->addWidget(new QLabel(QStringLiteral("Active color channel:"), this));
    channel->addWidget(HistogramChannel);
    auto* plot = new QVBoxLayout;
    plot->setSpacing(0);
    plot->addWidget(Histogram);
    plot->addWidget(SliderWindow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addLayout(channel);
    layout->addLayout(plot);
    layout->addLayout(buttons);

    SliderWindow->OnMouseDown = [this](int x, int y) { SliderWindowMouseDown(x, y); };
    SliderWindow->OnMouseMove = [this](int x, int y) { SliderWindowMouseMove(x, y); };
    SliderWindow->OnMouseUp = [this](int x, int y) { SliderWindowMouseUp(x, y); };
    connect(HistogramChannel, &QComboBox::currentIndexChanged, this, &TColorHistogramDlg::HistogramChannelChange);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorHistogramDlg::OkBtnClick));
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorHistogramDlg::ResetBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
    UpdatePreview();
}

void TColorHistogramDlg::UpdatePreview() {
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, HistogramOriginal, HistogramPreview, &source_,
                       &patch_);
    Endpoints = Endpoints_{};
    for (int c = 0; c < 4; ++c) {
        SliderPoints[2 * c] = QPoint(0, 2);
        SliderPoints[2 * c + 1] = QPoint(255, 2);
    }
    DrawHistogram();
}

void TColorHistogramDlg::drawSliders() {
    const int c = std::max(0, HistogramChannel->currentIndex());
    QImage& canvas = SliderWindow->Canvas();
    canvas.fill(palette().color(QPalette::Button));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    drawGlyph(p, SliderPoints[2 * c], false);
    drawGlyph(p, SliderPoints[2 * c + 1], true);
    p.end();
    SliderWindow->update();
}

void TColorHistogramDlg::DrawHistogram() {
    const int c = std::max(0, HistogramChannel->currentIndex());
    QImage& canvas = Histogram->Canvas();
    canvas.fill(Qt::white);
    int m = 0;
    for (const auto& row : HistogramCounts)
        for (int n : row) m = std::max(m, n);
    static const QColor pens[4] = {Qt::black, QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    static const int column[4] = {3, 2, 1, 0};
    QPainter p(&canvas);
    p.setPen(pens[c]);
    for (int v = 0; v < 256; ++v) {
        const int h = _ScaleToUChar(static_cast<float>(HistogramCounts[v][column[c]]), 0.0f, static_cast<float>(m));
        if (h > 0) p.drawLine(v, 256 - h, v, 255);
    }
    p.end();
    Histogram->update();
    drawSliders();
}

void TColorHistogramDlg::HistogramChannelChange() { DrawHistogram(); }

void TColorHistogramDlg::SliderWindowMouseDown(int x, int y) {
    const int c = std::max(0, HistogramChannel->currentIndex());
    ActiveSlider = -1;
    if (SliderHitTest(SliderPoints[2 * c], x, y)) ActiveSlider = 0;
    if (SliderHitTest(SliderPoints[2 * c + 1], x, y)) ActiveSlider = 1;
    pressHit_ = ActiveSlider != -1;
}

void TColorHistogramDlg::SliderWindowMouseMove(int x, int y) {
    if (ActiveSlider == -1 || x < 0 || x >= 256 || y < 0 || y >= kSliderHeight) return;
    const int c = std::max(0, HistogramChannel->currentIndex());
    SliderPoints[2 * c + ActiveSlider] = QPoint(x, 2);
    drawSliders();
}

void TColorHistogramDlg::SliderWindowMouseUp(int, int) {
    ActiveSlider = -1;
    // A stray click must not reset the channel's levels to its sliders.
    if (!pressHit_) return;
    pressHit_ = false;
    const int c = std::max(0, HistogramChannel->currentIndex());
    const int black = SliderPoints[2 * c].x(), white = SliderPoints[2 * c + 1].x();
    // Endpoint byte order: 0 blue, 1 green, 2 red.
    static const int byteOf[4] = {-1, 2, 1, 0};
    for (int k = 0; k < 3; ++k)
        if (c == 0 || byteOf[c] == k) {
            Endpoints.black[k] = black;
            Endpoints.white[k] = white;
        }
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, HistogramOriginal, HistogramPreview, &source_,
                       &patch_);
    ColorEngine->AdjustBrightnessContrast(&HistogramPreview->picture(), 0.0f, 0.0f, Endpoints);
    HistogramPreview->Redraw();
}

void TColorHistogramDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Histogram - ") + child->windowTitle());
    ::GrabPreviewPatch(child, HistogramOriginal, HistogramPreview, &source_, &patch_);
    Endpoints = Endpoints_{};
    const QImage& picture = child->Picture();
    const TRect whole{0, 0, picture.width(), picture.height()};
    ColorEngine->ComputeHistogram(&picture, &whole, HistogramCounts);
    DrawHistogram();
}

void TColorHistogramDlg::ResetBtnClick() { UpdatePreview(); }

void TColorHistogramDlg::OkBtnClick() {
    const Endpoints_ e = Endpoints;
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::AdjustHistogram);
    cmd.color = [e](QImage& picture) { ColorEngine->AdjustBrightnessContrast(&picture, 0.0f, 0.0f, e); };
    // A failed command keeps the dialog open, its values as they were.
    if (RunImageCommand(cmd)) accept();
}

void TColorHistogramDlg::closeEvent(QCloseEvent* event) {
    HistogramPreview->setPicture(QImage());
    HistogramOriginal->setPicture(QImage());
    TToolForm<QDialog>::closeEvent(event);
}

void ColorHistogramExecute() {
    TColorHistogramDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
