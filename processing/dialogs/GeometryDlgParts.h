// Small builders shared by the geometry dialogs: number fields in the C
// locale, the interpolation items and the OK / Cancel / Help row.
#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QDialog;
class QDoubleSpinBox;
class QPushButton;
class QToolButton;
class QWidget;

namespace geometrydlg {

// A float field (TNumberEdit): `minDecimals` the fewest decimals it shows.
QDoubleSpinBox* NumberField(QWidget* parent, const char* name, double min, double max, int minDecimals = 0);
// "Nearest neighbor", "Linear interpolation", "Cubic interpolation".
QStringList InterpolationItems();
// OK (default, hint "Apply Settings"), the cancel button under its caption
// (hint "Close Dialog") and the help button (hint "Help").
void AddButtons(QDialog* dialog, QBoxLayout* layout, const QString& cancelCaption, QPushButton** ok,
                QPushButton** cancel, QToolButton** help);

} // namespace geometrydlg
