#include "NumberEdit.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Enough decimals that the spin box's own rounding to them never changes a
// value (the box rounds every value it is given to its decimals).
constexpr int kAllDecimals = DBL_MAX_10_EXP + DBL_DIG;

} // namespace

TNumberEdit::TNumberEdit(QWidget* parent, int minDecimals) : TNumberEdit(parent, -FLT_MAX, FLT_MAX, 1.0, minDecimals) {}

TNumberEdit::TNumberEdit(QWidget* parent, double lo, double hi, double step, int minDecimals)
    : QDoubleSpinBox(parent), minDecimals_(minDecimals) {
    setLocale(QLocale::c());
    setDecimals(kAllDecimals);
    setRange(lo, hi);
    setSingleStep(step);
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

QString TNumberEdit::textFromValue(double value) const {
    // Seven significant digits, the shortest form (0.005, 0.00012345,
    // 1.2345e-07, 17.25), with at least the display format's decimals.
    QString text = QLocale::c().toString(value, 'g', FLT_DIG + 1);
    if (minDecimals_ > 0 && !text.contains(QLatin1Char('e'))) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const qsizetype have = dot < 0 ? 0 : text.size() - dot - 1;
        if (dot < 0) text += QLatin1Char('.');
        if (have < minDecimals_) text += QString(minDecimals_ - have, QLatin1Char('0'));
    }
    return text;
}

bool TNumberEdit::parse(const QString& text, double* value) {
    const std::string t = text.trimmed().toStdString();
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    const auto res = std::from_chars(b, t.data() + t.size(), *value);
    return res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(*value);
}

double TNumberEdit::valueFromText(const QString& text) const {
    // The shown text of a value the program set stands for that value, not
    // for its seven-digit rounding.
    if (hasExact_ && text == textFromValue(exact_)) return exact_;
    double v = 0.0;
    if (!parse(text, &v)) return value();
    return v;
}

QValidator::State TNumberEdit::validate(QString& text, int& pos) const {
    Q_UNUSED(pos);
    double v = 0.0;
    if (parse(text, &v)) return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    // What typing passes through on the way to a number: "", "-", "1.",
    // ".", "2e", "2e-".
    static const QRegularExpression partial(QStringLiteral("^\\s*[+-]?(\\d*\\.?\\d*)([eE][+-]?\\d*)?\\s*$"));
    return partial.match(text).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void TNumberEdit::fixup(QString& text) const {
    // A text left unfinished goes back to the value the field holds.
    double v = 0.0;
    if (!parse(text, &v) || v < minimum() || v > maximum()) text = textFromValue(value());
}
