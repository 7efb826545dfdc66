#include "StExpression.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwo63 = 9223372036854775808.0;
// Deep enough for any formula a person writes, shallow enough for the stack.
constexpr int kMaxDepth = 200;

enum Op {
    opAdd,
    opSub,
    opMul,
    opDiv,
    opPow,
    opNeg,
    opAbs,
    opArctan,
    opCos,
    opExp,
    opFrac,
    opInt,
    opTrunc,
    opLn,
    opRound,
    opSin,
    opSqr,
    opSqrt,
    opCall0,
    opCall1,
    opCall2,
    opCall3,
    opAsk,
    opRaise,
};

enum IdentKind { ikConstant, ikVariable, ikFunction, ikBuiltin };

enum Tok {
    tkEol,
    tkNum,
    tkIdent,
    tkLPar,
    tkRPar,
    tkComma,
    tkPlus,
    tkMinus,
    tkTimes,
    tkDiv,
    tkEqual,
    tkPower
};

bool isLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}
bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads a collected number text ("12", "12.", "0.5", "1.5e3", "2E-3").
// Overflow is an error; a value too small for a double is 0.
bool parseNumber(const std::string& text, double* value) {
    const char* b = text.data();
    const char* e = b + text.size();
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ptr != e) return false;
    if (ec == std::errc::result_out_of_range) {
        // Decide between underflow and overflow by the decimal magnitude.
        long long mag = 0;
        std::size_t i = 0;
        while (i < text.size() && (text[i] == '0' || text[i] == '.')) {
            if (text[i] == '.') {
                ++i;
                while (i < text.size() && text[i] == '0') {
                    --mag;
                    ++i;
                }
                break;
            }
            ++i;
        }
        for (std::size_t j = 0; j < text.size() && text[j] != '.' && text[j] != 'e' && text[j] != 'E'; ++j)
            ++mag;
        const std::size_t ep = text.find_first_of("eE");
        if (ep != std::string::npos) {
            long long ex = 0;
            bool neg = false;
            for (std::size_t j = ep + 1; j < text.size(); ++j) {
                if (text[j] == '-')
                    neg = true;
                else if (text[j] >= '0' && text[j] <= '9')
                    ex = std::min<long long>(ex * 10 + (text[j] - '0'), 1LL << 40);
            }
            mag += neg ? -ex : ex;
        }
        if (mag > 0) return false;
        v = 0.0;
    } else if (ec != std::errc()) {
        return false;
    }
    *value = v;
    return true;
}

} // namespace

struct TStExpression::IdentRec {
    QString name;
    IdentKind kind = ikConstant;
    double value = 0.0;
    int slot = -1;
    int params = 0;
    int builtin = 0;
    std::function<double(const double*)> fn;
};

const char* StExprErrorMessage(int code) {
    switch (code) {
    case stxEmptyExpression:
        return "Empty expression";
    case stxBadNumber:
        return "Error in floating point number";
    case stxUnknownCharacter:
        return "Unknown character";
    case stxExpectedBase:
        return "Expected function, number, sign, or (";
    case stxNumericError:
        return "Numeric error";
    case stxInvalidExpression:
        return "Invalid expression";
    case stxTooDeep:
        return "Expression nested too deeply";
    case stxUnknownIdentifier:
        return "Unknown function identifier";
    case stxLeftParenExpected:
        return "Left parenthesis expected";
    case stxRightParenExpected:
        return "Right parenthesis expected";
    case stxListSeparatorExpected:
        return "List separator expected";
    case stxDuplicateIdentifier:
        return "Duplicate identifier";
    default:
        return "Expression error";
    }
}

EStExprError::EStExprError(int code, int column)
    : Exception(StExprErrorMessage(code)), code_(code), column_(column) {}

double IntPower(double base, long long n) {
    unsigned long long m =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    double r = 1.0;
    while (m) {
        if (m & 1) r *= base;
        m >>= 1;
        if (m) base *= base;
    }
    return n < 0 ? 1.0 / r : r;
}

