// The Filter menu and the filter dialogs, driven through the main window.
#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildWin.h"
#include "Commands.h"
#include "DDPDlg.h"
#include "FileOpen.h"
#include "FilterCCDDlg.h"
#include "FilterRGBDlg.h"
#include "FilterStore.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "RawSettingsTest.h"
#include "SettingsStore.h"
#include "UnsharpMaskDlg.h"
#include "VexiImage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class FilterCommandsTest : public ImageWindowFixture<RawSettingsTest> {
protected:
    // 0..1000 with a hot pixel and structure.
    TMDIChild* grayWindow() {
        TMDIChild* c = openGray("g.fit", 20, 16, [](int x, int y) {
            return x == 7 && y == 7 ? 1000.0f : float((x * 37 + y * 11) % 500);
        });
        idle();
        return c;
    }
    TMDIChild* colorWindow(int value = -1) {
        TMDIChild* c = openColor("c.png", 9, 7, [value](int x, int y, uchar* p) {
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uchar(value >= 0 ? value : (x * 20 + y * 7 + ch * 50) % 256);
        });
        idle();
        return c;
    }
    static std::vector<float> pixels(TMDIChild* c) {
        const CCDData& d = *c->File->data;
        return std::vector<float>(d.Pixels(), d.Pixels() + d.count);
    }
    static int byteAt(TMDIChild* c, int x, int y, int ch) { return c->Picture().constScanLine(y)[3 * x + ch]; }
    QString undoText() const { return form->Action("EditUndo")->text(); }
};

template <class Dlg> Dlg* as(QDialog* d) {
    auto* dlg = qobject_cast<Dlg*>(d);
    EXPECT_NE(dlg, nullptr);
    return dlg;
}

} // namespace

TEST_F(FilterCommandsTest, FixedFilterActionsRunTheirCodeWithOneUndoStep) {
    struct Case {
        const char* action;
        std::uint8_t code;
    } cases[] = {
        {"FilterPrewittHorizontal", 1}, {"FilterPrewittVertical", 0}, {"FilterSobelHorizontal", 3},
        {"FilterMedian", 17},           {"FilterDespeckle", 18},      {"FilterLowPass3", 14},
    };
    TMDIChild* c = grayWindow();
    for (const Case& k : cases) {
        const std::vector<float> before = pixels(c);
        CCDFile expected;
        expected.InitMinimalHeader("e.fit", 20, 16);
        std::copy(before.begin(), before.end(), expected.data->Pixels());
        GrayEngine->FilterImage(&expected, k.code);
        form->Action(k.action)->trigger();
        EXPECT_EQ(pixels(c), std::vector<float>(expected.data->Pixels(), expected.data->Pixels() + 320)) << k.action;
        EXPECT_EQ(undoText(), "Undo Fixed Filter") << k.action;
        EXPECT_TRUE(c->Modified());
        form->Action("EditUndo")->trigger();
        EXPECT_EQ(pixels(c), before) << k.action << ": one undo step restores the image";
    }
}

TEST_F(FilterCommandsTest, DespeckleIsGrayOnly) {
    grayWindow();
    TMDIChild* colour = colorWindow();
    form->MdiArea->setActiveSubWindow(colour);
    idle();
    EXPECT_FALSE(form->Action("FilterDespeckle")->isEnabled());
    EXPECT_TRUE(form->Action("FilterMedian")->isEnabled());
    const QImage before = colour->Picture().copy();
    form->Action("FilterDespeckle")->trigger();
    colour->SetModified(false);
    form->Action("FilterLowPass1")->trigger();
    EXPECT_EQ(undoText(), "Undo Fixed Filter");
    EXPECT_TRUE(colour->Modified());
}

