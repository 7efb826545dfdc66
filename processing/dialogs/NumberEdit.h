// The number field of the processing dialogs: a spin box that takes and
// shows what a float holds - up to seven significant digits, exponent
// notation too ("1.2345e-4"), always in the C locale - instead of a fixed
// number of decimals that would cut 0.005 to 0.00. It holds the exact value
// the program gave it until the user edits it, so a field started at an
// image's minimum hands back that minimum and not its shown rounding.
#pragma once

#include <QDoubleSpinBox>

class TNumberEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    // Over the whole float range, steps of 1. `minDecimals`: the fewest
    // decimals shown (the field's display format, "##0.0" is 1); more show
    // when the value has them.
    explicit TNumberEdit(QWidget* parent = nullptr, int minDecimals = 0);
    // Over lo..hi with the given arrow step.
    TNumberEdit(QWidget* parent, double lo, double hi, double step, int minDecimals = 0);

    // Shows value and remembers it exactly; emits no change.
    void SetExact(double value);
    // The remembered value while the shown one is still it, else the shown
    // value.
    double Exact() const;

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

private:
    // The number a whole text stands for, or false.
    static bool parse(const QString& text, double* value);

    int minDecimals_ = 0;
    double exact_ = 0.0;
    double shown_ = 0.0;
    bool hasExact_ = false;
};