double Power(double base, double exponent) {
    if (exponent == 0.0) return 1.0;
    if (base == 0.0 && exponent > 0.0) return 0.0;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0)
        return IntPower(base, static_cast<long long>(exponent));
    if (!(base > 0.0)) return kNaN;
    return std::pow(base, exponent);
}

double StTrunc(double v) {
    return (v >= -kTwo63 && v < kTwo63) ? std::trunc(v) : kNaN;
}

double StRound(double v) {
    return (v >= -kTwo63 && v < kTwo63) ? std::nearbyint(v) : kNaN;
}

double StFrac(double v) {
    return v - std::trunc(v);
}

// ---------------------------------------------------------------- compiler

// One pass over the text, as an evaluator would read it, emitting an
// instruction wherever a value is computed. An error becomes a raise
// instruction at that point, so the program fails exactly where reading
// and evaluating the text in one pass would (an earlier numeric error
// first).
class StCompiler {
public:
    using Operand = TStProgram::Operand;
    using Kind = TStProgram::Kind;

    StCompiler(const TStExpression& owner, const std::vector<TStExpression::IdentRec>& idents,
               TStProgram& prog)
        : owner_(owner), idents_(idents), p_(prog), text_(owner.Expression) {}

    void compile() {
        try {
            if (text_.isEmpty()) fail(stxEmptyExpression, 1);
            next();
            Operand r = expression();
            if (tok_ != tkEol) fail(stxInvalidExpression, start_);
            p_.result_ = r;
        } catch (const Stop&) {
        }
    }

private:
    struct Stop {};

    [[noreturn]] void fail(int code, int column) {
        TStProgram::Instr in;
        in.op = opRaise;
        in.code = code;
        in.column = column;
        p_.code_.push_back(in);
        throw Stop{};
    }

    QChar at(int pos) const { return pos <= text_.size() ? text_[pos - 1] : QChar(0); }

    void next() {
        while (pos_ <= text_.size() && (at(pos_) == u' ' || at(pos_) == u'\t'))
            ++pos_;
        start_ = pos_;
        tokText_.clear();
        if (pos_ > text_.size()) {
            tok_ = tkEol;
            return;
        }
        const QChar c = at(pos_);
        if (isLetter(c)) {
            while (pos_ <= text_.size() && (isLetter(at(pos_)) || isDigit(at(pos_)))) {
                tokText_ += at(pos_).toLower();
                ++pos_;
            }
            tok_ = tkIdent;
            return;
        }
        if (isDigit(c) || c == u'.') {
            std::string num;
            auto digitsAndPoints = [&] {
                while (pos_ <= text_.size() && (isDigit(at(pos_)) || at(pos_) == u'.'))
                    num += static_cast<char>(at(pos_++).unicode());
            };
            digitsAndPoints();
            if (at(pos_) == u'e' || at(pos_) == u'E') {
                num += 'e';
                ++pos_;
                const QChar s = at(pos_);
                if (s == u'+' || s == u'-') {
                    num += static_cast<char>(s.unicode());
                    ++pos_;
                } else if (!isDigit(s) && s != u'.') {
                    fail(stxBadNumber, start_);
                }
                digitsAndPoints();
            }
            if (num[0] == '.') num.insert(num.begin(), '0');
            if (!parseNumber(num, &number_)) fail(stxBadNumber, start_);
            tok_ = tkNum;
            return;
        }
        static const char ops[] = "(),+-*/=^";
        static const Tok kinds[] = {tkLPar,  tkRPar, tkComma, tkPlus, tkMinus,
                                    tkTimes, tkDiv,  tkEqual, tkPower};
        for (int i = 0; i < 9; ++i)
            if (c == QChar(ops[i])) {
                ++pos_;
                tok_ = kinds[i];
                return;
            }
        fail(stxUnknownCharacter, start_);
    }

    Operand constant(double v) {
        p_.consts_.push_back(v);
        return {Kind::Const, static_cast<int>(p_.consts_.size()) - 1};
    }