TEST_F(FilterCommandsTest, UnsharpMaskOpensAtDefaultsEveryTimeAndUndoes) {
    TMDIChild* c = grayWindow();
    const std::vector<float> before = pixels(c);
    ModalService::TestHook modal;
    for (int round = 0; round < 2; ++round)
        modal.queue([](QDialog* d) {
            auto* dlg = as<TUnsharpMaskDlg>(d);
            EXPECT_DOUBLE_EQ(dlg->UnsharpMaskRadius->value(), 1.0);
            EXPECT_DOUBLE_EQ(dlg->UnsharpMaskScalingFactor->value(), 1.0);
            EXPECT_DOUBLE_EQ(dlg->UnsharpMaskThreshold->value(), 10.0);
            EXPECT_TRUE(dlg->windowTitle().startsWith("Unsharp Mask - "));
            dlg->UnsharpMaskRadius->setValue(150.0);
            EXPECT_DOUBLE_EQ(dlg->UnsharpMaskRadius->value(), 100.0) << "the radius stops at 100";
            dlg->UnsharpMaskRadius->setValue(0.0);
            EXPECT_DOUBLE_EQ(dlg->UnsharpMaskRadius->value(), 0.1) << "and at 0.1";
            dlg->UnsharpMaskRadius->setValue(2.0);
            dlg->UnsharpMaskScalingFactor->setValue(3.0);
            dlg->UnsharpMaskThreshold->setValue(0.0);
            dlg->OkBtn->click();
            return dlg->result();
        });
    form->Action("ProcessUnsharpMask")->trigger();
    EXPECT_NE(pixels(c), before);
    EXPECT_EQ(undoText(), "Undo Unsharp Mask");
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(pixels(c), before);
    form->Action("ProcessUnsharpMask")->trigger();
    EXPECT_EQ(modal.shownCount(), 2);
}

TEST_F(FilterCommandsTest, CustomGrayFilterFieldsAndGaussian) {
    grayWindow();
    TFilterCCDDlg dlg(form);
    dlg.FormShow();
    EXPECT_TRUE(dlg.windowTitle().startsWith("Custom Filter - "));
    // A weight such as -12.25 reads whole in its cell.
    const QFontMetrics cellFont(dlg.CCDFilterGrid->font());
    EXPECT_GE(dlg.CCDFilterGrid->columnWidth(0), cellFont.horizontalAdvance("-12.25") + 6);
    EXPECT_GE(dlg.CCDFilterGrid->rowHeight(0), cellFont.height() + 2);
    ASSERT_EQ(dlg.CCDCustomFilterNameCombo->count(), 10);
    EXPECT_EQ(dlg.CCDCustomFilterNameCombo->itemText(3), "Custom Filter #3");
    dlg.CustomFilterRows->setValue(10);
    EXPECT_EQ(dlg.CustomFilterRows->value(), 9);
    dlg.CustomFilterAnchorX->setValue(9);
    EXPECT_EQ(dlg.CustomFilterAnchorX->value(), 8);

    dlg.CustomFilterAnchorX->setValue(4);
    dlg.CustomFilterAnchorY->setValue(4);
    dlg.SigmaEdit->setValue(1.0);
    dlg.GaussianBtn->click();
    EXPECT_EQ(dlg.Cell(4, 4), "0.40");
    EXPECT_EQ(dlg.Cell(5, 4), "0.24");
    EXPECT_EQ(dlg.Cell(4, 3), "0.24");
    EXPECT_EQ(dlg.Cell(3, 3), "0.15");

    MessageService::TestHook boxes;
    dlg.SigmaEdit->setValue(0.0);
    dlg.GaussianBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(dlg.Cell(4, 4), "0.40") << "a radius of 0 is refused";

    // Shrinking hides cells without losing them.
    dlg.CustomFilterColumns->setValue(3);
    EXPECT_TRUE(dlg.CCDFilterGrid->isColumnHidden(3));
    dlg.CustomFilterColumns->setValue(9);
    EXPECT_EQ(dlg.Cell(4, 4), "0.40");
}

TEST_F(FilterCommandsTest, CustomGrayFilterRefusesBeforeTakingAnUndoStep) {
    struct Case {
        const char* name;
        int columns, anchorX;
        const char* cell; // put at (0, 0)
        const char* message;
    } cases[] = {
        {"anchor x 3 with 3 columns", 3, 3, "1", "Anchors must be >= 0 and <= [rows or cols]. "},
        {"a cell that is not a number", 3, 1, "abc", "'abc' is not a valid floating point value"},
        {"an empty cell", 3, 1, "", "'' is not a valid floating point value"},
    };
    TMDIChild* c = grayWindow();
    form->Action("FilterMedian")->trigger(); // a real undo step to keep
    const std::vector<float> before = pixels(c);
    for (const Case& k : cases) {
        MessageService::TestHook boxes;
        ModalService::TestHook modal;
        modal.queue([&](QDialog* d) {
            auto* dlg = as<TFilterCCDDlg>(d);
            dlg->CustomFilterRows->setValue(3);
            dlg->CustomFilterColumns->setValue(k.columns);
            dlg->CustomFilterAnchorX->setValue(k.anchorX);
            dlg->CustomFilterAnchorY->setValue(1);
            dlg->SetCell(0, 0, QString::fromUtf8(k.cell));
            dlg->OkBtn->click();
            return dlg->result();
        });
        form->Action("ProcessCustomCCDFilter")->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u) << k.name;
        EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(k.message)) << k.name;
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
        EXPECT_EQ(pixels(c), before) << k.name;
        EXPECT_EQ(undoText(), "Undo Fixed Filter") << k.name << ": the earlier undo step survives";
    }
}

