// Hue/Lightness/Saturation and Brightness/Contrast driven through the main window.
#include "CCDFile.h"
#include "ChildWin.h"
#include "ColorBrightnessDlg.h"
#include "ColorHLSDlg.h"
#include "Commands.h"
#include "FileOpen.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class ColorAdjustTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    // Pixel (x, y): blue x % 256, green y % 256, red 90.
    TMDIChild* colorWindow(int w, int h) {
        QImage pic(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar* p = pic.scanLine(y) + 3 * x;
                p[0] = uchar(x % 256);
                p[1] = uchar(y % 256);
                p[2] = uchar(90);
            }
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", "/data/c.bmp", "");
        auto* c = new TMDIChild(form, std::move(doc), &pic, dtBMP, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = "/data/c.bmp";
        c->Notify(ieFileOpened, 0, 0);
        QApplication::processEvents();
        form->UpdateActions();
        return c;
    }
    static bool same(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return false;
        const QImage x = a.convertToFormat(QImage::Format_BGR888), y = b.convertToFormat(QImage::Format_BGR888);
        for (int r = 0; r < x.height(); ++r)
            if (std::memcmp(x.constScanLine(r), y.constScanLine(r), std::size_t(x.width()) * 3) != 0) return false;
        return true;
    }
    TMainForm* form = nullptr;
};

} // namespace

TEST_F(ColorAdjustTest, PatchFollowsTheLastClick) {
    TMDIChild* c = colorWindow(1000, 800);
    struct Case {
        double x, y;
        int left, top;
    } cases[] = {{-1, -1, 447, 347}, {10, 500, 0, 447}, {990, 790, 894, 694}};
    for (const Case& k : cases) {
        c->LastClickX = k.x;
        c->LastClickY = k.y;
        TColorHLSDlg dlg(form);
        dlg.FormShow();
        const QImage patch = dlg.HLS_Original->picture();
        ASSERT_EQ(patch.size(), QSize(106, 106));
        EXPECT_EQ(patch.pixelColor(0, 0), c->Picture().pixelColor(k.left, k.top)) << k.x << ", " << k.y;
        EXPECT_TRUE(same(dlg.HLS_Preview->picture(), patch));
    }
}

TEST_F(ColorAdjustTest, HueLightnessSaturationPreviewResetAndOk) {
    TMDIChild* c = colorWindow(200, 150);
    const QImage before = c->Picture().copy();
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* dlg = qobject_cast<TColorHLSDlg*>(d);
        EXPECT_TRUE(dlg->windowTitle().startsWith("Hue/Lightness/Saturation - "));
        const QImage patch = dlg->HLS_Original->picture().copy();
        dlg->HLS_Hue->setValue(90);
        EXPECT_FALSE(same(dlg->HLS_Preview->picture(), patch)) << "the preview shows the hue shift";
        EXPECT_TRUE(same(c->Picture(), before)) << "the preview never touches the picture";
        dlg->ResetBtn->click();
        EXPECT_EQ(dlg->HLS_Hue->value(), 0);
        EXPECT_TRUE(same(dlg->HLS_Preview->picture(), patch));
        dlg->OkBtn->click();
        return dlg->result();
    });
    form->Action("ColorHLS")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Adjust HLS") << "OK with all sliders at 0 still takes a step";
    EXPECT_TRUE(c->Modified());
}

TEST_F(ColorAdjustTest, BrightnessContrastPicksEndpointsAndApplies) {
    TMDIChild* c = colorWindow(200, 150);
    // A known colour inside the patch (centred without a click: 47..152 x 22..127).
    uchar* p = c->Picture().scanLine(60) + 3 * 100;
    p[0] = 100;
    p[1] = 150;
    p[2] = 200;
    const QImage before = c->Picture().copy();
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* dlg = qobject_cast<TColorBrightnessDlg*>(d);
        EXPECT_TRUE(same(dlg->RgbPreview->picture(), dlg->RgbOriginal->picture()));
        dlg->RgbPreviewImageMouseDown(Qt::LeftButton, 100 - 47, 60 - 22);
        EXPECT_EQ(dlg->RedWhite->value(), 200);
        EXPECT_EQ(dlg->GreenWhite->value(), 150);
        EXPECT_EQ(dlg->BlueWhite->value(), 100);
        EXPECT_EQ(dlg->Endpoints.white[2], 200);
        EXPECT_FALSE(same(dlg->RgbPreview->picture(), dlg->RgbOriginal->picture())) << "the range is stretched";
        const QColor shown = dlg->RgbPreview->picture().pixelColor(0, 0);
        dlg->RgbOriginalImageMouseDown(Qt::RightButton, 0, 0);
        EXPECT_EQ(dlg->RedBlack->value(), shown.red()) << "a press in the original reads the preview";
        EXPECT_EQ(dlg->BlueBlack->value(), shown.blue());
        dlg->ResetBtn->click();
        EXPECT_EQ(dlg->RedWhite->value(), 255);
        EXPECT_EQ(dlg->RedBlack->value(), 0);
        EXPECT_EQ(dlg->Brightness->value(), 0);
        dlg->OkBtn->click();
        return dlg->result();
    });
    form->Action("ColorBrightness")->trigger();
    EXPECT_TRUE(same(c->Picture(), before)) << "starting values leave the pixels";
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Adjust Brightness and Contrast");
    EXPECT_TRUE(c->Modified());
}
