#include "ProcessDialog.h"

#include "ChildWin.h"
#include "DialogButtons.h"

#include <QPushButton>
#include <QToolButton>

TProcessDialog::TProcessDialog(QWidget* owner, const QString& name, int helpContext,
                               const QString& cancelText)
    : TToolForm<QDialog>(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), name_(name) {
    setWindowTitle(name);
    SetHelpContext(helpContext);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    OkBtn->setToolTip(QStringLiteral("Apply Settings"));
    CancelBtn = new QPushButton(cancelText, this);
    CancelBtn->setToolTip(QStringLiteral("Close Dialog"));
    HelpBtn = MakeHelpToolButton(this);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [this] { ShowFormHelp(); });
}

void TProcessDialog::AddButtons(QBoxLayout* layout) {
    AddButtonRow(layout, HelpBtn, {OkBtn, CancelBtn});
}

void TProcessDialog::TitleFor(const TMDIChild* child) {
    if (child) setWindowTitle(name_ + QStringLiteral(" - ") + child->windowTitle());
}
