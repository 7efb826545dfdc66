#include "Rotate.h"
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

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TRotateDlg::TRotateDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Rotate"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    RotateAngle = geometrydlg::NumberField(this, "RotateAngle", -360.0, 360.0, 1);
    RotateAngle->setSingleStep(1.0);
    RotateInterpolation = new TRadioGroup(QStringLiteral("Interpolation"), geometrydlg::InterpolationItems(), 1, this);
    RotateInterpolation->setObjectName(QStringLiteral("RotateInterpolation"));
    RotateResize = new QCheckBox(QStringLiteral("Resize window to fit"), this);
    RotateResize->setObjectName(QStringLiteral("RotateResize"));
    RotateResize->setChecked(true);
    RotateX = geometrydlg::NumberField(this, "RotateX", -1e7, 1e7, 3);
    RotateY = geometrydlg::NumberField(this, "RotateY", -1e7, 1e7, 3);
    Fill = new TBorderFillBox(this);

    auto* angle = new QFormLayout;
    angle->addRow(QStringLiteral("Angle:"), RotateAngle);
    auto* centre = new QGroupBox(QStringLiteral("Center of rotation"), this);
    auto* centreForm = new QFormLayout(centre);
    centreForm->addRow(QStringLiteral("X:"), RotateX);
    centreForm->addRow(QStringLiteral("Y:"), RotateY);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(angle);
    layout->addWidget(RotateInterpolation);
    layout->addWidget(RotateResize);
    layout->addWidget(centre);
    layout->addWidget(Fill);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Cancel"), &OkBtn, &CancelBtn, &HelpBtn);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRotateDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TRotateDlg::HelpBtnClick));
}

void TRotateDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Rotate - ") + child->windowTitle());
    RotateAngle->setValue(0.0);
    const QSize size = child->ImageSize();
    RotateX->setValue(size.width() * 0.5);
    RotateY->setValue(size.height() * 0.5);
    Fill->ShowFor(child->IsGray() ? child->File.get() : nullptr);
    if (child->IsGray()) Fill->SelectRule(TBorderFillBox::Median, true);
}

void TRotateDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const double cx = RotateX->value(), cy = RotateY->value(), angle = RotateAngle->value();
    const int interp = RotateInterpolation->ItemIndex();
    const bool enlarge = RotateResize->isChecked();
    const float fill = Fill->FillValue();
    const QColor colour = Fill->FillColor();
    const QSize size = child->ImageSize();
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Rotate");
    cmd.geometric = true;
    cmd.check = [=] { VexiImage::RotatedSize(size.width(), size.height(), angle, enlarge, nullptr, nullptr); };
    cmd.gray = [=](CCDFile& doc) { GrayEngine->RotateImage(&doc, cx, cy, angle, interp, enlarge, fill); };
    cmd.color = [=](QImage& pic) { ColorEngine->RotateImage(&pic, cx, cy, angle, interp, enlarge, colour); };
    if (RunImageCommand(cmd, child)) accept();
}

void TRotateDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void ProcessRotateExecute() {
    TRotateDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