    // Folds an operation of constants when it succeeds; a failing one stays
    // an instruction so that it fails in its place.
    Operand put(int op, Operand a, Operand b = {}, Operand c = {}, int fn = -1) {
        TStProgram::Instr in;
        in.op = op;
        in.a = a;
        in.b = b;
        in.c = c;
        in.fn = fn;
        in.column = start_;
        const bool foldable = op < opCall0 && a.kind == Kind::Const && (op >= opNeg || b.kind == Kind::Const);
        if (foldable) {
            p_.code_.push_back(in);
            TStProgram::Workspace ws;
            double v = 0.0;
            TStProgram::Error err;
            // Only the last instruction matters here; its operands are constants.
            const bool ok = p_.RunOne(p_.code_.size() - 1, ws, &v, &err);
            p_.code_.pop_back();
            if (ok) return constant(v);
        }
        p_.code_.push_back(in);
        return {Kind::Reg, static_cast<int>(p_.code_.size()) - 1};
    }

    Operand expression() {
        Operand l = term();
        while (tok_ == tkPlus || tok_ == tkMinus) {
            const int op = tok_ == tkPlus ? opAdd : opSub;
            next();
            Operand r = term();
            l = put(op, l, r);
        }
        return l;
    }

    Operand term() {
        Operand l = factor();
        while (tok_ == tkTimes || tok_ == tkDiv) {
            const int op = tok_ == tkTimes ? opMul : opDiv;
            next();
            Operand r = factor();
            l = put(op, l, r);
        }
        return l;
    }

    Operand factor() {
        if (++depth_ > kMaxDepth) fail(stxTooDeep, start_);
        Operand b = base();
        if (tok_ == tkPower) {
            next();
            Operand e = factor();
            b = put(opPow, b, e);
        }
        --depth_;
        return b;
    }

    Operand base() {
        switch (tok_) {
        case tkNum: {
            Operand v = constant(number_);
            next();
            return v;
        }
        case tkIdent:
            return identifier();
        case tkLPar: {
            next();
            Operand v = expression();
            if (tok_ != tkRPar) fail(stxInvalidExpression, start_);
            next();
            return v;
        }
        case tkPlus:
        case tkMinus: {
            const bool minus = tok_ == tkMinus;
            next();
            Operand v = factor();
            return minus ? put(opNeg, v) : v;
        }
        default:
            fail(stxExpectedBase, start_);
        }
    }

    const TStExpression::IdentRec* registered(const QString& name) const {
        for (const auto& r : idents_)
            if (r.name == name) return &r;
        return nullptr;
    }

    const TStProgram::Definition* defined(const QString& name) const {
        for (const auto& d : p_.definitions_)
            if (d.name == name) return &d;
        return nullptr;
    }

    Operand identifier() {
        const QString name = tokText_;
        const int nameStart = start_;
        next();
        if (owner_.AllowEqual && tok_ == tkEqual) {
            next();
            Operand v = expression();
            if (registered(name) || defined(name)) fail(stxDuplicateIdentifier, nameStart);
            p_.definitions_.push_back({name, v, static_cast<int>(p_.code_.size())});
            return v;
        }
        if (const auto* d = defined(name)) return d->value;
        const TStExpression::IdentRec* r = registered(name);
        if (!r) {
            if (!owner_.OnGetIdentValue) fail(stxUnknownIdentifier, nameStart);
            p_.askNames_.push_back(name);
            return put(opAsk, {}, {}, {}, static_cast<int>(p_.askNames_.size()) - 1);
        }
        switch (r->kind) {
        case ikConstant:
            return constant(r->value);
        case ikVariable:
            p_.usesVar_[static_cast<std::size_t>(r->slot)] = 1;
            return {Kind::Var, r->slot};
        default:
            break;
        }
        if (r->params == 0) {
            if (r->kind == ikBuiltin) return constant(std::numbers::pi);
            p_.functions_.push_back(r->fn);
            return put(opCall0, {}, {}, {}, static_cast<int>(p_.functions_.size()) - 1);
        }
        if (tok_ != tkLPar) fail(stxLeftParenExpected, start_);
        Operand args[3];
        for (int i = 0; i < r->params; ++i) {
            next();
            args[i] = expression();
            if (i < r->params - 1 && tok_ != tkComma) fail(stxListSeparatorExpected, start_);
        }
        if (tok_ != tkRPar) fail(stxRightParenExpected, start_);
        next();
        if (r->kind == ikBuiltin) return put(r->builtin, args[0]);
        p_.functions_.push_back(r->fn);
        return put(opCall0 + r->params, args[0], args[1], args[2],
                   static_cast<int>(p_.functions_.size()) - 1);
    }

