#include "ScanSourceDlg.h"

#include "CommandGuard.h"
#include "ModalService.h"
#include "Scanner.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TScanSourceDlg::TScanSourceDlg(TScanner& scanner, QWidget* parent) : QDialog(parent), scanner_(scanner) {
    setObjectName(QStringLiteral("ScanSourceDlg"));
    setWindowTitle(QStringLiteral("Select Source"));

    SourceList = new QTreeWidget(this);
    SourceList->setObjectName(QStringLiteral("SourceList"));
    SourceList->setHeaderLabels(
        {QStringLiteral("Vendor"), QStringLiteral("Model"), QStringLiteral("Device")});
    SourceList->setRootIsDecorated(false);
    SourceList->setSelectionMode(QAbstractItemView::SingleSelection);
    SourceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* buttons = new QDialogButtonBox(this);
    SelectBtn = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    SelectBtn->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SourceList);
    layout->addWidget(buttons);
    resize(460, 260);

    // The current source is offered first; without one, the first device.
    const QString current = scanner_.ConfiguredSource();
    for (const ScanDevice& d : scanner_.Devices()) {
        auto* item = new QTreeWidgetItem(SourceList, {d.vendor, d.model, d.name});
        if (d.name == current && !SourceList->currentItem()) SourceList->setCurrentItem(item);
    }

    connect(SourceList, &QTreeWidget::itemSelectionChanged, this, &TScanSourceDlg::SourceListSelectionChange);
    connect(SourceList, &QTreeWidget::itemDoubleClicked, this, &TScanSourceDlg::SelectBtnClick);
    connect(SelectBtn, &QPushButton::clicked, this, GuardedSlot(this, &TScanSourceDlg::SelectBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    SourceListSelectionChange();
}

void TScanSourceDlg::SourceListSelectionChange() {
    SelectBtn->setEnabled(!SourceList->selectedItems().isEmpty());
}

void TScanSourceDlg::SelectBtnClick() {
    const QList<QTreeWidgetItem*> picked = SourceList->selectedItems();
    if (picked.isEmpty()) return;
    scanner_.SetSource(picked.front()->text(2));
    accept();
}

bool TScanSourceDlg::Execute(TScanner& scanner, QWidget* parent) {
    TScanSourceDlg dlg(scanner, parent);
    return ModalService::exec(&dlg) == QDialog::Accepted;
}
