#include "ColorHLSDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandFrame.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PreviewPatch.h"
#include "RGBImage.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TColorHLSDlg::TColorHLSDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("ColorHLSDlg"));
    setWindowTitle(QStringLiteral("Hue/Lightness/Saturation"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    HelpBtn = button(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));
    OkBtn = button(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    ResetBtn = button(this, "ResetBtn", QStringLiteral("Reset"), QStringLiteral("Reset Dialog"));
    HLS_Preview = MakePatchView(this, "HLS_Preview", QStringLiteral("Preview Image"));
    HLS_Original = MakePatchView(this, "HLS_Original", QStringLiteral("Original Image"));
    QLabel *hueValue = nullptr, *lightValue = nullptr, *satValue = nullptr;
    HLS_Hue = MakeValueSlider(this, "HLS_Hue", -180, 180, QStringLiteral("Hue"), &hueValue);
    HLS_Lightness = MakeValueSlider(this, "HLS_Lightness", -100, 100, QStringLiteral("Lightness"), &lightValue);
    HLS_Saturation = MakeValueSlider(this, "HLS_Saturation", -100, 100, QStringLiteral("Saturation"), &satValue);

    auto* views = new QHBoxLayout;
    views->addWidget(HLS_Original);
    views->addWidget(HLS_Preview);
    auto* sliders = new QGridLayout;
    QSlider* s[3] = {HLS_Hue, HLS_Lightness, HLS_Saturation};
    QLabel* v[3] = {hueValue, lightValue, satValue};
    for (int i = 0; i < 3; ++i) {
        sliders->addWidget(s[i], i, 0);
        sliders->addWidget(v[i], i, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addLayout(sliders);
    layout->addLayout(buttons);

    for (QSlider* slider : s) connect(slider, &QSlider::valueChanged, this, &TColorHLSDlg::ApplyPreview);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorHLSDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TColorHLSDlg::ResetBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
}

void TColorHLSDlg::GrabPreviewPatch() {
    ::GrabPreviewPatch(MainForm ? MainForm->ActiveChild() : nullptr, HLS_Original, HLS_Preview, &source_, &patch_);
}

void TColorHLSDlg::UpdatePreview() {
    GrabPreviewPatch();
    // Quietly: the patch is shown as it is, not run through a zero adjustment.
    for (QSlider* s : {HLS_Hue, HLS_Lightness, HLS_Saturation}) SetSliderQuietly(s, 0);
}

void TColorHLSDlg::ApplyPreview() {
    if (!MainForm || !MainForm->ActiveChild()) return;
    GrabPreviewPatch();
    ColorEngine->AdjustHLS(&HLS_Preview->picture(), HLS_Hue->value(), HLS_Lightness->value() * 0.01f,
                           HLS_Saturation->value() * 0.01f);
    HLS_Preview->Redraw();
}

void TColorHLSDlg::FormShow() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    setWindowTitle(QStringLiteral("Hue/Lightness/Saturation - ") + c->windowTitle());
    UpdatePreview();
}

void TColorHLSDlg::ResetBtnClick() { UpdatePreview(); }

void TColorHLSDlg::OkBtnClick() {
    const int hue = HLS_Hue->value();
    const float lightness = HLS_Lightness->value() * 0.01f, saturation = HLS_Saturation->value() * 0.01f;
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::AdjustHLS);
    cmd.color = [=](QImage& picture) { ColorEngine->AdjustHLS(&picture, hue, lightness, saturation); };
    // A failed command keeps the dialog open, its values as they were.
    if (!RunImageCommand(cmd)) return;
    UpdatePreview();
    accept();
}

void TColorHLSDlg::closeEvent(QCloseEvent* event) {
    HLS_Preview->setPicture(QImage());
    HLS_Original->setPicture(QImage());
    TToolForm<QDialog>::closeEvent(event);
}

void ColorHLSExecute() {
    TColorHLSDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
