#include "DDPDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Main.h"
#include "ModalService.h"
#include "VexiImage.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double step, int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    return s;
}

// a and b are whole numbers: truncated toward zero, clamped into int.
int toInt(double v) {
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

} // namespace

TDDPDlg::TDDPDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("DDPDlg"));
    setWindowTitle(QStringLiteral("DDP"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    DDPRadius = spin(this, "DDPRadius", 0.1, 100.0, 0.1, 2);
    DDPBackground = spin(this, "DDPBackground", -FLT_MAX, FLT_MAX, 1.0, 1);
    DDPa = spin(this, "DDPa", -FLT_MAX, FLT_MAX, 1.0, 1);
    DDPb = spin(this, "DDPb", -FLT_MAX, FLT_MAX, 1.0, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Radius:"), DDPRadius);
    form->addRow(QStringLiteral("Background:"), DDPBackground);
    form->addRow(QStringLiteral("Bend (a):"), DDPa);
    form->addRow(QStringLiteral("Threshold (b):"), DDPb);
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
    connect(OkBtn, &QPushButton::clicked, this, &TDDPDlg::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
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
    RunImageCommand(cmd);
    accept();
}

void ProcessDDPExecute() {
    TDDPDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
