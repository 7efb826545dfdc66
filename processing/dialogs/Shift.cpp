#include "Shift.h"
#include "CommandGuard.h"

#include "BorderFill.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "GeometryDlgParts.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "RadioGroup.h"
#include "VexiImage.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TShiftDlg::TShiftDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Shift"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    ShiftX = geometrydlg::NumberField(this, "ShiftX", -1e7, 1e7, 3);
    ShiftY = geometrydlg::NumberField(this, "ShiftY", -1e7, 1e7, 3);
    ShiftInterpolation = new TRadioGroup(QStringLiteral("Interpolation"), geometrydlg::InterpolationItems(), 1, this);
    ShiftInterpolation->setObjectName(QStringLiteral("ShiftInterpolation"));
    Fill = new TBorderFillBox(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Shift x (pixels):"), ShiftX);
    form->addRow(QStringLiteral("Shift y (pixels):"), ShiftY);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ShiftInterpolation);
    layout->addWidget(Fill);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Cancel"), &OkBtn, &CancelBtn, &HelpBtn);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TShiftDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TShiftDlg::HelpBtnClick));
}

void TShiftDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Shift - ") + child->windowTitle());
    ShiftX->setValue(0.0);
    ShiftY->setValue(0.0);
    Fill->ShowFor(child->IsGray() ? child->File.get() : nullptr);
    // "Value" with 0.0: uncovered pixels become 0 unless the user chooses.
    if (child->IsGray()) Fill->SelectRule(TBorderFillBox::Value, false);
}

void TShiftDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const double dx = ShiftX->value(), dy = ShiftY->value();
    const int interp = ShiftInterpolation->ItemIndex();
    const float fill = Fill->FillValue();
    const QColor colour = Fill->FillColor();
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Shift");
    cmd.geometric = true;
    cmd.gray = [=](CCDFile& doc) { GrayEngine->ShiftImage(&doc, dx, dy, interp, fill); };
    cmd.color = [=](QImage& pic) { ColorEngine->ShiftImage(&pic, dx, dy, 0, interp, colour); };
    if (RunImageCommand(cmd, child)) accept();
}

void TShiftDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void ProcessShiftExecute() {
    TShiftDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
