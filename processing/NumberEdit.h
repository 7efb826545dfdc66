// The number edit of the processing dialogs: a spin box over the whole float
// range that holds the exact value the program gave it until the user edits
// it, so a field started at an image's minimum hands back that minimum and
// not its rounding to the shown decimals.
#pragma once

#include <QDoubleSpinBox>

class TNumberEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TNumberEdit(int decimals, QWidget* parent = nullptr);

    // Shows value (rounded to the decimals) and remembers it exactly; emits
    // no change.
    void SetExact(double value);
    // The remembered value while the shown one is still its rounding, else
    // the shown value.
    double Exact() const;

private:
    double exact_ = 0.0;
    double shown_ = 0.0;
    bool hasExact_ = false;
};