TEST_F(FilterCommandsTest, CustomGrayFilterAppliesThroughOkWithUndo) {
    TMDIChild* c = grayWindow();
    const std::vector<float> before = pixels(c);
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = as<TFilterCCDDlg>(d);
        dlg->CustomFilterRows->setValue(1);
        dlg->CustomFilterColumns->setValue(2);
        dlg->CustomFilterAnchorX->setValue(0);
        dlg->CustomFilterAnchorY->setValue(0);
        dlg->SetCell(0, 0, "0");
        dlg->SetCell(1, 0, "1"); // reads the right neighbour
        dlg->OkBtn->click();
        return dlg->result();
    });
    form->Action("ProcessCustomCCDFilter")->trigger();
    EXPECT_EQ(undoText(), "Undo Custom Filter");
    EXPECT_FLOAT_EQ(c->File->data->GetPixel(6, 7), 1000.0f);
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(pixels(c), before);
}

TEST_F(FilterCommandsTest, StoredGrayFilterSurvivesAwkwardNamesAndCells) {
    grayWindow();
    {
        TFilterCCDDlg dlg(form);
        dlg.FormShow();
        dlg.CCDCustomFilterNameComboClick(2);
        EXPECT_EQ(dlg.CCDCustomFilterNameCombo->itemText(2), "Custom Filter #2");
        EXPECT_EQ(dlg.CustomFilterRows->value(), 9);
        EXPECT_EQ(dlg.CustomFilterAnchorX->value(), 4);
        EXPECT_EQ(dlg.Cell(8, 8), "0");

        dlg.CustomFilterRows->setValue(3);
        dlg.CustomFilterColumns->setValue(3);
        dlg.CustomFilterAnchorX->setValue(1);
        dlg.CustomFilterAnchorY->setValue(1);
        const char* cells[9] = {"1", "-2.5", "1e-3", "0,5", "", "a \"b\"", "3", "4", "5"};
        for (int i = 0; i < 9; ++i) dlg.SetCell(i % 3, i / 3, cells[i]);
        dlg.SetCell(5, 5, "99"); // outside the kernel: not saved
        ModalService::TestHook modal;
        modal.queue([](QDialog* d) {
            d->findChild<QLineEdit*>("NameEdit")->setText("Blur \"soft\", 3x3");
            return int(QDialog::Accepted);
        });
        dlg.CCDCustomFilterSaveBtnClick();
        EXPECT_EQ(dlg.CCDCustomFilterNameCombo->itemText(2), "Blur \"soft\", 3x3");
        // Cancel in the name query still saves, under the old name.
        dlg.SetCell(2, 2, "6");
        modal.queue([](QDialog*) { return int(QDialog::Rejected); });
        dlg.CCDCustomFilterSaveBtnClick();
    }
    TFilterCCDDlg dlg(form);
    dlg.FormShow();
    EXPECT_EQ(dlg.CCDCustomFilterNameCombo->itemText(2), "Blur \"soft\", 3x3");
    dlg.CCDCustomFilterNameComboClick(2);
    EXPECT_EQ(dlg.CustomFilterRows->value(), 3);
    EXPECT_EQ(dlg.CustomFilterColumns->value(), 3);
    EXPECT_EQ(dlg.CustomFilterAnchorX->value(), 1);
    const char* cells[9] = {"1", "-2.5", "1e-3", "0,5", "", "a \"b\"", "3", "4", "6"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg.Cell(i % 3, i / 3), QString::fromUtf8(cells[i])) << "cell " << i;
    EXPECT_EQ(dlg.Cell(5, 5), "0") << "cells outside the kernel were neither saved nor loaded";
}