    const TStExpression& owner_;
    const std::vector<TStExpression::IdentRec>& idents_;
    TStProgram& p_;
    const QString text_;
    int pos_ = 1;
    int start_ = 1;
    Tok tok_ = tkEol;
    QString tokText_;
    double number_ = 0.0;
    int depth_ = 0;
};

// ---------------------------------------------------------------- program

namespace {

// Each loop also tells whether every result is finite, in the same pass.
inline int notFinite(double v) {
    return !(std::fabs(v) <= std::numeric_limits<double>::max());
}

template <class F> inline int map1(double* d, const double* a, bool aw, int n, F f) {
    int bad = 0;
    if (aw) {
        for (int i = 0; i < n; ++i) {
            d[i] = f(a[i]);
            bad |= notFinite(d[i]);
        }
    } else {
        d[0] = f(a[0]);
        bad = notFinite(d[0]);
    }
    return bad;
}

template <class F>
inline int map2(double* d, const double* a, bool aw, const double* b, bool bw, int n, F f) {
    int bad = 0;
    if (aw && bw) {
        for (int i = 0; i < n; ++i) {
            d[i] = f(a[i], b[i]);
            bad |= notFinite(d[i]);
        }
    } else if (aw) {
        const double y = b[0];
        for (int i = 0; i < n; ++i) {
            d[i] = f(a[i], y);
            bad |= notFinite(d[i]);
        }
    } else if (bw) {
        const double x = a[0];
        for (int i = 0; i < n; ++i) {
            d[i] = f(x, b[i]);
            bad |= notFinite(d[i]);
        }
    } else {
        d[0] = f(a[0], b[0]);
        bad = notFinite(d[0]);
    }
    return bad;
}

} // namespace

bool TStProgram::UsesVariable(int slot) const {
    return slot >= 0 && slot < static_cast<int>(usesVar_.size()) && usesVar_[static_cast<std::size_t>(slot)];
}

