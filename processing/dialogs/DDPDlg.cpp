#include "DDPDlg.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "FilterDialogParts.h"
#include "GeometryDlgParts.h"
#include "Main.h"
#include "ModalService.h"
#include "VexiImage.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// a and b are whole numbers: truncated toward zero, clamped into int.
int toInt(double v) {
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

} // namespace

TDDPDlg::TDDPDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("DDPDlg"));
    setWindowTitle(QStringLiteral("DDP"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    DDPRadius = filterdlg::Spin(this, "DDPRadius", 0.1, 100.0, 0.1, 2);
    DDPBackground = filterdlg::Spin(this, "DDPBackground", -FLT_MAX, FLT_MAX, 1.0, 1);
    DDPa = filterdlg::Spin(this, "DDPa", -FLT_MAX, FLT_MAX, 1.0, 1);
    DDPb = filterdlg::Spin(this, "DDPb", -FLT_MAX, FLT_MAX, 1.0, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Radius:"), DDPRadius);
    form->addRow(QStringLiteral("Background:"), DDPBackground);
    form->addRow(QStringLiteral("Bend (a):"), DDPa);
    form->addRow(QStringLiteral("Threshold (b):"), DDPb);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Cancel"), &OkBtn, &CancelBtn, &HelpBtn);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [this] { ShowHelpTopic(HelpContextId); });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TDDPDlg::OkBtnClick));
}

void TDDPDlg::FormShow() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    setWindowTitle(QStringLiteral("DDP - ") + c->windowTitle());
    const double background =
        c->IsGray() ? GrayEngine->SigmaClippedBackground(c->File.get(), 100.0f, 3.0f, 10) : 0.0;
    DDPBackground->setValue(background);
    DDPa->setValue(0.95 * background);
    DDPRadius->setValue(1.0);
    DDPb->setValue(10.0);
}

void TDDPDlg::OkBtnClick() {
    const auto radius = static_cast<float>(DDPRadius->value());
    const auto background = static_cast<float>(DDPBackground->value());
    const int a = toInt(DDPa->value()), b = toInt(DDPb->value());
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::DigitalDevelopment);
    cmd.gray = [=](CCDFile& doc) { GrayEngine->ApplyDDP(&doc, radius, background, a, b); };
    // A failed command keeps the dialog open, its values as they were.
    if (RunImageCommand(cmd)) accept();
}

void ProcessDDPExecute() {
    TDDPDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