TEST_F(FilterCommandsTest, DamagedStoredFiltersAreRefusedWhole) {
    const char* damaged[] = {
        "\"x\",3,3,1",                 // too few fields
        "\"x\",12,3,1,1,0,0,0",        // rows out of range
        "\"x\",3,3,9,1,0,0,0,0,0,0,0,0,0", // anchor out of range
        "\"x\",3,3,1,1,0,0,0",         // too few cells
        "\"x\",3.5,3,1,1,0,0,0,0,0,0,0,0,0",
    };
    grayWindow();
    for (const char* text : damaged) {
        plant("Custom CCD Filters/4", text);
        TFilterCCDDlg dlg(form);
        dlg.FormShow();
        MessageService::TestHook boxes;
        dlg.CCDCustomFilterNameComboClick(4);
        EXPECT_EQ(boxes.shown().size(), 1u) << text;
        EXPECT_EQ(dlg.CustomFilterRows->value(), 9) << text << ": nothing loaded";
    }
}

TEST_F(FilterCommandsTest, CustomColorFilterAutoDivisor) {
    colorWindow();
    TFilterRGBDlg dlg(form);
    dlg.FormShow();
    ASSERT_TRUE(dlg.AutoSetDivisor->isChecked());
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 1);
    const char* k[9] = {"1", "2", "1", "2", "4", "2", "1", "2", "1"};
    for (int i = 0; i < 9; ++i) dlg.SetCell(i % 3, i / 3, k[i]);
    dlg.RGBFilterGridExit();
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 16);
    EXPECT_TRUE(dlg.RGBCustomFilterDivisor->isReadOnly());
    dlg.SetCell(1, 1, "-12");
    dlg.RGBFilterGridExit();
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 0) << "a zero sum is shown as it is";

    MessageService::TestHook boxes;
    dlg.SetCell(0, 0, "1.5");
    dlg.RGBFilterGridExit();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "'1.5' is not a valid integer value");
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 0) << "the divisor keeps its value";

    dlg.AutoSetDivisor->click();
    EXPECT_FALSE(dlg.RGBCustomFilterDivisor->isReadOnly());
}

TEST_F(FilterCommandsTest, CustomColorFilterThroughOk) {
    struct Case {
        const char* name;
        const char* cells[9];
        bool autoDivisor;
        int divisor, offset;
        bool applied;
        int expected; // on a flat 100 picture
    } cases[] = {
        {"Laplacian with Auto: a zero sum acts as 1", {"-1", "-1", "-1", "-1", "8", "-1", "-1", "-1", "-1"}, true, 5, 10,
         true, 10},
        {"identity with offset 10", {"0", "0", "0", "0", "1", "0", "0", "0", "0"}, false, 1, 10, true, 110},
        {"cells of 15 with the Auto divisor 135", {"15", "15", "15", "15", "15", "15", "15", "15", "15"}, true, 1, 0,
         true, 100},
        {"a cell that is not a whole number is refused", {"0", "0", "0", "0", "1.5", "0", "0", "0", "0"}, false, 1, 0,
         false, 100},
    };
    for (const Case& k : cases) {
        TMDIChild* c = colorWindow(100);
        MessageService::TestHook boxes;
        ModalService::TestHook modal;
        modal.queue([&](QDialog* d) {
            auto* dlg = as<TFilterRGBDlg>(d);
            for (int i = 0; i < 9; ++i) dlg->SetCell(i % 3, i / 3, QString::fromUtf8(k.cells[i]));
            if (dlg->AutoSetDivisor->isChecked() != k.autoDivisor) dlg->AutoSetDivisor->click();
            if (!k.autoDivisor) dlg->RGBCustomFilterDivisor->setValue(k.divisor);
            dlg->RGBCustomFilterOffset->setValue(k.offset);
            dlg->OkBtn->click();
            return dlg->result();
        });
        form->Action("ProcessCustomRGBFilter")->trigger();
        EXPECT_EQ(byteAt(c, 4, 3, 1), k.expected) << k.name;
        EXPECT_EQ(c->History->canUndo, k.applied) << k.name;
        EXPECT_EQ(boxes.shown().size(), k.applied ? 0u : 1u) << k.name;
        if (k.applied) {
            EXPECT_EQ(undoText(), "Undo Fixed Filter") << k.name;
            form->Action("EditUndo")->trigger();
            EXPECT_EQ(byteAt(c, 4, 3, 1), 100) << k.name;
        }
        c->SetModified(false);
        c->close();
        idle();
    }
}

