// A plain evaluator that reads the text again for every value, computing as
// it parses: the yardstick for the compiled programs.
#pragma once

#include "StExpression.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

class ReferenceExpression {
public:
    std::map<QString, double> names; // lower-case

    double Evaluate(const QString& text) {
        text_ = text;
        pos_ = 1;
        defined_.clear();
        if (text.isEmpty()) throw EStExprError(stxEmptyExpression, 1);
        next();
        const double v = expression();
        if (tok_ != Eol) throw EStExprError(stxInvalidExpression, start_);
        return v;
    }

private:
    enum Tok { Eol, Num, Ident, LPar, RPar, Comma, Plus, Minus, Times, Div, Equal, Pow };

    QChar at(int p) const { return p <= text_.size() ? text_[p - 1] : QChar(0); }
    static bool letter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

    void next() {
        while (at(pos_) == u' ' || at(pos_) == u'\t')
            ++pos_;
        start_ = pos_;
        if (pos_ > text_.size()) {
            tok_ = Eol;
            return;
        }
        const QChar c = at(pos_);
        if (letter(c)) {
            ident_.clear();
            while (letter(at(pos_)) || digit(at(pos_)))
                ident_ += at(pos_++).toLower();
            tok_ = Ident;
            return;
        }
        if (digit(c) || c == u'.') {
            std::string s;
            while (digit(at(pos_)) || at(pos_) == u'.')
                s += char(at(pos_++).unicode());
            if (at(pos_) == u'e' || at(pos_) == u'E') {
                s += 'e';
                ++pos_;
                const QChar k = at(pos_);
                if (k == u'+' || k == u'-')
                    s += char(at(pos_++).unicode());
                else if (!digit(k) && k != u'.')
                    throw EStExprError(stxBadNumber, start_);
                while (digit(at(pos_)) || at(pos_) == u'.')
                    s += char(at(pos_++).unicode());
            }
            if (s[0] == '.') s = "0" + s;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), num_);
            if (ec != std::errc() || p != s.data() + s.size()) throw EStExprError(stxBadNumber, start_);
            tok_ = Num;
            return;
        }
        const QString ops = QStringLiteral("(),+-*/=^");
        const int i = static_cast<int>(ops.indexOf(c));
        if (i < 0) throw EStExprError(stxUnknownCharacter, start_);
        ++pos_;
        tok_ = static_cast<Tok>(LPar + i);
    }

    double check(double v) const {
        if (!std::isfinite(v)) throw EStExprError(stxNumericError, start_);
        return v;
    }

    double expression() {
        double l = term();
        while (tok_ == Plus || tok_ == Minus) {
            const bool plus = tok_ == Plus;
            next();
            const double r = term();
            l = check(plus ? l + r : l - r);
        }
        return l;
    }
    double term() {
        double l = factor();
        while (tok_ == Times || tok_ == Div) {
            const bool times = tok_ == Times;
            next();
            const double r = factor();
            l = check(times ? l * r : l / r);
        }
        return l;
    }
    double factor() {
        double b = base();
        if (tok_ == Pow) {
            next();
            const double e = factor();
            b = check(Power(b, e));
        }
        return b;
    }
    double base() {
        switch (tok_) {
        case Num: {
            const double v = num_;
            next();
            return v;
        }
        case Ident:
            return identifier();
        case LPar: {
            next();
            const double v = expression();
            if (tok_ != RPar) throw EStExprError(stxInvalidExpression, start_);
            next();
            return v;
        }
        case Plus:
        case Minus: {
            const bool minus = tok_ == Minus;
            next();
            const double v = factor();
            return minus ? check(-v) : v;
        }
        default:
            throw EStExprError(stxExpectedBase, start_);
        }
    }
    double identifier() {
        const QString name = ident_;
        const int at0 = start_;
        next();
        if (tok_ == Equal) {
            next();
            const double v = expression();
            if (names.count(name) || defined_.count(name) || function(name) >= 0 || name == u"pi")
                throw EStExprError(stxDuplicateIdentifier, at0);
            defined_[name] = v;
            return v;
        }
        if (auto it = defined_.find(name); it != defined_.end()) return it->second;
        if (auto it = names.find(name); it != names.end()) return it->second;
        if (name == u"pi") return std::numbers::pi;
        const int f = function(name);
        if (f < 0) throw EStExprError(stxUnknownIdentifier, at0);
        if (tok_ != LPar) throw EStExprError(stxLeftParenExpected, start_);
        next();
        const double a = expression();
        if (tok_ != RPar) throw EStExprError(stxRightParenExpected, start_);
        next();
        switch (f) {
        case 0:
            return check(std::fabs(a));
        case 1:
            return check(std::atan(a));
        case 2:
            return check(std::cos(a));
        case 3:
            return check(std::exp(a));
        case 4:
            return check(StFrac(a));
        case 5:
            return check(std::trunc(a));
        case 6:
            return check(StTrunc(a));
        case 7:
            return check(std::log(a));
        case 8:
            return check(StRound(a));
        case 9:
            return check(std::sin(a));
        case 10:
            return check(a * a);
        default:
            return check(std::sqrt(a));
        }
    }
    static int function(const QString& n) {
        static const char* fns[] = {"abs",   "arctan", "cos",   "exp", "frac", "int",
                                    "trunc", "ln",     "round", "sin", "sqr",  "sqrt"};
        for (int i = 0; i < 12; ++i)
            if (n == QLatin1String(fns[i])) return i;
        return -1;
    }

    QString text_;
    int pos_ = 1, start_ = 1;
    Tok tok_ = Eol;
    QString ident_;
    double num_ = 0;
    std::map<QString, double> defined_;
};
