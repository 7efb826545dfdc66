#include "ColorBrightnessDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandFrame.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PreviewPatch.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QSpinBox* endpoint(QWidget* parent, const char* name, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(0, 255);
    s->setValue(value);
    return s;
}

} // namespace

TColorBrightnessDlg::TColorBrightnessDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("ColorBrightnessDlg"));
    setWindowTitle(QStringLiteral("Brightness/Contrast"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    HelpBtn = button(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));
    OkBtn = button(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    ResetBtn = button(this, "ResetBtn", QStringLiteral("Reset"), QStringLiteral("Reset Dialog"));
    RgbPreview = MakePatchView(this, "RgbPreview", QStringLiteral("Preview Image"));
    RgbOriginal = MakePatchView(this, "RgbOriginal", QStringLiteral("Original Image"));
    RgbPreview->setCursor(Qt::CrossCursor);
    RgbOriginal->setCursor(Qt::CrossCursor);
    QLabel *brightnessValue = nullptr, *contrastValue = nullptr;
    Brightness = MakeValueSlider(this, "Brightness", -100, 100, QStringLiteral("Brightness"), &brightnessValue);
    Contrast = MakeValueSlider(this, "Contrast", -100, 100, QStringLiteral("Contrast"), &contrastValue);
    RedWhite = endpoint(this, "RedWhite", 255);
    GreenWhite = endpoint(this, "GreenWhite", 255);
    BlueWhite = endpoint(this, "BlueWhite", 255);
    RedBlack = endpoint(this, "RedBlack", 0);
    GreenBlack = endpoint(this, "GreenBlack", 0);
    BlueBlack = endpoint(this, "BlueBlack", 0);

    auto* views = new QHBoxLayout;
    views->addWidget(RgbOriginal);
    views->addWidget(RgbPreview);
    auto* sliders = new QGridLayout;
    sliders->addWidget(Brightness, 0, 0);
    sliders->addWidget(brightnessValue, 0, 1);
    sliders->addWidget(Contrast, 1, 0);
    sliders->addWidget(contrastValue, 1, 1);
    auto* group = new QGroupBox(QStringLiteral("Endpoints"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Red"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Green"), group), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Blue"), group), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("White:"), group), 1, 0);
    grid->addWidget(RedWhite, 1, 1);
    grid->addWidget(GreenWhite, 1, 2);
    grid->addWidget(BlueWhite, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Black:"), group), 2, 0);
    grid->addWidget(RedBlack, 2, 1);
    grid->addWidget(GreenBlack, 2, 2);
    grid->addWidget(BlueBlack, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addLayout(sliders);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(Brightness, &QSlider::valueChanged, this, &TColorBrightnessDlg::BrightnessChange);
    connect(Contrast, &QSlider::valueChanged, this, &TColorBrightnessDlg::BrightnessChange);
    for (QSpinBox* f : {RedWhite, GreenWhite, BlueWhite, RedBlack, GreenBlack, BlueBlack})
        connect(f, &QSpinBox::valueChanged, this, &TColorBrightnessDlg::EndpointValueChanged);
    connect(RgbPreview, &ImageScrollBox::imageMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, double x, double y) {
                RgbPreviewImageMouseDown(b, static_cast<int>(x), static_cast<int>(y));
            });
    connect(RgbOriginal, &ImageScrollBox::imageMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, double x, double y) {
                RgbOriginalImageMouseDown(b, static_cast<int>(x), static_cast<int>(y));
            });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorBrightnessDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorBrightnessDlg::ResetBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
    UpdatePreview();
}

void TColorBrightnessDlg::readEndpoints() {
    Endpoints.black[0] = BlueBlack->value();
    Endpoints.black[1] = GreenBlack->value();
    Endpoints.black[2] = RedBlack->value();
    Endpoints.white[0] = BlueWhite->value();
    Endpoints.white[1] = GreenWhite->value();
    Endpoints.white[2] = RedWhite->value();
}

void TColorBrightnessDlg::GrabPreviewPatch() {
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, RgbOriginal, RgbPreview, &source_, &patch_);
}

void TColorBrightnessDlg::UpdatePreview() {
    GrabPreviewPatch();
    SetSliderQuietly(Brightness, 0);
    SetSliderQuietly(Contrast, 0);
    for (QSpinBox* f : {RedBlack, GreenBlack, BlueBlack}) {
        const QSignalBlocker block(f);
        f->setValue(0);
    }
    for (QSpinBox* f : {RedWhite, GreenWhite, BlueWhite}) {
        const QSignalBlocker block(f);
        f->setValue(255);
    }
    readEndpoints();
}

void TColorBrightnessDlg::preview() {
    if (!MainForm || !MainForm->ActiveChild()) return;
    GrabPreviewPatch();
    ColorEngine->AdjustBrightnessContrast(&RgbPreview->picture(), static_cast<float>(Brightness->value()),
                                          static_cast<float>(Contrast->value()), Endpoints);
    RgbPreview->Redraw();
}

void TColorBrightnessDlg::BrightnessChange() { preview(); }

void TColorBrightnessDlg::EndpointValueChanged() {
    readEndpoints();
    preview();
}

void TColorBrightnessDlg::pick(const QImage& from, Qt::MouseButton button, int x, int y) {
    if (from.isNull() || x < 0 || y < 0 || x >= from.width() || y >= from.height()) return;
    const QColor c = from.pixelColor(x, y);
    if (button == Qt::LeftButton) {
        RedWhite->setValue(c.red());
        GreenWhite->setValue(c.green());
        BlueWhite->setValue(c.blue());
    } else if (button == Qt::RightButton) {
        RedBlack->setValue(c.red());
        GreenBlack->setValue(c.green());
        BlueBlack->setValue(c.blue());
    }
}

void TColorBrightnessDlg::RgbPreviewImageMouseDown(Qt::MouseButton button, int x, int y) {
    // Copied first: picking redraws the preview.
    const QImage other = RgbOriginal->picture();
    pick(other, button, x, y);
}

void TColorBrightnessDlg::RgbOriginalImageMouseDown(Qt::MouseButton button, int x, int y) {
    const QImage other = RgbPreview->picture().copy();
    pick(other, button, x, y);
}

void TColorBrightnessDlg::FormShow() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    setWindowTitle(QStringLiteral("Brightness/Contrast - ") + c->windowTitle());
    UpdatePreview();
}

void TColorBrightnessDlg::ResetBtnClick() { UpdatePreview(); }

void TColorBrightnessDlg::OkBtnClick() {
    readEndpoints();
    const float brightness = static_cast<float>(Brightness->value());
    const float contrast = static_cast<float>(Contrast->value());
    const Endpoints_ e = Endpoints;
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::AdjustBrightnessContrast);
    cmd.color = [=](QImage& picture) { ColorEngine->AdjustBrightnessContrast(&picture, brightness, contrast, e); };
    // A failed command keeps the dialog open, its values as they were.
    if (!RunImageCommand(cmd)) return;
    UpdatePreview();
    accept();
}

void TColorBrightnessDlg::closeEvent(QCloseEvent* event) {
    RgbPreview->setPicture(QImage());
    RgbOriginal->setPicture(QImage());
    TToolForm<QDialog>::closeEvent(event);
}

void ColorBrightnessExecute() {
    TColorBrightnessDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