bool TStProgram::Exec(std::size_t k, const Input* inputs, int n, Workspace& ws) const {
    const Instr& in = code_[k];
    auto ptr = [&](const Operand& o, bool* wide) -> const double* {
        switch (o.kind) {
        case Kind::Const:
            *wide = false;
            return &consts_[static_cast<std::size_t>(o.index)];
        case Kind::Var:
            *wide = inputs[o.index].perPixel;
            return inputs[o.index].values;
        case Kind::Reg:
        default:
            *wide = ws.wide[static_cast<std::size_t>(o.index)] != 0;
            return &ws.regs[static_cast<std::size_t>(o.index) * BlockSize];
        }
    };
    double* d = &ws.regs[k * BlockSize];
    bool aw = false, bw = false, cw = false;
    const double* a = in.op == opAsk || in.op == opRaise || in.op == opCall0 ? nullptr : ptr(in.a, &aw);
    const double* b = (in.op <= opPow || in.op >= opCall2) && in.op <= opCall3 ? ptr(in.b, &bw) : nullptr;
    const double* c = in.op == opCall3 ? ptr(in.c, &cw) : nullptr;
    bool w = aw || bw || cw;
    int bad = 0;
    switch (in.op) {
    case opAdd:
        bad = map2(d, a, aw, b, bw, n, [](double x, double y) { return x + y; });
        break;
    case opSub:
        bad = map2(d, a, aw, b, bw, n, [](double x, double y) { return x - y; });
        break;
    case opMul:
        bad = map2(d, a, aw, b, bw, n, [](double x, double y) { return x * y; });
        break;
    case opDiv:
        bad = map2(d, a, aw, b, bw, n, [](double x, double y) { return x / y; });
        break;
    case opPow:
        bad = map2(d, a, aw, b, bw, n, [](double x, double y) { return Power(x, y); });
        break;
    case opNeg:
        bad = map1(d, a, aw, n, [](double x) { return -x; });
        break;
    case opAbs:
        bad = map1(d, a, aw, n, [](double x) { return std::fabs(x); });
        break;
    case opArctan:
        bad = map1(d, a, aw, n, [](double x) { return std::atan(x); });
        break;
    case opCos:
        bad = map1(d, a, aw, n, [](double x) { return std::cos(x); });
        break;
    case opExp:
        bad = map1(d, a, aw, n, [](double x) { return std::exp(x); });
        break;
    case opFrac:
        bad = map1(d, a, aw, n, [](double x) { return StFrac(x); });
        break;
    case opInt:
        bad = map1(d, a, aw, n, [](double x) { return std::trunc(x); });
        break;
    case opTrunc:
        bad = map1(d, a, aw, n, [](double x) { return StTrunc(x); });
        break;
    case opLn:
        bad = map1(d, a, aw, n, [](double x) { return std::log(x); });
        break;
    case opRound:
        bad = map1(d, a, aw, n, [](double x) { return StRound(x); });
        break;
    case opSin:
        bad = map1(d, a, aw, n, [](double x) { return std::sin(x); });
        break;
    case opSqr:
        bad = map1(d, a, aw, n, [](double x) { return x * x; });
        break;
    case opSqrt:
        bad = map1(d, a, aw, n, [](double x) { return std::sqrt(x); });
        break;
    case opCall0:
    case opCall1:
    case opCall2:
    case opCall3: {
        const auto& fn = functions_[static_cast<std::size_t>(in.fn)];
        const int m = w ? n : 1;
        for (int i = 0; i < m; ++i) {
            double args[3] = {a ? a[aw ? i : 0] : 0.0, b ? b[bw ? i : 0] : 0.0, c ? c[cw ? i : 0] : 0.0};
            d[i] = fn(args);
            bad |= notFinite(d[i]);
        }
        break;
    }
    case opAsk: {
        // Asked at every evaluation, as the host may answer differently.
        w = n > 1;
        for (int i = 0; i < (w ? n : 1); ++i) {
            double v = 0.0;
            ask_(askNames_[static_cast<std::size_t>(in.fn)], v);
            d[i] = v;
            bad |= notFinite(v);
        }
        break;
    }
    case opRaise:
    default:
        return false;
    }
    ws.wide[k] = w ? 1 : 0;
    return bad == 0;
}

void TStProgram::Prepare(Workspace& ws) const {
    if (ws.capacity < static_cast<int>(code_.size())) {
        ws.regs.assign((code_.size() + 1) * BlockSize, 0.0); // and a spare block
        ws.wide.assign(code_.size(), 0);
        ws.capacity = static_cast<int>(code_.size());
    }
}

bool TStProgram::RunOne(std::size_t k, Workspace& ws, double* out, Error* error) const {
    Prepare(ws);
    if (!Exec(k, nullptr, 1, ws)) {
        if (error)
            *error = {code_[k].op == opRaise ? code_[k].code : stxNumericError, code_[k].column,
                      static_cast<int>(k)};
        return false;
    }
    *out = ws.regs[k * BlockSize];
    return true;
}

const double* TStProgram::Value(const Operand& o, const Input* inputs, const Workspace& ws,
                                bool* wide) const {
    switch (o.kind) {
    case Kind::Const:
        *wide = false;
        return &consts_[static_cast<std::size_t>(o.index)];
    case Kind::Var:
        *wide = inputs[o.index].perPixel;
        return inputs[o.index].values;
    case Kind::Reg:
    default:
        *wide = ws.wide[static_cast<std::size_t>(o.index)] != 0;
        return &ws.regs[static_cast<std::size_t>(o.index) * BlockSize];
    }
}

