#include "PixelMath.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "NumberEdit.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TPixelMathDlg::TPixelMathDlg(QWidget* owner)
    : TProcessDialog(owner, QStringLiteral("Pixel Math"), HelpContextId) {
    auto* layout = new QVBoxLayout(this);
    auto* ops = new QGroupBox(QStringLiteral("Operation"), this);
    auto* opsLayout = new QVBoxLayout(ops);
    OperationGrp = new QButtonGroup(this);
    const char* items[] = {"Add", "Subtract", "Multiple", "Divide"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(items[i]), ops);
        OperationGrp->addButton(b, i);
        opsLayout->addWidget(b);
    }
    layout->addWidget(ops);
    auto* constant = new QGroupBox(QStringLiteral("Constant"), this);
    auto* form = new QFormLayout(constant);
    ConstantValue = new TNumberEdit(constant, 2);
    form->addRow(QStringLiteral("Value:"), ConstantValue);
    layout->addWidget(constant);
    AddButtons(layout);
    // Without an operation OK would only flag the image for nothing.
    OkBtn->setEnabled(false);
    connect(OperationGrp, &QButtonGroup::idClicked, this, [this](int) { OkBtn->setEnabled(true); });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TPixelMathDlg::OkBtnClick));
}

int TPixelMathDlg::SelectedOperation() const {
    return OperationGrp->checkedId();
}

void TPixelMathDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    TitleFor(child);
    ConstantValue->SetExact(0.0);
}

void TPixelMathDlg::OkBtnClick() {
    const int op = SelectedOperation();
    if (op == opNone || !MainForm || !MainForm->ActiveChild()) return;
    const float value = static_cast<float>(ConstantValue->Exact());
    // Refused here, before any snapshot or flag: dividing by 0 changes nothing.
    if (op == opDivide && value == 0.0f) {
        MessageService::error(this, QString::fromUtf8(kDivideByZeroMessage));
        return;
    }
    ImageCommand cmd{UndoCaption::PixelMath, false, {}, {}};
    switch (op) {
    case opAdd:
        cmd.gray = [value](CCDFile& d) { GrayEngine->AddScalar(&d, value); };
        cmd.color = [value](QImage& p) { ColorEngine->AddScalar(&p, value); };
        break;
    case opSubtract:
        cmd.gray = [value](CCDFile& d) { GrayEngine->SubtractScalar(&d, value); };
        cmd.color = [value](QImage& p) { ColorEngine->SubtractScalar(&p, value); };
        break;
    case opMultiply:
        cmd.gray = [value](CCDFile& d) { GrayEngine->MultiplyScalar(&d, value); };
        cmd.color = [value](QImage& p) { ColorEngine->MultiplyScalar(&p, value); };
        break;
    default:
        cmd.gray = [value](CCDFile& d) { GrayEngine->DivideScalar(&d, value); };
        cmd.color = [value](QImage& p) { ColorEngine->DivideScalar(&p, value); };
        break;
    }
    if (RunImageCommand(cmd)) accept();
}

void PixelMathCommand() {
    TPixelMathDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
