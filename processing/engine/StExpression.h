// The per-pixel formula language: numbers, + - * / ^ (right-associative),
// signs, parentheses, the built-in functions, host constants, variables and
// functions, and "name = expression" definitions. Names are case-insensitive.
// Numbers use "." as the decimal separator and "," as the list separator in
// every locale.
//
// TStExpression holds the names; Compile turns the text into a TStProgram,
// a short instruction list that evaluates many pixels at once without
// reading the text again. AnalyzeExpression evaluates the text once.
// Values are doubles; any operation whose result is not finite (division by
// zero, overflow, the logarithm of zero, the root of a negative number) is
// "Numeric error".
#pragma once

#include "Exception.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

enum StExprErrorCode {
    stxEmptyExpression = 150,
    stxBadNumber = 151,
    stxUnknownCharacter = 152,
    stxExpectedBase = 153,
    stxNumericError = 154,
    stxInvalidExpression = 155,
    stxTooDeep = 156,
    stxUnknownIdentifier = 157,
    stxLeftParenExpected = 158,
    stxRightParenExpected = 159,
    stxListSeparatorExpected = 160,
    stxDuplicateIdentifier = 161,
};

// The user's text for an error code ("Numeric error", ...).
const char* StExprErrorMessage(int code);

// A language or arithmetic error: the code's message, the code and the
// 1-based column of the token being read when it was raised.
class EStExprError : public Exception {
public:
    EStExprError(int code, int column);
    int ErrorCode() const { return code_; }
    int ErrorColumn() const { return column_; }

private:
    int code_;
    int column_;
};

// The power operator: x^0 is 1 (also 0^0), 0^y is 0 for y > 0, an integral
// exponent multiplies by squaring, any other exponent needs a positive base;
// failures are NaN or infinite.
double Power(double base, double exponent);
double IntPower(double base, long long n);
// The rounding functions go through a 64-bit integer: a value outside its
// range gives NaN. StRound rounds halves to even.
double StTrunc(double v);
double StRound(double v);
double StFrac(double v);

class TStProgram;

class TStExpression {
public:
    TStExpression();
    ~TStExpression();
    TStExpression(const TStExpression&) = delete;
    TStExpression& operator=(const TStExpression&) = delete;

    // Whether "name = expression" defines a constant.
    bool AllowEqual = true;
    // Code and column of the last error; LastError is 0 after a success.
    int LastError = 0;
    int ErrorPosition = 0;
    QString Expression;
    // Called after every identifier added, the built-in functions excepted.
    std::function<void()> OnAddIdentifier;
    // Asked, at each evaluation, for the value (starting from 0) of a name
    // that is not registered; without it such a name is an error.
    std::function<void(const QString& name, double& value)> OnGetIdentValue;

    // Each raises "Duplicate identifier" for a name already registered.
    void AddConstant(const QString& name, double value);
    // The variable is read through the pointer at every evaluation by
    // AnalyzeExpression; a compiled program takes its values as inputs, in
    // the order of VariableSlot.
    void AddVariable(const QString& name, double* value);
    void AddFunction0Param(const QString& name, std::function<double()> fn);
    void AddFunction1Param(const QString& name, std::function<double(double)> fn);
    void AddFunction2Param(const QString& name, std::function<double(double, double)> fn);
    void AddFunction3Param(const QString& name, std::function<double(double, double, double)> fn);

    void RemoveIdentifier(const QString& name);
    // Drops every name, the built-in functions included.
    void ClearIdentifiers();
    QStringList GetIdentList() const;
    // The built-in functions (one argument each) and constants, by name.
    static QStringList BuiltInFunctions();
    static QStringList BuiltInConstants();
    // What a host lists for its users: its variables, its constants, then
    // the built-in constants.
    static QStringList HostNames(std::span<const char* const> variables, std::span<const char* const> constants);
    // Index of the name as given (exact comparison), or -1.
    int FindIdent(const QString& name) const;
    // The input slot of a variable for TStProgram::Run, or -1.
    int VariableSlot(const QString& name) const;
    int VariableCount() const { return static_cast<int>(variables_.size()); }