bool TStProgram::RunBlock(const Input* inputs, int n, Workspace& ws, Error* error) const {
    for (std::size_t k = 0; k < code_.size(); ++k) {
        if (!Exec(k, inputs, n, ws)) {
            if (error)
                *error = {code_[k].op == opRaise ? code_[k].code : stxNumericError, code_[k].column,
                          static_cast<int>(k)};
            return false;
        }
    }
    return true;
}

int TStProgram::Run(const Input* inputs, int n, Workspace& ws, Error* error, Result* result) const {
    Prepare(ws);
    if (RunBlock(inputs, n, ws, nullptr)) {
        result->values = Value(result_, inputs, ws, &result->perPixel);
        return n;
    }
    // Some pixel failed: find the first one, evaluating one at a time into
    // the workspace's spare block.
    double* out = &ws.regs[code_.size() * BlockSize];
    std::vector<Input> one(inputs, inputs + variableCount_);
    for (int i = 0; i < n; ++i) {
        for (int s = 0; s < variableCount_; ++s)
            if (inputs[s].perPixel && inputs[s].values)
                one[static_cast<std::size_t>(s)].values = inputs[s].values + i;
        if (!RunBlock(one.data(), 1, ws, error)) {
            result->values = out;
            result->perPixel = true;
            return i;
        }
        bool wide = false;
        out[i] = *Value(result_, one.data(), ws, &wide);
    }
    result->values = out;
    result->perPixel = true;
    return n;
}

int TStProgram::Run(const Input* inputs, int n, double* out, Workspace& ws, Error* error) const {
    Result r;
    const int done = Run(inputs, n, ws, error, &r);
    for (int i = 0; i < done; ++i)
        out[i] = r.values[r.perPixel ? i : 0];
    return done;
}

// ---------------------------------------------------------------- names

TStExpression::TStExpression() {
    AddInternalFunctions();
}

TStExpression::~TStExpression() = default;

void TStExpression::Add(IdentRec rec) {
    rec.name = rec.name.toLower();
    for (const auto& r : idents_)
        if (r.name == rec.name) throw EStExprError(stxDuplicateIdentifier, 0);
    idents_.push_back(std::move(rec));
    if (OnAddIdentifier && !internal_) OnAddIdentifier();
}

namespace {

// The built-in names; -1 is the constant pi.
const struct {
    const char* name;
    int op;
} kBuiltIns[] = {{"abs", opAbs}, {"arctan", opArctan}, {"cos", opCos},  {"exp", opExp}, {"frac", opFrac},
                 {"int", opInt}, {"trunc", opTrunc},   {"ln", opLn},    {"pi", -1},     {"round", opRound},
                 {"sin", opSin}, {"sqr", opSqr},       {"sqrt", opSqrt}};

} // namespace

QStringList TStExpression::BuiltInFunctions() {
    QStringList list;
    for (const auto& f : kBuiltIns)
        if (f.op >= 0) list << QString::fromLatin1(f.name);
    return list;
}

QStringList TStExpression::BuiltInConstants() {
    QStringList list;
    for (const auto& f : kBuiltIns)
        if (f.op < 0) list << QString::fromLatin1(f.name);
    return list;
}

QStringList TStExpression::HostNames(std::span<const char* const> variables, std::span<const char* const> constants) {
    QStringList list;
    for (const char* n : variables) list << QString::fromLatin1(n);
    for (const char* n : constants) list << QString::fromLatin1(n);
    return list + BuiltInConstants();
}

void TStExpression::AddInternalFunctions() {
    internal_ = true;
    for (const auto& f : kBuiltIns) {
        IdentRec r;
        r.name = QString::fromLatin1(f.name);
        r.kind = ikBuiltin;
        r.builtin = f.op;
        r.params = f.op < 0 ? 0 : 1;
        Add(std::move(r));
    }
    internal_ = false;
}

void TStExpression::AddConstant(const QString& name, double value) {
    IdentRec r;
    r.name = name;
    r.kind = ikConstant;
    r.value = value;
    Add(std::move(r));
}

void TStExpression::AddVariable(const QString& name, double* value) {
    IdentRec r;
    r.name = name;
    r.kind = ikVariable;
    r.slot = static_cast<int>(variables_.size());
    Add(std::move(r));
    variables_.push_back(value);
}

