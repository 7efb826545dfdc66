// Pixel Math, Stretch and Threshold driven through their dialogs.
#include "CommandFixture.h"

#include "ModalService.h"
#include "NumberEdit.h"
#include "PixelMath.h"
#include "Stretch.h"
#include "Threshold.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace {

// Runs the action with a hook that lets play() act on the dialog and then
// reports the dialog's result.
template <class Dlg> int runDialog(TMainForm* form, const char* action, std::function<void(Dlg&)> play) {
    ModalService::TestHook hook;
    int result = -1;
    hook.queue([&](QDialog* d) {
        auto* dlg = dynamic_cast<Dlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg) play(*dlg);
        result = d->result();
        return result;
    });
    form->Action(action)->trigger();
    EXPECT_EQ(hook.shownCount(), 1) << action;
    return result;
}

} // namespace

TEST_F(CommandTest, PixelMathOnGrayAndColour) {
    struct Case {
        const char* name;
        bool gray;
        int op;
        double value;
        float grayBefore, grayAfter; // pixel (3, 2) of the gray window: 3.5
        int colorAfter;              // red of the colour window: 200
    } cases[] = {
        {"gray add", true, 0, 2.5, 3.5f, 6.0f, 0},           {"gray divide", true, 3, 4.0, 3.5f, 0.875f, 0},
        {"colour add 2.5 adds 2", false, 0, 2.5, 0, 0, 202}, {"colour multiple", false, 2, 1.5, 0, 0, 255},
        {"colour divide by 2", false, 3, 2.0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        TMDIChild* w = c.gray ? grayWindow() : colorWindow();
        const int r = runDialog<TPixelMathDlg>(form, "ProcessPixelMath", [&](TPixelMathDlg& d) {
            EXPECT_EQ(d.ConstantValue->value(), 0.0) << "starts at 0 every time";
            EXPECT_TRUE(d.windowTitle().startsWith("Pixel Math - ")) << d.windowTitle().toStdString();
            EXPECT_FALSE(d.OkBtn->isEnabled()) << "no operation chosen yet";
            d.OperationGrp->button(c.op)->click();
            EXPECT_TRUE(d.OkBtn->isEnabled());
            d.ConstantValue->setValue(c.value);
            d.OkBtn->click();
        });
        EXPECT_EQ(r, QDialog::Accepted) << c.name;
        EXPECT_TRUE(w->Modified()) << c.name;
        EXPECT_EQ(undoText(), "Undo Pixel Math") << c.name;
        if (c.gray) {
            EXPECT_FLOAT_EQ(w->File->data->GetPixel(3, 2), c.grayAfter) << c.name;
            w->Undo();
            EXPECT_FLOAT_EQ(w->File->data->GetPixel(3, 2), c.grayBefore) << c.name;
        } else {
            EXPECT_EQ(w->Picture().constScanLine(2)[3 * 3 + 2], c.colorAfter) << c.name;
            w->Undo();
            EXPECT_EQ(w->Picture().constScanLine(2)[3 * 3 + 2], 200) << c.name;
        }
        w->SetModified(false);
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(CommandTest, PixelMathRefusesDivisionByZeroBeforeTheFrame) {
    for (bool gray : {true, false}) {
        TMDIChild* w = gray ? grayWindow() : colorWindow();
        MessageService::TestHook boxes;
        const int r = runDialog<TPixelMathDlg>(form, "ProcessPixelMath", [](TPixelMathDlg& d) {
            d.OperationGrp->button(TPixelMathDlg::opDivide)->click();
            d.OkBtn->click();
        });
        EXPECT_NE(r, QDialog::Accepted) << "the dialog stays open";
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
        EXPECT_FALSE(w->Modified());
        EXPECT_FALSE(w->History->canUndo) << "no snapshot";
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(CommandTest, StretchShowsTheCurrentEndpointsAndMapsTheRanges) {
    struct Case {
        int range;
        float low, high;
    } cases[] = {{1, 0, 255}, {2, 0, 4096}, {3, 0, 16384}, {4, 0, 32768}, {5, 0, 65535}, {0, -10, 10}};
    for (const Case& c : cases) {
        TMDIChild* w = grayWindow(20, 10);
        w->File->data->SetPixel(0, 0, -5.5f);
        w->File->data->SetPixel(19, 9, 1234.5f);
        w->File->UpdateHeader(false);
        const int r = runDialog<TStretchDlg>(form, "ProcessStretch", [&](TStretchDlg& d) {
            EXPECT_EQ(d.CurrentMin->text(), "Minimum: -5.50");
            EXPECT_EQ(d.CurrentMax->text(), "Maximum: 1234.50");
            EXPECT_EQ(d.Range->currentText(), "User Defined");
            EXPECT_FALSE(d.Minimum->isReadOnly());
            d.Minimum->setValue(-10);
            d.Maximum->setValue(10);
            d.Range->setCurrentIndex(c.range);
            EXPECT_EQ(d.Minimum->isReadOnly(), c.range != 0);
            d.OkBtn->click();
        });
        EXPECT_EQ(r, QDialog::Accepted);
        EXPECT_FLOAT_EQ(w->File->data->GetPixel(0, 0), c.low) << c.range;
        EXPECT_FLOAT_EQ(w->File->data->GetPixel(19, 9), c.high) << c.range;
        EXPECT_EQ(undoText(), "Undo Stretch");
        w->Undo();
        EXPECT_FLOAT_EQ(w->File->data->GetPixel(19, 9), 1234.5f);
        w->SetModified(false);
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(CommandTest, StretchOnAColourWindowOpensTheLevelsDialog) {
    colorWindow();
    ModalService::TestHook hook;
    const char* shown = nullptr;
    hook.queue([&](QDialog* d) {
        shown = dynamic_cast<TStretchDlg*>(d) ? "stretch" : "other";
        return int(QDialog::Rejected);
    });
    form->Action("ProcessStretch")->trigger();
    ASSERT_EQ(hook.shownCount(), 1);
    EXPECT_STREQ(shown, "other") << "the colour levels dialog, not the gray stretch";
}

TEST_F(CommandTest, StretchRangeItems) {
    TStretchDlg d(form);
    const char* items[] = {"User Defined",      "8-bit (0..255)",    "12-bit (0..4096)",
                           "14-bit (0..16384)", "15-bit (0..32768)", "16-bit (0..65535)"};
    ASSERT_EQ(d.Range->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.Range->itemText(i), items[i]);
}

TEST_F(CommandTest, ThresholdStartsWithTheImageRangeOrFullChannels) {
    // Gray: opened on values that the field rounds; OK unchanged keeps every pixel.
    TMDIChild* g = grayWindow(6, 4);
    g->File->data->SetPixel(0, 0, 0.12345f);
    g->File->data->SetPixel(5, 3, 98.76543f);
    g->File->UpdateHeader(false);
    const std::vector<float> before = pixels(g);
    runDialog<TThresholdDlg>(form, "ProcessThreshold", [](TThresholdDlg& d) {
        EXPECT_TRUE(d.ThresholdLow->isEnabled());
        EXPECT_FALSE(d.RedLow->isEnabled());
        d.OkBtn->click();
    });
    EXPECT_EQ(pixels(g), before);
    EXPECT_EQ(undoText(), "Undo Threshold");

    runDialog<TThresholdDlg>(form, "ProcessThreshold", [](TThresholdDlg& d) {
        d.ThresholdLow->setValue(2.0);
        d.ThresholdHigh->setValue(3.0);
        d.OkBtn->click();
    });
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(5, 3), 3.0f);

    TMDIChild* c = colorWindow();
    const QImage original = c->Picture().copy();
    runDialog<TThresholdDlg>(form, "ProcessThreshold", [](TThresholdDlg& d) {
        EXPECT_FALSE(d.ThresholdLow->isEnabled());
        for (QSpinBox* s : {d.RedLow, d.GreenLow, d.BlueLow})
            EXPECT_EQ(s->value(), 0);
        for (QSpinBox* s : {d.RedHigh, d.GreenHigh, d.BlueHigh})
            EXPECT_EQ(s->value(), 255);
        d.OkBtn->click();
    });
    EXPECT_EQ(c->Picture(), original);
    runDialog<TThresholdDlg>(form, "ProcessThreshold", [](TThresholdDlg& d) {
        d.BlueLow->setValue(10);
        d.RedHigh->setValue(150);
        d.OkBtn->click();
    });
    EXPECT_EQ(c->Picture().constScanLine(0)[0], 10) << "blue 0 raised to 10";
    EXPECT_EQ(c->Picture().constScanLine(0)[2], 150) << "red 200 lowered to 150";
    c->Undo();
    EXPECT_EQ(c->Picture(), original);
}
