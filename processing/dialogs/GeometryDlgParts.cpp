#include "GeometryDlgParts.h"

#include "DialogButtons.h"
#include "NumberEdit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

namespace geometrydlg {

QDoubleSpinBox* NumberField(QWidget* parent, const char* name, double min, double max, int minDecimals) {
    auto* f = new TNumberEdit(parent, min, max, 1.0, minDecimals);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

QStringList InterpolationItems() {
    return {QStringLiteral("Nearest neighbor"), QStringLiteral("Linear interpolation"),
            QStringLiteral("Cubic interpolation")};
}

void AddButtons(QDialog* dialog, QBoxLayout* layout, const QString& cancelCaption, QPushButton** ok,
                QPushButton** cancel, QToolButton** help) {
    *ok = new QPushButton(QStringLiteral("OK"), dialog);
    (*ok)->setObjectName(QStringLiteral("OkBtn"));
    (*ok)->setDefault(true);
    (*ok)->setToolTip(QStringLiteral("Apply Settings"));
    *cancel = new QPushButton(cancelCaption, dialog);
    (*cancel)->setObjectName(QStringLiteral("CancelBtn"));
    (*cancel)->setAutoDefault(false);
    (*cancel)->setToolTip(QStringLiteral("Close Dialog"));
    *help = MakeHelpToolButton(dialog);
    AddButtonRow(layout, *help, {*ok, *cancel});
}

} // namespace geometrydlg
