// Hue/Lightness/Saturation and Brightness/Contrast driven through the main window.
#include "CCDFile.h"
#include "ChildWin.h"
#include "ColorBrightnessDlg.h"
#include "ColorCurvesDlg.h"
#include "ColorHLSDlg.h"
#include "ColorHistogramDlg.h"
#include "Commands.h"
#include "FileOpen.h"
#include "ImageScrollBox.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "ModalService.h"
#include "PictureBox.h"
#include "vexu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>
#include <memory>

namespace {

class ColorAdjustTest : public ImageWindowFixture<> {
protected:
    // Pixel (x, y): blue x % 256, green y % 256, red 90.
    TMDIChild* colorWindow(int w, int h) {
        TMDIChild* c = openColor(
            "/data/c.bmp", w, h,
            [](int x, int y, uchar* p) {
                p[0] = uchar(x % 256);
                p[1] = uchar(y % 256);
                p[2] = uchar(90);
            },
            dtBMP);
        idle();
        return c;
    }
    static bool same(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return false;
        const QImage x = a.convertToFormat(QImage::Format_BGR888), y = b.convertToFormat(QImage::Format_BGR888);
        for (int r = 0; r < x.height(); ++r)
            if (std::memcmp(x.constScanLine(r), y.constScanLine(r), std::size_t(x.width()) * 3) != 0) return false;
        return true;
    }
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

TEST_F(ColorAdjustTest, LevelsSlidersMapTheChannelRanges) {
    TMDIChild* c = colorWindow(200, 150);
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* dlg = qobject_cast<TColorHistogramDlg*>(d);
        EXPECT_TRUE(dlg->windowTitle().startsWith("Histogram - "));
        // RGB: black to 20, white to 200.
        dlg->SliderWindowMouseDown(0, 4);
        EXPECT_EQ(dlg->ActiveSlider, 0);
        dlg->SliderWindowMouseMove(20, 4);
        dlg->SliderWindowMouseUp(20, 4);
        dlg->SliderWindowMouseDown(250, 9);
        EXPECT_EQ(dlg->ActiveSlider, 1);
        dlg->SliderWindowMouseMove(200, 9);
        dlg->SliderWindowMouseMove(300, 9); // outside: ignored
        dlg->SliderWindowMouseUp(200, 9);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dlg->Endpoints.black[k], 20);
            EXPECT_EQ(dlg->Endpoints.white[k], 200);
        }
        // Red: its own sliders still at the full range.
        dlg->HistogramChannel->setCurrentIndex(1);
        EXPECT_EQ(dlg->SliderPoints[2].x(), 0);
        EXPECT_EQ(dlg->SliderPoints[3].x(), 255);
        // A stray press (below the sliders' reach) copies nothing.
        dlg->SliderWindowMouseDown(100, 17);
        EXPECT_EQ(dlg->ActiveSlider, -1);
        dlg->SliderWindowMouseUp(100, 17);
        EXPECT_EQ(dlg->Endpoints.black[2], 20) << "a stray click keeps the red levels";
        EXPECT_EQ(dlg->Endpoints.white[2], 200);
        dlg->HistogramChannel->setCurrentIndex(0);
        dlg->OkBtn->click();
        return dlg->result();
    });
    form->Action("ColorHistogram")->trigger();
    ASSERT_EQ(modal.shownCount(), 1);
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Adjust Histogram");
    // Blue byte x % 256: 20 becomes 0, 200 becomes 255, 110 lands in between.
    const uchar* row = c->Picture().constScanLine(0);
    EXPECT_EQ(row[3 * 20], 0);
    EXPECT_EQ(row[3 * 10], 0);
    EXPECT_EQ(row[3 * 199 + 0], 254);
    EXPECT_EQ(c->Picture().constScanLine(0)[3 * 199 + 2], _ScaleToUChar(90, 20, 200)) << "red 90 in 20..200";
}

TEST_F(ColorAdjustTest, LevelsOverlappingSlidersGiveTheWhiteOne) {
    colorWindow(50, 40);
    TColorHistogramDlg dlg(form);
    dlg.FormShow();
    dlg.SliderPoints[0] = QPoint(100, 2);
    dlg.SliderPoints[1] = QPoint(104, 2);
    dlg.SliderWindowMouseDown(102, 5);
    EXPECT_EQ(dlg.ActiveSlider, 1);
}

