#include "UnsharpMaskDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>

namespace {

QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double step, int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    return s;
}

} // namespace

TUnsharpMaskDlg::TUnsharpMaskDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("UnsharpMaskDlg"));
    setWindowTitle(QStringLiteral("Unsharp Mask"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    UnsharpMaskRadius = spin(this, "UnsharpMaskRadius", 0.1, 100.0, 0.1, 2);
    UnsharpMaskScalingFactor = spin(this, "UnsharpMaskScalingFactor", 0.1, 10.0, 0.1, 2);
    UnsharpMaskThreshold = spin(this, "UnsharpMaskThreshold", -FLT_MAX, FLT_MAX, 1.0, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Radius:"), UnsharpMaskRadius);
    form->addRow(QStringLiteral("Scaling Factor:"), UnsharpMaskScalingFactor);
    form->addRow(QStringLiteral("Threshold:"), UnsharpMaskThreshold);
    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    OkBtn->setToolTip(QStringLiteral("Apply Settings"));
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("Close Dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TUnsharpMaskDlg::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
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
    RunImageCommand(cmd);
    accept();
}

void ProcessUnsharpMaskExecute() {
    TUnsharpMaskDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