void TStExpression::AddFunction0Param(const QString& name, std::function<double()> fn) {
    IdentRec r;
    r.name = name;
    r.kind = ikFunction;
    r.params = 0;
    r.fn = [fn = std::move(fn)](const double*) { return fn(); };
    Add(std::move(r));
}

void TStExpression::AddFunction1Param(const QString& name, std::function<double(double)> fn) {
    IdentRec r;
    r.name = name;
    r.kind = ikFunction;
    r.params = 1;
    r.fn = [fn = std::move(fn)](const double* a) { return fn(a[0]); };
    Add(std::move(r));
}

void TStExpression::AddFunction2Param(const QString& name, std::function<double(double, double)> fn) {
    IdentRec r;
    r.name = name;
    r.kind = ikFunction;
    r.params = 2;
    r.fn = [fn = std::move(fn)](const double* a) { return fn(a[0], a[1]); };
    Add(std::move(r));
}

void TStExpression::AddFunction3Param(const QString& name, std::function<double(double, double, double)> fn) {
    IdentRec r;
    r.name = name;
    r.kind = ikFunction;
    r.params = 3;
    r.fn = [fn = std::move(fn)](const double* a) { return fn(a[0], a[1], a[2]); };
    Add(std::move(r));
}

void TStExpression::RemoveIdentifier(const QString& name) {
    const QString n = name.toLower();
    idents_.erase(
        std::remove_if(idents_.begin(), idents_.end(), [&](const IdentRec& r) { return r.name == n; }),
        idents_.end());
}

void TStExpression::ClearIdentifiers() {
    idents_.clear();
    variables_.clear();
}

QStringList TStExpression::GetIdentList() const {
    QStringList list;
    for (const auto& r : idents_)
        list << r.name;
    return list;
}

int TStExpression::FindIdent(const QString& name) const {
    for (std::size_t i = 0; i < idents_.size(); ++i)
        if (idents_[i].name == name) return static_cast<int>(i);
    return -1;
}

int TStExpression::VariableSlot(const QString& name) const {
    const QString n = name.toLower();
    for (const auto& r : idents_)
        if (r.name == n && r.kind == ikVariable) return r.slot;
    return -1;
}

std::shared_ptr<const TStProgram> TStExpression::Compile() const {
    auto prog = std::make_shared<TStProgram>();
    prog->variableCount_ = static_cast<int>(variables_.size());
    prog->usesVar_.assign(variables_.size(), 0);
    prog->ask_ = OnGetIdentValue;
    StCompiler(*this, idents_, *prog).compile();
    return prog;
}

double TStExpression::AnalyzeExpression() {
    LastError = 0;
    ErrorPosition = 0;
    std::shared_ptr<const TStProgram> prog = Compile();
    std::vector<TStProgram::Input> inputs(variables_.size());
    for (std::size_t i = 0; i < variables_.size(); ++i)
        inputs[i].values = variables_[i];
    TStProgram::Workspace ws;
    TStProgram::Error err;
    double v = 0.0;
    const bool ok = prog->Run(inputs.data(), 1, &v, ws, &err) == 1;
    // Names defined before the point of failure stay defined, as they were
    // added while the text was read.
    for (const auto& d : prog->definitions_) {
        if (!ok && d.afterInstr > err.instr) break;
        bool wide = false;
        AddConstant(d.name, *prog->Value(d.value, inputs.data(), ws, &wide));
    }
    if (!ok) {
        LastError = err.code;
        ErrorPosition = err.column;
        throw EStExprError(err.code, err.column);
    }
    return v;
}

int TStExpression::GetAsInteger() {
    const double v = StRound(AnalyzeExpression());
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw Exception("Range check error");
    return static_cast<int>(v);
}

QString TStExpression::GetAsString() {
    return QString::number(AnalyzeExpression(), 'g', 15);
}

double AnalyzeExpr(const QString& text) {
    TStExpression e;
    e.Expression = text;
    return e.AnalyzeExpression();
}
