#include "FilterDialogParts.h"

#include "NumberEdit.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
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
    // Cells wide and high enough for a weight such as "-12.25" at the
    // program's font, with the cell's own padding and the editor's frame.
    const QFontMetrics fm(grid->font());
    const int cellWidth = fm.horizontalAdvance(QStringLiteral("-12.25")) + 14;
    const int cellHeight = fm.height() + 8;
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->horizontalHeader()->setDefaultSectionSize(cellWidth);
    grid->verticalHeader()->setDefaultSectionSize(cellHeight);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setTabKeyNavigation(true);
    const int frame = 2 * grid->frameWidth();
    grid->setMinimumSize(cellWidth * side + frame, cellHeight * side + frame);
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