TEST_F(ColorAdjustTest, LevelsOneColourGivesOneFullBar) {
    TMDIChild* c = colorWindow(30, 20);
    c->Picture().fill(QColor(40, 80, 160));
    TColorHistogramDlg dlg(form);
    dlg.FormShow();
    dlg.HistogramChannel->setCurrentIndex(1);
    const QImage& h = dlg.Histogram->Canvas();
    // A full bar reaches from row 1 (256 - 255) to the bottom.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(h.pixelColor(v, 1) == QColor(Qt::white), v != 40) << "level " << v;
        EXPECT_EQ(h.pixelColor(v, 255) == QColor(Qt::white), v != 40) << "level " << v;
    }
}

TEST_F(ColorAdjustTest, StretchOnAColourImageOpensTheLevels) {
    TMDIChild* c = colorWindow(30, 20);
    const QImage before = c->Picture().copy();
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        EXPECT_NE(qobject_cast<TColorHistogramDlg*>(d), nullptr);
        qobject_cast<TColorHistogramDlg*>(d)->OkBtn->click();
        return d->result();
    });
    form->Action("ProcessStretch")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
    EXPECT_TRUE(same(c->Picture(), before)) << "untouched sliders keep the pixels";
    EXPECT_TRUE(c->Modified());
}

TEST_F(ColorAdjustTest, CurvesTableFollowsTheDrawnCurve) {
    colorWindow(60, 40);
    TColorCurvesDlg dlg(form);
    dlg.FormShow();
    // A release without a hit rebuilds the table from the identity curve:
    // the identity again, not 63 -> 57.
    dlg.CurvesMouseDown(120, 20);
    EXPECT_EQ(dlg.ActivePoint, -1);
    dlg.CurvesMouseUp(120, 20);
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(dlg.CurveLut[v][k], v) << "entry " << v;

    struct Case {
        const char* name;
        int channel;
        std::vector<std::array<int, 3>> drags; // point index, x, y
        std::vector<std::array<int, 3>> expect; // entry, byte, value
    } cases[] = {
        {"P0 to (64, 255) blacks out 0..63", 0, {{0, 64, 255}}, {{0, 0, 0}, {63, 1, 0}, {64, 2, 0}, {255, 0, 255}}},
        {"P0 right of P3 gives a step", 0, {{3, 100, 0}, {0, 200, 200}}, {{99, 0, 55}, {100, 0, 255}, {0, 2, 55}}},
        {"the red curve changes the red byte only", 1, {{3, 255, 128}},
         {{255, 2, 127}, {255, 1, 255}, {255, 0, 255}, {0, 2, 0}}},
    };
    for (const Case& c : cases) {
        dlg.ResetBtnClick();
        dlg.CurveChannel->setCurrentIndex(c.channel);
        for (const auto& d : c.drags) {
            const QPoint from = dlg.CurvePoints[c.channel][d[0]];
            dlg.CurvesMouseDown(from.x() + 2, from.y() - 2);
            EXPECT_EQ(dlg.ActivePoint, d[0]) << c.name;
            dlg.CurvesMouseMove(d[1], d[2]);
            dlg.CurvesMouseMove(300, -5); // outside the editor: ignored
            dlg.CurvesMouseUp(d[1], d[2]);
        }
        for (const auto& e : c.expect) EXPECT_EQ(dlg.CurveLut[e[0]][e[1]], e[2]) << c.name << " entry " << e[0];
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the drag cursor is gone after release";
}

TEST_F(ColorAdjustTest, CurvesOkWithTheIdentityKeepsThePixels) {
    TMDIChild* c = colorWindow(60, 40);
    const QImage before = c->Picture().copy();
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        auto* dlg = qobject_cast<TColorCurvesDlg*>(d);
        EXPECT_TRUE(dlg->windowTitle().startsWith("Curves - "));
        dlg->OkBtn->click();
        return dlg->result();
    });
    form->Action("ColorCurves")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
    EXPECT_TRUE(same(c->Picture(), before));
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Adjust Curves");
    EXPECT_TRUE(c->Modified());
}
