#include "NumberEdit.h"

#include <QSignalBlocker>

#include <cfloat>

TNumberEdit::TNumberEdit(int decimals, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(decimals);
    setRange(-static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
    setLocale(QLocale::c());
    setAccelerated(true);
    setKeyboardTracking(false);
}

void TNumberEdit::SetExact(double value) {
    const QSignalBlocker block(this);
    setValue(value);
    exact_ = value;
    shown_ = this->value();
    hasExact_ = true;
}

double TNumberEdit::Exact() const {
    if (hasExact_ && value() == shown_) return exact_;
    return value();
}
