#include "NumberEdit.h"

#include <QSignalBlocker>

TNumberEdit::TNumberEdit(int decimals, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(decimals);
    // Wide enough for any frame's values while keeping the field a sensible
    // width (its size follows the longest number of its range); a starting
    // value beyond it is still handed back exactly by Exact().
    setRange(-1e15, 1e15);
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
