// Process > Expressions driven through the main window, as a user does.
#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "ExpressionsDlg.h"
#include "FileOpen.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "StExpression.h"
#include "VexiImage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ExpressionsCommand : public ImageWindowFixture<> {
protected:
    // A 10 x 4 gray window whose pixel (x, y) holds x + 10 * y.
    TMDIChild* grayWindow() {
        TMDIChild* c = openGray("g.fit", 10, 4, [](int x, int y) { return x + 10.0f * y; });
        idle();
        return c;
    }
    // A 20 x 15 picture: blue x, green y, red 200.
    TMDIChild* colorWindow() {
        TMDIChild* c = openColor("c.png", 20, 15, [](int x, int y, uchar* p) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 200;
        });
        idle();
        return c;
    }
    // Opens the dialog from the menu and lets fill() play the user.
    void run(const std::function<void(TExpressionsDlg*)>& fill) {
        ModalService::TestHook dialogs;
        dialogs.queue([&](QDialog* d) {
            fill(static_cast<TExpressionsDlg*>(d));
            return 0;
        });
        ASSERT_TRUE(form->Action("ProcessExpressions")->isEnabled());
        form->Action("ProcessExpressions")->trigger();
        EXPECT_EQ(dialogs.shownCount(), 1);
    }
};

} // namespace

TEST_F(ExpressionsCommand, GrayFormulaWithUndo) {
    TMDIChild* g = grayWindow();
    run([&](TExpressionsDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Expressions - " + g->windowTitle());
        EXPECT_TRUE(dlg->GrayExpression->isEnabled());
        EXPECT_FALSE(dlg->RedExpression->isEnabled());
        EXPECT_FALSE(dlg->RedExpChk->isChecked());
        dlg->GrayExpression->setText("dmax-pv");
        dlg->ApplyBtn->click();
        EXPECT_FLOAT_EQ(g->File->data->GetPixel(0, 0), 39);
        dlg->GrayExpression->setText("offset");
        dlg->ApplyBtn->click(); // a second press on the same showing
    });
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(3, 2), 23);
    EXPECT_TRUE(g->Modified());
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Expressions");
    form->Action("EditUndo")->trigger();
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(0, 0), 39) << "one undo step per Apply";
}

TEST_F(ExpressionsCommand, EmptyGrayFormulaKeepsThePixelsAsAStep) {
    TMDIChild* g = grayWindow();
    run([&](TExpressionsDlg* dlg) { dlg->ApplyBtn->click(); });
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(9, 3), 39);
    EXPECT_TRUE(g->Modified());
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Expressions");
}

TEST_F(ExpressionsCommand, AnErrorLeavesTheImageAndSaysWhy) {
    TMDIChild* g = grayWindow();
    MessageService::TestHook boxes;
    run([&](TExpressionsDlg* dlg) {
        dlg->GrayExpression->setText("pv/0");
        dlg->ApplyBtn->click();
    });
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Numeric error");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(5, 1), 15);
    EXPECT_FALSE(g->Modified());
    EXPECT_FALSE(form->Action("EditUndo")->isEnabled()) << "a failed command leaves no undo step";
}

TEST_F(ExpressionsCommand, ColorFormulasWithUndo) {
    TMDIChild* c = colorWindow();
    run([&](TExpressionsDlg* dlg) {
        EXPECT_FALSE(dlg->GrayExpression->isEnabled());
        EXPECT_TRUE(dlg->BlueExpChk->isChecked());
        dlg->RedExpression->setText("offset");
        dlg->GreenExpression->setText("255");
        dlg->GreenExpChk->setChecked(false); // unchecked: the channel stays
        dlg->BlueExpression->setText("255-bpv");
        dlg->ApplyBtn->click();
    });
    const QImage& pic = c->Picture();
    const uchar* p = pic.constScanLine(0) + 3 * 4;
    EXPECT_EQ(p[2], 5) << "red offset from 1";
    EXPECT_EQ(p[1], 0) << "green kept";
    EXPECT_EQ(p[0], 251);
    EXPECT_EQ(pic.constScanLine(14)[3 * 19 + 2], 255) << "clamped";
    EXPECT_TRUE(c->Modified());
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(c->Picture().constScanLine(0)[3 * 4], 4);
    EXPECT_EQ(c->Picture().constScanLine(0)[3 * 4 + 2], 200);
}

TEST_F(ExpressionsCommand, TheDialogListsTheNamesAndFunctionsAFormulaMayUse) {
    struct Case {
        const char* name;
        std::function<TMDIChild*()> open;
        QStringList names;
    };
    const Case cases[] = {
        {"gray", [&] { return grayWindow(); }, VexiImage::ExpressionNames()},
        {"colour", [&] { return colorWindow(); }, RGBImage::ExpressionNames()},
    };
    for (const Case& k : cases) {
        k.open();
        QString listed;
        run([&](TExpressionsDlg* d) { listed = d->NamesLabel->text(); });
        for (const QString& n : k.names) EXPECT_TRUE(listed.contains(n)) << k.name << ": " << n.toStdString();
        for (const QString& f : TStExpression::BuiltInFunctions())
            EXPECT_TRUE(listed.contains(f + "()")) << k.name << ": " << f.toStdString();
    }
    EXPECT_TRUE(VexiImage::ExpressionNames().contains("dmin"));
    EXPECT_TRUE(RGBImage::ExpressionNames().contains("rpv"));

    // Every listed name and function is one the engines take.
    const float src[4] = {1, 2, 3, 4};
    float dst[4];
    QStringList formulas = VexiImage::ExpressionNames();
    for (const QString& f : TStExpression::BuiltInFunctions()) formulas << f + "(0.5)";
    for (const QString& f : formulas)
        EXPECT_NO_THROW(VexiImage::EvaluateExpressionPixels(f, src, dst, 2, 2, 1, 4)) << f.toStdString();
    RGBImage colour;
    for (const QString& n : RGBImage::ExpressionNames()) {
        QImage pic(2, 2, QImage::Format_BGR888);
        pic.fill(Qt::gray);
        EXPECT_NO_THROW(colour.Evaluate(&pic, n, n, n)) << n.toStdString();
    }
}
