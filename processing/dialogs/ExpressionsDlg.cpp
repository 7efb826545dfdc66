#include "ExpressionsDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "CommandFrame.h"
#include "DialogButtons.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "StExpression.h"
#include "VexiImage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TExpressionsDlg::TExpressionsDlg(QWidget* parent)
    : TToolForm<QDialog>(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Expressions"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    auto* grid = new QGridLayout;
    GrayExpression = new QLineEdit;
    grid->addWidget(new QLabel(QStringLiteral("Gray")), 0, 0);
    grid->addWidget(GrayExpression, 0, 1);
    auto channel = [&](int row, const QString& name, QCheckBox*& chk, QLineEdit*& edit) {
        chk = new QCheckBox(name);
        chk->setChecked(true);
        edit = new QLineEdit;
        grid->addWidget(chk, row, 0);
        grid->addWidget(edit, row, 1);
    };
    channel(1, QStringLiteral("Red"), RedExpChk, RedExpression);
    channel(2, QStringLiteral("Green"), GreenExpChk, GreenExpression);
    channel(3, QStringLiteral("Blue"), BlueExpChk, BlueExpression);
    for (QLineEdit* e : {GrayExpression, RedExpression, GreenExpression, BlueExpression})
        e->setMinimumWidth(320);
    NamesLabel = new QLabel;
    NamesLabel->setObjectName(QStringLiteral("NamesLabel"));
    NamesLabel->setWordWrap(true);
    NamesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(NamesLabel, 4, 0, 1, 2);
    showNames(true);

    HelpBtn = MakeHelpToolButton(this);
    ApplyBtn = new QPushButton(QStringLiteral("Apply"));
    ApplyBtn->setToolTip(QStringLiteral("Apply Settings"));
    ApplyBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    CloseBtn->setToolTip(QStringLiteral("Close Dialog"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch();
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ApplyBtn, &QPushButton::clicked, this, GuardedSlot(this, &TExpressionsDlg::ApplyBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TExpressionsDlg::HelpBtnClick));
}

void TExpressionsDlg::showNames(bool gray) {
    const QStringList names = gray ? VexiImage::ExpressionNames() : RGBImage::ExpressionNames();
    NamesLabel->setText(QStringLiteral("Names: ") + names.join(QStringLiteral(", ")) +
                        QStringLiteral("\nFunctions: ") + TStExpression::BuiltInFunctions().join(QStringLiteral("(), ")) +
                        QStringLiteral("()"));
}

void TExpressionsDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Expressions - ") + child->windowTitle());
    const bool gray = child->IsGray();
    showNames(gray);
    GrayExpression->setEnabled(gray);
    for (QLineEdit* e : {RedExpression, GreenExpression, BlueExpression})
        e->setEnabled(!gray);
    for (QCheckBox* c : {RedExpChk, GreenExpChk, BlueExpChk}) {
        c->setEnabled(!gray);
        c->setChecked(!gray);
    }
}

void TExpressionsDlg::ApplyBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    QString gray = GrayExpression->text();
    if (gray.isEmpty()) gray = QStringLiteral("pv");
    auto formula = [](QCheckBox* chk, QLineEdit* edit, const char* identity) {
        return chk->isChecked() && !edit->text().isEmpty() ? edit->text() : QString::fromLatin1(identity);
    };
    const QString red = formula(RedExpChk, RedExpression, "rpv");
    const QString green = formula(GreenExpChk, GreenExpression, "gpv");
    const QString blue = formula(BlueExpChk, BlueExpression, "bpv");
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Expressions");
    cmd.gray = [gray](CCDFile& doc) { GrayEngine->EvaluateExpression(&doc, gray); };
    cmd.color = [red, green, blue](QImage& picture) { ColorEngine->Evaluate(&picture, red, green, blue); };
    RunImageCommand(cmd, child);
}

void TExpressionsDlg::HelpBtnClick() {
    ShowFormHelp();
}

void ProcessExpressionsExecute() {
    TExpressionsDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
