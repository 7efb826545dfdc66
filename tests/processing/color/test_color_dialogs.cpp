// Separate Colors, Blend and Combine Colors driven through the main window.
#include "BlendDlg.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildWin.h"
#include "ColorSeparation.h"
#include "CombineColorDlg.h"
#include "Commands.h"
#include "FileOpen.h"
#include "FileSaveDlg.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStatusBar>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ColorCommandsTest : public ImageWindowFixture<> {
protected:
    TMDIChild* colorWindow(const std::string& name, int w = 8, int h = 6, int base = 0) {
        TMDIChild* c = openColor(
            name, w, h,
            [base](int x, int y, uchar* p) {
                p[0] = uchar(base + x * 10);
                p[1] = uchar(base + y * 20);
                p[2] = uchar(200);
            },
            dtBMP);
        idle();
        return c;
    }
    TMDIChild* grayWindow(const std::string& name, float scale = 1.0f) {
        TMDIChild* c = openGray(name, 8, 6, [scale](int x, int y) { return scale * (x + 8 * y); });
        idle();
        return c;
    }
    static bool samePixels(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return false;
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 3) != 0) return false;
        return true;
    }
};

} // namespace

TEST_F(ColorCommandsTest, SeparateColorsNamesWindowsAfterTheSource) {
    struct Case {
        const char* action;
        const char* source;
        const char* names[3];
    } cases[] = {
        {"ColorSeparateHLS", "/data/m42.final.bmp", {"m42.final-H.fit", "m42.final-L.fit", "m42.final-S.fit"}},
        {"ColorSeparateHSV", "/data/m42.final.bmp", {"m42.final-H.fit", "m42.final-S.fit", "m42.final-V.fit"}},
        {"ColorSeparateCMY", "/data/m42.final.bmp", {"m42.final-C.fit", "m42.final-M.fit", "m42.final-Y.fit"}},
        {"ColorSeparateRGB", "", {"-R.fit", "-G.fit", "-B.fit"}},
    };
    for (const Case& k : cases) {
        TMDIChild* src = colorWindow(k.source);
        const QImage before = src->Picture().copy();
        const int count = static_cast<int>(form->Children().size());
        form->Action(k.action)->trigger();
        const QList<TMDIChild*> all = form->Children();
        ASSERT_EQ(all.size(), count + 3) << k.action;
        const std::string folder = std::string(k.source).empty() ? "" : "/data/";
        for (int i = 0; i < 3; ++i) {
            TMDIChild* w = nullptr;
            for (TMDIChild* c : all)
                if (c->FileName == folder + k.names[i] && c->IsGray() && c->Modified()) w = c;
            ASSERT_NE(w, nullptr) << k.action << " " << k.names[i];
            EXPECT_EQ(w->File->header->GetString("FILENAME", ""), k.names[i]);
            EXPECT_TRUE(w->SaveAsFirst) << "a proposed name is saved through Save As";
            EXPECT_EQ(w->File->data->Width(), 8);
            // Shown over the data's whole range, whatever the preferences'
            // display stretch.
            const StretchState& st = w->File->data->stretch;
            EXPECT_EQ(st.mode, 6) << k.names[i];
            EXPECT_EQ(st.lowPercent, 0.0f);
            EXPECT_EQ(st.highPercent, 100.0f);
            EXPECT_EQ(st.lowValue, w->File->data->min);
            EXPECT_EQ(st.highValue, w->File->data->max);
        }
        EXPECT_TRUE(samePixels(src->Picture(), before)) << "the source is untouched";
        EXPECT_FALSE(src->Modified());
    }
}

TEST_F(ColorCommandsTest, SeparateColorsRefusesGrayWindows) {
    grayWindow("/data/g.fit");
    MessageService::TestHook boxes;
    // The action is disabled for gray images; the command itself refuses too.
    SeparateRGB();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Separate colors only supported for RGB images.");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(form->Children().size(), 1);
}

TEST_F(ColorCommandsTest, FirstSaveOfAResultWindowGoesThroughSaveAs) {
    colorWindow("/data/m42.bmp");
    form->Action("ColorSeparateRGB")->trigger();
    TMDIChild* w = form->ActiveChild();
    ASSERT_TRUE(w->SaveAsFirst);
    ModalService::TestHook modal;
    QString proposed;
    modal.queue([&](QDialog* d) {
        EXPECT_NE(qobject_cast<TFileSaveDlg*>(d), nullptr);
        return int(QDialog::Rejected);
    });
    form->Action("FileSave")->trigger();
    EXPECT_EQ(modal.shownCount(), 1) << "Save asked for a name";
    EXPECT_TRUE(w->Modified()) << "nothing was written";
}

