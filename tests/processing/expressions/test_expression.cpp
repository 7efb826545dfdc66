#include "ReferenceExpression.h"
#include "StExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Evaluates text on a fresh object; NaN with code and column on an error.
struct Outcome {
    double value = std::numeric_limits<double>::quiet_NaN();
    int code = 0;
    int column = 0;
};

Outcome evaluate(const QString& text, bool allowEqual = true) {
    TStExpression e;
    e.AllowEqual = allowEqual;
    e.Expression = text;
    Outcome o;
    try {
        o.value = e.AnalyzeExpression();
    } catch (const EStExprError& err) {
        o.code = err.ErrorCode();
        o.column = err.ErrorColumn();
        EXPECT_EQ(e.LastError, o.code);
        EXPECT_EQ(e.ErrorPosition, o.column);
        EXPECT_STREQ(err.what(), StExprErrorMessage(o.code));
    }
    return o;
}

struct LanguageCase {
    const char* text;
    double value;   // when code is 0
    int code;       // expected error code, 0 for a value
    int column = 0; // checked when not 0
};

} // namespace

TEST(ExpressionLanguage, Cases) {
    const LanguageCase cases[] = {
        // operators and their binding
        {"2+3*4", 14, 0},
        {"(2+3)*4", 20, 0},
        {"2^3^2", 512, 0},
        {"-2^2", -4, 0},
        {"2^-1", 0.5, 0},
        {"2^-2", 0.25, 0},
        {"2*-3", -6, 0},
        {"--2", 2, 0},
        {"+2", 2, 0},
        {"7-2-1", 4, 0},
        {"8/4/2", 1, 0},
        {" 1 +\t2 ", 3, 0},
        // powers
        {"0^0", 1, 0},
        {"0^2", 0, 0},
        {"(-2)^3", -8, 0},
        {"4^0.5", 2, 0},
        {"0^-1", 0, stxNumericError},
        {"(-8)^(1/3)", 0, stxNumericError},
        // arithmetic faults
        {"1/0", 0, stxNumericError, 4},
        {"sqrt(-1)", 0, stxNumericError},
        {"ln(0)", 0, stxNumericError},
        {"exp(1000)", 0, stxNumericError},
        {"10^400", 0, stxNumericError},
        // functions
        {"round(2.5)", 2, 0},
        {"round(3.5)", 4, 0},
        {"round(-2.5)", -2, 0},
        {"trunc(-2.7)", -2, 0},
        {"int(-2.7)", -2, 0},
        {"abs(-3)", 3, 0},
        {"sqr(3)", 9, 0},
        {"sqrt(16)", 4, 0},
        {"exp(0)", 1, 0},
        {"ln(1)", 0, 0},
        {"cos(0)", 1, 0},
        {"arctan(1)*4", std::numbers::pi, 0},
        {"SIN(PI/2)", 1, 0},
        {"pi", std::numbers::pi, 0},
        {"pi()", 0, stxInvalidExpression},
        {"sin 1", 0, stxLeftParenExpected},
        {"sin(1,2)", 0, stxRightParenExpected},
        {"sin(1", 0, stxRightParenExpected},
        {"sin(1)(2)", 0, stxInvalidExpression},
        // numbers: "." and "," in every locale
        {"12.", 12, 0},
        {".5", 0.5, 0},
        {"1.5e3", 1500, 0},
        {"2E-3", 0.002, 0},
        {"1e-999999999", 0, 0},
        {"1.2.3", 0, stxBadNumber, 1},
        {"1e+", 0, stxBadNumber},
        {"1e5.3", 0, stxBadNumber},
        {"2e", 0, stxBadNumber, 1},
        {"2exp(1)", 0, stxBadNumber},
        {"1e999", 0, stxBadNumber},
        {"1,5", 0, stxInvalidExpression},
        {"2x", 0, stxInvalidExpression},
        {"2 3", 0, stxInvalidExpression},
        {"2)", 0, stxInvalidExpression},
        {"(2", 0, stxInvalidExpression},
        // the rest of the error table
        {"", 0, stxEmptyExpression, 1},
        {"   ", 0, stxExpectedBase, 4},
        {"2+", 0, stxExpectedBase, 3},
        {"3#", 0, stxUnknownCharacter, 2},
        {"foo", 0, stxUnknownIdentifier, 1},
        {"1+foo*2", 0, stxUnknownIdentifier, 3},
        // definitions
        {"a=2", 2, 0},
        {"a=2+3", 5, 0},
        {"(a=2)*a", 4, 0},
        {"(a=2)+(a=3)", 0, stxDuplicateIdentifier},
        {"sin=2", 0, stxDuplicateIdentifier},
        // an earlier numeric error comes before a later syntax error
        {"1/0+)", 0, stxNumericError, 4},
        // values that no 64-bit integer holds
        {"round(2^63)", 0, stxNumericError},
        {"trunc(-2^63*2)", 0, stxNumericError},
        {"trunc(2^62)", 4611686018427387904.0, 0},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = evaluate(QString::fromLatin1(c.text));
        EXPECT_EQ(o.code, c.code) << "message: " << (o.code ? StExprErrorMessage(o.code) : "");
        if (c.code == 0) {
            EXPECT_NEAR(o.value, c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
        } else if (c.column) {
            EXPECT_EQ(o.column, c.column);
        }
    }
}

TEST(ExpressionLanguage, FracKeepsTheSign) {
    EXPECT_NEAR(evaluate("frac(-2.7)").value, -0.7, 1e-12);
    EXPECT_NEAR(evaluate("frac(2.25)").value, 0.25, 1e-15);
}

TEST(ExpressionLanguage, DefinitionsStayOnTheObject) {
    TStExpression e;
    e.Expression = "a=2";
    EXPECT_EQ(e.AnalyzeExpression(), 2);
    try {
        e.AnalyzeExpression();
        FAIL() << "a second definition of a";
    } catch (const EStExprError& err) {
        EXPECT_EQ(err.ErrorCode(), stxDuplicateIdentifier);
    }
    e.Expression = "A*3";
    EXPECT_EQ(e.AnalyzeExpression(), 6) << "the defined name is case-insensitive";
}

TEST(ExpressionLanguage, WithoutAllowEqual) {
    EXPECT_EQ(evaluate("a=2", false).code, stxUnknownIdentifier);
    TStExpression e;
    e.AllowEqual = false;
    e.AddConstant("a", 1);
    e.Expression = "a=2";
    EXPECT_THROW(e.AnalyzeExpression(), EStExprError);
    EXPECT_EQ(e.LastError, stxInvalidExpression);
}

TEST(ExpressionLanguage, HostNames) {
    TStExpression e;
    int added = 0;
    e.OnAddIdentifier = [&] { ++added; };
    double v = 3;
    e.AddVariable("V", &v);
    e.AddConstant("k", 10);
    e.AddFunction2Param("hyp", [](double a, double b) { return std::hypot(a, b); });
    e.AddFunction0Param("seven", [] { return 7.0; });
    EXPECT_EQ(added, 4) << "built-in functions are not announced";
    EXPECT_THROW(e.AddConstant("K", 1), EStExprError) << "names are case-insensitive";
    e.Expression = "v*k+hyp(3,4)+seven";
    EXPECT_EQ(e.AnalyzeExpression(), 42);
    v = 4;
    EXPECT_EQ(e.AnalyzeExpression(), 52) << "a variable is read at every evaluation";
    e.Expression = "hyp(3)";
    EXPECT_THROW(e.AnalyzeExpression(), EStExprError);
    EXPECT_EQ(e.LastError, stxListSeparatorExpected);
    EXPECT_EQ(e.GetIdentList().size(), 17);
    EXPECT_EQ(e.FindIdent("v"), 13);
    e.RemoveIdentifier("K");
    EXPECT_EQ(e.FindIdent("k"), -1);

    TStExpression asked;
    asked.OnGetIdentValue = [](const QString& name, double& value) { value = name.size(); };
    asked.Expression = "abc+de";
    EXPECT_EQ(asked.AnalyzeExpression(), 5);
    EXPECT_EQ(AnalyzeExpr("1+1"), 2);
    asked.Expression = "2.5";
    EXPECT_EQ(asked.GetAsInteger(), 2);
    asked.Expression = "1/3";
    EXPECT_EQ(asked.GetAsString(), "0.333333333333333");
    asked.Expression = "2^40";
    EXPECT_THROW(asked.GetAsInteger(), Exception);
}

TEST(ExpressionLanguage, DeepNestingIsAnErrorNotACrash) {
    for (const char* unit : {"(", "-", "2^", "sqrt("}) {
        SCOPED_TRACE(unit);
        QString text;
        for (int i = 0; i < 100000; ++i)
            text += QLatin1String(unit);
        const Outcome o = evaluate(text + "1");
        EXPECT_EQ(o.code, stxTooDeep);
    }
    QString fine;
    for (int i = 0; i < 150; ++i)
        fine += "(";
    fine += "1";
    for (int i = 0; i < 150; ++i)
        fine += ")";
    EXPECT_EQ(evaluate(fine).value, 1) << "nesting a person writes still works";
    QString flat = "pv";
    for (int i = 0; i < 20000; ++i) flat += "+1";
    TStExpression e;
    double pv = 0.5;
    e.AddVariable("pv", &pv);
    e.Expression = flat;
    EXPECT_EQ(e.AnalyzeExpression(), 20000.5) << "a long formula is no deep one";
}

// The compiled program against the evaluator that reads the text each time,
// over random formulas and pixels, many pixels per run.
TEST(ExpressionProgram, MatchesReparsingEvaluator) {
    std::mt19937 rng(7);
    const char* atoms[] = {"pv",     "x", "y",   "offset", "dmin", "dmax", "width",
                           "height", "2", "0.5", "3e1",    "0",    "1"};
    const char* ops[] = {"+", "-", "*", "/", "^"};
    const char* fns[] = {"abs",   "arctan", "cos",   "exp", "frac", "int",
                         "trunc", "ln",     "round", "sin", "sqr",  "sqrt"};
    std::function<QString(int)> gen = [&](int depth) -> QString {
        const int pick = static_cast<int>(rng() % 10);
        if (depth <= 0 || pick < 3) return QString::fromLatin1(atoms[rng() % 13]);
        if (pick < 7) return gen(depth - 1) + ops[rng() % 5] + gen(depth - 1);
        if (pick < 8) return "(" + gen(depth - 1) + ")";
        if (pick < 9) return "-" + gen(depth - 1);
        return QString::fromLatin1(fns[rng() % 12]) + "(" + gen(depth - 1) + ")";
    };
    constexpr int n = 200;
    double pv[n], xs[n], off[n];
    for (int i = 0; i < n; ++i) {
        pv[i] = (i % 7 == 0) ? 0.0 : (static_cast<double>(rng() % 2000) - 1000.0) / 8.0;
        xs[i] = i % 50;
        off[i] = 100 + i;
    }
    double yv = 3, dmin = -125, dmax = 124.875;
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text = gen(5);
        if (round % 10 == 0) text = "(k=" + gen(2) + ")*k-" + gen(3); // a definition per evaluation
        if (round % 17 == 0) text += ")";                             // a syntax error after the values
        SCOPED_TRACE(text.toStdString());
        TStExpression e;
        double bound[6];
        for (const char* v : {"pv", "dmin", "dmax", "offset", "x", "y"})
            e.AddVariable(v, &bound[0]);
        e.AddConstant("width", 50);
        e.AddConstant("height", 4);
        e.Expression = text;
        auto prog = e.Compile();
        const TStProgram::Input in[6] = {{pv, true},  {&dmin, false}, {&dmax, false},
                                         {off, true}, {xs, true},     {&yv, false}};
        TStProgram::Workspace ws;
        TStProgram::Error err;
        double out[n];
        const int done = prog->Run(in, n, out, ws, &err);

        ReferenceExpression ref;
        ref.names = {{"dmin", dmin}, {"dmax", dmax}, {"y", yv}, {"width", 50}, {"height", 4}};
        for (int i = 0; i < n; ++i) {
            ref.names["pv"] = pv[i];
            ref.names["x"] = xs[i];
            ref.names["offset"] = off[i];
            try {
                const double v = ref.Evaluate(text);
                ASSERT_LT(i, done) << "the program failed at pixel " << done << " with " << err.code;
                ASSERT_EQ(out[i], v) << "pixel " << i; // bit for bit
            } catch (const EStExprError& r) {
                ASSERT_EQ(done, i) << "the reference failed first at pixel " << i << " with "
                                   << r.ErrorCode();
                EXPECT_EQ(err.code, r.ErrorCode());
                EXPECT_EQ(err.column, r.ErrorColumn());
                ++failures;
                break;
            }
        }
    }
    EXPECT_GT(failures, 100) << "the random formulas exercise the error paths too";
}
