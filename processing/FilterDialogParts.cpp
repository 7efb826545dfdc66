#include "FilterDialogParts.h"

#include "NumberEdit.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace filterdlg {

QDoubleSpinBox* Spin(QWidget* parent, const char* name, double lo, double hi, double step, int minDecimals) {
    auto* s = new TNumberEdit(parent, lo, hi, step, minDecimals);
    s->setObjectName(QString::fromUtf8(name));
    return s;
}

QTableWidget* KernelGrid(QWidget* parent, const char* name, int side) {
    auto* grid = new QTableWidget(side, side, parent);
    grid->setObjectName(QString::fromUtf8(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(30);
    grid->verticalHeader()->setDefaultSectionSize(15);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setTabKeyNavigation(true);
    grid->setMinimumSize(30 * side + 4, 15 * side + 4);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            grid->setItem(i, j, new QTableWidgetItem(QStringLiteral("0")));
    return grid;
}

QString GridCell(const QTableWidget* grid, int column, int row) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

QHBoxLayout* NameRow(QWidget* parent, QComboBox* names, QPushButton* save, QPushButton* reset) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Name:"), parent));
    row->addWidget(names, 1);
    row->addWidget(save);
    row->addWidget(reset);
    return row;
}

QHBoxLayout* OkCancelHelpRow(QPushButton* ok, QPushButton* cancel, QPushButton* help) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

} // namespace filterdlg