TEST_F(FilterCommandsTest, StoredColorFilterRoundTrip) {
    colorWindow();
    {
        TFilterRGBDlg dlg(form);
        dlg.FormShow();
        dlg.RGBCustomFilterNameComboClick(7);
        EXPECT_EQ(dlg.RGBCustomFilterNameCombo->itemText(7), "Custom Filter #7");
        const char* k[9] = {"1", "1", "1", "1", "200", "1", "1", "1", "1"};
        for (int i = 0; i < 9; ++i) dlg.SetCell(i % 3, i / 3, k[i]);
        dlg.AutoSetDivisor->click(); // off
        dlg.RGBCustomFilterDivisor->setValue(300);
        dlg.RGBCustomFilterOffset->setValue(-20);
        ModalService::TestHook modal;
        modal.queue([](QDialog* d) {
            d->findChild<QLineEdit*>("NameEdit")->setText("Edge, \"hard\"");
            return int(QDialog::Accepted);
        });
        dlg.RGBCustomFilterSaveBtnClick();
    }
    TFilterRGBDlg dlg(form);
    dlg.FormShow();
    EXPECT_EQ(dlg.RGBCustomFilterNameCombo->itemText(7), "Edge, \"hard\"");
    dlg.AutoSetDivisor->click(); // off: the stored divisor shows
    dlg.RGBCustomFilterNameComboClick(7);
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 300);
    EXPECT_EQ(dlg.RGBCustomFilterOffset->value(), -20);
    EXPECT_EQ(dlg.Cell(1, 1), "200");
    dlg.AutoSetDivisor->click(); // on: the sum shows
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 208);
    dlg.RGBCustomFilterResetBtnClick();
    EXPECT_EQ(dlg.RGBCustomFilterDivisor->value(), 1) << "reset gives 1 even with Auto ticked";
}

TEST(FilterStoreText, CommaTextCases) {
    struct Case {
        const char* text;
        QStringList fields;
    } cases[] = {
        {"\"a, b\",1,,2", {"a, b", "1", "", "2"}},
        {"  x y,z", {"x", "y", "z"}},
        {"\"say \"\"hi\"\"\",3", {"say \"hi\"", "3"}},
        {"a,", {"a", ""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterStore::SplitCommaText(QString::fromUtf8(c.text)), c.fields) << c.text;
    FilterStore::GrayFilter g;
    g.name = "n";
    g.rows = 1;
    g.columns = 2;
    g.anchorX = 1;
    g.anchorY = 0;
    g.cells = {"1", "2"};
    EXPECT_EQ(FilterStore::FormatGrayFilter(g), "\"n\",1,2,1,0,1,2");
}

TEST_F(FilterCommandsTest, DigitalDevelopmentOpensWithTheBackgroundAndTruncatesTheBend) {
    struct Case {
        double bend;
        int passed;
    } cases[] = {{950.7, 950}, {-2.9, -2}};
    for (const Case& k : cases) {
        // Sky of 1000 with two stars.
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("sky.fit", 20, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) doc->data->SetPixel(x, y, 1000.0f);
        doc->data->SetPixel(5, 5, 5000.0f);
        doc->data->SetPixel(14, 12, 5000.0f);
        doc->UpdateHeader(false);
        CCDFile expected;
        expected.InitMinimalHeader("e.fit", 20, 20);
        std::copy(doc->data->Pixels(), doc->data->Pixels() + 400, expected.data->Pixels());
        GrayEngine->ApplyDDP(&expected, 1.0f, 1000.0f, k.passed, 10);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(c);
        c->RefreshImage(true);
        idle();
        const std::vector<float> before = pixels(c);

        ModalService::TestHook modal;
        modal.queue([&](QDialog* d) {
            auto* dlg = qobject_cast<TDDPDlg*>(d);
            EXPECT_EQ(dlg->DDPBackground->text(), "1000.0");
            EXPECT_EQ(dlg->DDPa->text(), "950.0");
            EXPECT_EQ(dlg->DDPRadius->text(), "1.00");
            EXPECT_EQ(dlg->DDPb->text(), "10.0");
            EXPECT_TRUE(dlg->windowTitle().startsWith("DDP - "));
            dlg->DDPa->setValue(k.bend);
            dlg->OkBtn->click();
            return dlg->result();
        });
        form->Action("ProcessDDP")->trigger();
        EXPECT_EQ(pixels(c), std::vector<float>(expected.data->Pixels(), expected.data->Pixels() + 400))
            << "bend " << k.bend;
        EXPECT_EQ(undoText(), "Undo Digital Development");
        form->Action("EditUndo")->trigger();
        EXPECT_EQ(pixels(c), before);
        c->SetModified(false);
        c->close();
        idle();
    }
}
