#include "UnsharpMaskDlg.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "FilterDialogParts.h"
#include "GeometryDlgParts.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>

TUnsharpMaskDlg::TUnsharpMaskDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("UnsharpMaskDlg"));
    setWindowTitle(QStringLiteral("Unsharp Mask"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    UnsharpMaskRadius = filterdlg::Spin(this, "UnsharpMaskRadius", 0.1, 100.0, 0.1, 2);
    UnsharpMaskScalingFactor = filterdlg::Spin(this, "UnsharpMaskScalingFactor", 0.1, 10.0, 0.1, 2);
    UnsharpMaskThreshold = filterdlg::Spin(this, "UnsharpMaskThreshold", -FLT_MAX, FLT_MAX, 1.0, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Radius:"), UnsharpMaskRadius);
    form->addRow(QStringLiteral("Scaling Factor:"), UnsharpMaskScalingFactor);
    form->addRow(QStringLiteral("Threshold:"), UnsharpMaskThreshold);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Cancel"), &OkBtn, &CancelBtn, &HelpBtn);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [this] { ShowHelpTopic(HelpContextId); });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TUnsharpMaskDlg::OkBtnClick));
}

void TUnsharpMaskDlg::FormShow() {
    if (TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr)
        setWindowTitle(QStringLiteral("Unsharp Mask - ") + c->windowTitle());
    UnsharpMaskRadius->setValue(1.0);
    UnsharpMaskScalingFactor->setValue(1.0);
    UnsharpMaskThreshold->setValue(10.0);
}

void TUnsharpMaskDlg::OkBtnClick() {
    const auto radius = static_cast<float>(UnsharpMaskRadius->value());
    const auto amount = static_cast<float>(UnsharpMaskScalingFactor->value());
    const auto threshold = static_cast<float>(UnsharpMaskThreshold->value());
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::UnsharpMask);
    cmd.gray = [=](CCDFile& doc) { GrayEngine->ApplyUnsharpMask(&doc, radius, amount, threshold); };
    cmd.color = [=](QImage& picture) { ColorEngine->ApplyUnsharpMask(&picture, radius, amount, threshold); };
    // A failed command keeps the dialog open, its values as they were.
    if (RunImageCommand(cmd)) accept();
}

void ProcessUnsharpMaskExecute() {
    TUnsharpMaskDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