TEST_F(ColorCommandsTest, BlendCases) {
    TMDIChild* a = colorWindow("/data/a.bmp", 10, 8, 0);
    TMDIChild* b = colorWindow("/data/b.bmp", 10, 8, 40);
    TMDIChild* odd = colorWindow("/data/odd.bmp", 10, 9, 0);
    TBlendDlg dlg(form);
    dlg.FormShow();
    ASSERT_EQ(dlg.Image1->count(), 3);
    EXPECT_EQ(dlg.Image1->currentIndex(), -1);
    EXPECT_EQ(dlg.BlendMode->currentText(), "Blend");
    auto pick = [&](QComboBox* list, TMDIChild* w) { list->setCurrentIndex(list->findText(w->windowTitle())); };

    MessageService::TestHook boxes;
    EXPECT_EQ(dlg.ApplyBtnClick(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Must select both images for blending.");

    pick(dlg.Image1, a);
    pick(dlg.Image2, odd);
    const int before = static_cast<int>(form->Children().size());
    dlg.ApplyBtn->click();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Images must be same width and height.");
    EXPECT_EQ(form->Children().size(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";

    dlg.Image1Amount->setValue(80);
    EXPECT_EQ(dlg.Image2Amount->value(), 20);
    pick(dlg.Image2, b);
    TMDIChild* mixed = dlg.ApplyBtnClick();
    ASSERT_NE(mixed, nullptr);
    // blue of (4, 0): 80 % of 40 and 20 % of 80 = 48
    EXPECT_EQ(mixed->Picture().constScanLine(0)[3 * 4], 48);
    EXPECT_EQ(mixed->FileName, "/data/New.bmp");
    EXPECT_EQ(mixed->File->header->GetString("FILENAME", ""), "New.bmp");
    EXPECT_TRUE(mixed->Modified());
    EXPECT_TRUE(mixed->SaveAsFirst);
    EXPECT_FALSE(a->History->canUndo) << "the sources take no undo step";

    pick(dlg.Image2, a);
    dlg.Image1Amount->setValue(30);
    TMDIChild* copy = dlg.ApplyBtnClick();
    EXPECT_TRUE(samePixels(copy->Picture(), a->Picture())) << "a window blended with itself is a copy";
    dlg.BlendMode->setCurrentIndex(5);
    TMDIChild* black = dlg.ApplyBtnClick();
    EXPECT_EQ(black->Picture().constScanLine(3)[7], 0);
}

TEST_F(ColorCommandsTest, BlendThroughTheMenuStaysOpenUntilClose) {
    TMDIChild* a = colorWindow("/data/a.bmp");
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* dlg = qobject_cast<TBlendDlg*>(d);
        dlg->Image1->setCurrentIndex(0);
        dlg->Image2->setCurrentIndex(0);
        dlg->ApplyBtn->click();
        dlg->ApplyBtn->click();
        EXPECT_EQ(dlg->result(), 0) << "still open";
        dlg->CloseBtn->click();
        return dlg->result();
    });
    form->Action("MultipleImageBlend")->trigger();
    EXPECT_EQ(form->Children().size(), 3);
    EXPECT_FALSE(a->Modified());
}

TEST_F(ColorCommandsTest, CombineColorsCases) {
    colorWindow("/data/c.bmp");
    TCombineColorDlg dlg(form);
    dlg.FormShow();
    EXPECT_EQ(dlg.Image1->count(), 0) << "colour windows are not offered";
    MessageService::TestHook boxes;
    EXPECT_EQ(dlg.ApplyBtnClick(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Must select image for each color channel.");

    struct Labels {
        int model;
        const char* text[3];
    } labels[] = {
        {3, {"Hue", "Saturation:", "Value:"}},
        {2, {"Hue:", "Lightness:", "Saturation:"}},
        {1, {"Cyan:", "Magenta:", "Yellow:"}},
        {0, {"Red:", "Green:", "Blue:"}},
    };
    for (const Labels& l : labels) {
        dlg.ColorModel->button(l.model)->click();
        EXPECT_EQ(dlg.Image1Label->text(), l.text[0]);
        EXPECT_EQ(dlg.Image2Label->text(), l.text[1]);
        EXPECT_EQ(dlg.Image3Label->text(), l.text[2]);
    }

    TMDIChild* g = grayWindow("/sky/g.fit");
    dlg.FormShow();
    ASSERT_EQ(dlg.Image1->count(), 1);
    EXPECT_DOUBLE_EQ(dlg.Image2Weight->value(), 1.0);
    for (QComboBox* c : {dlg.Image1, dlg.Image2, dlg.Image3}) c->setCurrentIndex(0);
    TMDIChild* made = dlg.ApplyBtnClick();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsGray());
    EXPECT_EQ(made->FileName, "/sky/New.bmp");
    EXPECT_EQ(made->File->header->GetString("FILENAME", ""), "New.bmp");
    EXPECT_TRUE(made->Modified());
    const uchar* p = made->Picture().constScanLine(5) + 3 * 7;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "one gray window in all three channels looks gray";
    EXPECT_FALSE(g->Modified());
}

TEST_F(ColorCommandsTest, ANewResultWindowShowsItsWholeImageAsTheRegion) {
    // The result windows are activated before their first rendering; the
    // region panel must not show the empty selection of that moment.
    struct Case {
        const char* name;
        std::function<TMDIChild*()> make;
    };
    const Case cases[] = {
        {"separate", [&] {
             colorWindow("/data/sep.bmp");
             form->Action("ColorSeparateRGB")->trigger();
             return form->ActiveChild();
         }},
        {"combine colours", [&] {
             grayWindow("/data/gc.fit");
             TCombineColorDlg dlg(form);
             dlg.FormShow();
             for (QComboBox* c : {dlg.Image1, dlg.Image2, dlg.Image3}) c->setCurrentIndex(0);
             return dlg.ApplyBtnClick();
         }},
    };
    for (const Case& k : cases) {
        TMDIChild* made = k.make();
        ASSERT_NE(made, nullptr) << k.name;
        idle();
        EXPECT_EQ(made, form->ActiveChild()) << k.name;
        EXPECT_EQ(form->StatusPanels->Panel(5)->text(), " Region = (0,0) to (7,5) = (8 x 6)") << k.name;
    }
}
