// Pieces the filter dialogs build alike: the OK/Cancel box,
// number fields, and the custom filters' kernel grid with its name row.
#pragma once

#include <QString>

class QBoxLayout;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace filterdlg {

// A float field (TNumberEdit): `minDecimals` the fewest decimals it shows.
QDoubleSpinBox* Spin(QWidget* parent, const char* name, double lo, double hi, double step, int minDecimals);

// A side x side grid of "0" cells, without headers or scroll bars.
QTableWidget* KernelGrid(QWidget* parent, const char* name, int side);

// The cell text at column, row ("" for a missing cell).
QString GridCell(const QTableWidget* grid, int column, int row);

// "Name:" [combo] [Save] [Reset].
QHBoxLayout* NameRow(QWidget* parent, QComboBox* names, QPushButton* save, QPushButton* reset);

// A stretch, then OK, Cancel and help.
QHBoxLayout* OkCancelHelpRow(QPushButton* ok, QPushButton* cancel, QPushButton* help);

} // namespace filterdlg