    // Evaluates Expression once; names it defines stay registered, so the
    // same defining text fails the second time. Raises EStExprError.
    double AnalyzeExpression();
    // Rounded half to even; outside the 32-bit range raises Exception.
    int GetAsInteger();
    // 15 significant digits.
    QString GetAsString();

    // Compiles Expression against the names registered now. Never raises:
    // a text with an error compiles to a program that raises it when run, at
    // the point where a one-pass evaluation would.
    std::shared_ptr<const TStProgram> Compile() const;

    struct IdentRec;

private:
    void Add(IdentRec rec);
    void AddInternalFunctions();

    std::vector<IdentRec> idents_;
    std::vector<double*> variables_;
    bool internal_ = false;
};

// One evaluation of a text with a temporary object.
double AnalyzeExpr(const QString& text);

// A compiled formula. Run evaluates it for n pixels at once; it is const
// and may run on many threads, each with its own workspace.
class TStProgram {
public:
    // One value per pixel (perPixel) or one for all n.
    struct Input {
        const double* values = nullptr;
        bool perPixel = false;
    };
    struct Error {
        int code = 0;
        int column = 0;
        int instr = 0; // the instruction that failed
    };
    class Workspace {
    public:
        Workspace() = default;

    private:
        friend class TStProgram;
        std::vector<double> regs;
        std::vector<unsigned char> wide;
        int capacity = 0;
    };

    // Pixels per Run call that keep the workspace in the cache.
    static constexpr int BlockSize = 256;

    // Evaluates pixels 0..n-1 (n <= BlockSize) with inputs[slot] per
    // variable slot into out[0..n-1]. Returns n, or the index of the first
    // pixel whose evaluation fails with its error (out is then meaningful
    // only below that index).
    int Run(const Input* inputs, int n, double* out, Workspace& ws, Error* error) const;
    // The same without a copy: the values stay in the workspace (or the
    // inputs) until the next Run, one per pixel or one for all.
    struct Result {
        const double* values = nullptr;
        bool perPixel = false;
    };
    int Run(const Input* inputs, int n, Workspace& ws, Error* error, Result* result) const;
    // Whether the formula reads the variable in this slot.
    bool UsesVariable(int slot) const;

    enum class Kind : unsigned char { Const, Var, Reg };
    struct Operand {
        Kind kind = Kind::Const;
        int index = 0;
    };
    struct Instr {
        int op = 0;
        Operand a, b, c;
        int column = 0;
        int code = 0; // error raised by the raise instruction
        int fn = -1;  // host function or name asked of OnGetIdentValue
    };
    struct Definition {
        QString name;
        Operand value;
        int afterInstr = 0; // defined once the instructions below this ran
    };

private:
    friend class TStExpression;
    friend class StCompiler;
    void Prepare(Workspace& ws) const;
    bool Exec(std::size_t k, const Input* inputs, int n, Workspace& ws) const;
    bool RunBlock(const Input* inputs, int n, Workspace& ws, Error* error) const;
    bool RunOne(std::size_t k, Workspace& ws, double* out, Error* error) const;
    const double* Value(const Operand& o, const Input* inputs, const Workspace& ws, bool* wide) const;

    std::vector<Instr> code_;
    std::vector<double> consts_;
    Operand result_;
    std::vector<Definition> definitions_;
    std::vector<unsigned char> usesVar_;
    int variableCount_ = 0;
    std::vector<std::function<double(const double*)>> functions_;
    std::vector<QString> askNames_;
    std::function<void(const QString&, double&)> ask_;
    double* const* variables_ = nullptr; // the object's pointers, for AnalyzeExpression
};

// The first failing pixel of a parallel evaluation, by its index in row
// order, whatever thread found which: workers stop once they are past it.
class StFirstError {
public:
    void Report(long long index, int code, int column) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < first_.load()) {
            first_.store(index);
            code_ = code;
            column_ = column;
        }
    }
    // Whether pixels from this index on no longer matter.
    bool Past(long long index) const { return index > first_.load(std::memory_order_relaxed); }
    void ThrowIfAny() const {
        if (first_.load() != LLONG_MAX) throw EStExprError(code_, column_);
    }

private:
    std::mutex mutex_;
    std::atomic<long long> first_{LLONG_MAX};
    int code_ = 0;
    int column_ = 0;
};
