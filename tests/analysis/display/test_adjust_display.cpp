// The display adjustment: its tables, hit tests and preview patch, and the
// dialog's curve and endpoints reaching the window's rendering.
#include "CommandFixture.h"

#include "AdjustDisplay.h"
#include "CCDRender.h"
#include "ImageScrollBox.h"
#include "ModalService.h"
#include "PictureBox.h"
#include "PreviewPatch.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

std::array<std::uint8_t, 256>
table(int kind, float g, std::array<CurvePoint, 4> pts = {{{0, 255}, {63, 192}, {191, 64}, {255, 0}}}) {
    TransferCurve_t c;
    c.kind = static_cast<std::uint8_t>(kind);
    c.points = pts;
    TAdjustDisplayDlg::BuildTransferLut(kind, g, c);
    return c.lut;
}

} // namespace

TEST(AdjustDisplayTables, UserDefinedAndGammaCurves) {
    const auto s = table(5, 1.0f);
    const std::pair<int, int> sCurve[] = {{0, 0}, {64, 58}, {128, 128}, {192, 198}, {255, 255}};
    for (auto [in, out] : sCurve)
        EXPECT_EQ(s[in], out) << "default points, input " << in;

    const auto first = table(5, 1.0f, {{{40, 200}, {63, 192}, {191, 64}, {255, 0}}});
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(first[i], 55) << i;
    const auto last = table(5, 1.0f, {{{0, 255}, {63, 192}, {191, 64}, {200, 30}}});
    for (int i = 200; i < 256; ++i)
        EXPECT_EQ(last[i], 225) << i;
    const auto same = table(5, 1.0f, {{{100, 200}, {63, 192}, {191, 64}, {100, 20}}});
    EXPECT_EQ(same[99], 55);
    EXPECT_EQ(same[100], 235);
    EXPECT_EQ(same[255], 235);

    const auto gammaLog = table(3, 1.0f);
    const std::pair<int, int> g1[] = {{64, 64}, {127, 127}, {128, 129}, {254, 255}, {255, 255}, {0, 0}};
    for (auto [in, out] : g1)
        EXPECT_EQ(gammaLog[in], out) << "gamma log 1, input " << in;
    const auto gamma = table(4, 1.0f);
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[255], 255) << "log10(256) * 106.3 is just above 255 and is clamped";
}

TEST(AdjustDisplayTables, HitTestsAndPatchOrigin) {
    struct Hit {
        int x, y;
        bool slider, point;
    } hits[] = {{100, 2, true, true},  {108, 10, true, false}, {109, 2, false, false},
                {92, -6, true, false}, {105, 7, true, true},   {106, 2, true, false}};
    for (const Hit& h : hits) {
        EXPECT_EQ(SliderHitTest(QPoint(100, 2), h.x, h.y), h.slider) << h.x << "," << h.y;
        EXPECT_EQ(CurvePointHitTest(QPoint(100, 2), h.x, h.y), h.point) << h.x << "," << h.y;
    }
    struct Origin {
        double cx, cy;
        int w, h, x0, y0;
    } origins[] = {
        {-1, -1, 400, 300, 147, 97},       {10, 20, 400, 300, 0, 0},   {390, 290, 400, 300, 294, 194},
        {200.7, 150.2, 400, 300, 147, 97}, {-1, 5, 400, 300, 147, 97}, {348, 100, 400, 300, 294, 47},
    };
    for (const Origin& o : origins) {
        const QPoint p = PreviewPatchOrigin(o.cx, o.cy, o.w, o.h);
        EXPECT_EQ(p, QPoint(o.x0, o.y0)) << o.cx << "," << o.cy;
    }
}

TEST_F(CommandTest, PreviewPatchCopiesTheWindowsPicture) {
    TMDIChild* c = colorWindow(200, 150);
    c->LastClickX = 3;
    c->LastClickY = 140;
    ImageScrollBox a, b;
    TRect src, patch;
    const QImage p = GrabPreviewPatch(c, &a, &b, &src, &patch);
    EXPECT_EQ(src, (TRect{0, 44, 106, 150})) << "flush with the left and bottom edges";
    EXPECT_EQ(patch, (TRect{0, 0, 106, 106}));
    ASSERT_EQ(p.size(), QSize(106, 106));
    EXPECT_EQ(p.constScanLine(0)[3 * 5], 5) << "blue is the column";
    EXPECT_EQ(p.constScanLine(0)[3 * 5 + 1], 44) << "green is the row";
    EXPECT_EQ(a.picture(), p);
    EXPECT_EQ(b.picture(), p);
}

TEST_F(CommandTest, AdjustDisplayCurveAndEndpointsReachTheRendering) {
    TMDIChild* w = grayWindow(120, 90);
    const StretchState before = w->File->data->GetStretchState();
    ModalService::TestHook hook;
    hook.queue([&](QDialog* d) {
        auto* dlg = dynamic_cast<TAdjustDisplayDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Child, w);
        dlg->TransferFunction->button(1)->click(); // Logarithmic
        dlg->BlackEndpoint->setValue(10.0);
        dlg->WhiteEndpoint->setValue(90.0);
        EXPECT_TRUE(dlg->CurvesChanged);
        EXPECT_TRUE(dlg->EndpointsChanged);
        EXPECT_FALSE(dlg->Preview->picture().isNull()) << "the preview is rendered";
        dlg->OkBtn->click();
        return d->result();
    });
    form->Action("ViewAdjustDisplay")->trigger();
    ASSERT_EQ(hook.shownCount(), 1);
    const StretchState after = w->File->data->GetStretchState();
    EXPECT_EQ(w->File->curve, 1);
    EXPECT_EQ(after.mode, StretchManual);
    EXPECT_FLOAT_EQ(after.lowPercent, 10.0f);
    EXPECT_FLOAT_EQ(after.highPercent, 90.0f);
    EXPECT_NE(after.lowValue, before.lowValue);
    EXPECT_FALSE(w->Modified()) << "only the display changed";
    EXPECT_FALSE(w->History->canUndo) << "no snapshot";
    QImage expected;
    Renderer->Render(w->File.get(), 0, 0, &expected);
    EXPECT_EQ(w->Picture(), expected) << "the window draws with the new curve and stretch";

    // Cancel after moving the white slider and a point writes nothing.
    hook.queue([&](QDialog* d) {
        auto* dlg = dynamic_cast<TAdjustDisplayDlg*>(d);
        dlg->TransferFunction->button(5)->click();
        dlg->CurvesMouseDown(255, 0);
        EXPECT_EQ(dlg->ActivePoint, 3);
        dlg->CurvesMouseMove(200, 30);
        dlg->CurvesMouseUp(200, 30);
        dlg->SliderWindowMouseDown(dlg->WhiteSlider.x(), 5);
        EXPECT_EQ(dlg->ActiveSlider, 1);
        dlg->SliderWindowMouseMove(100, 5);
        dlg->SliderWindowMouseUp(100, 5);
        dlg->CancelBtn->click();
        return d->result();
    });
    form->Action("ViewAdjustDisplay")->trigger();
    EXPECT_EQ(w->File->curve, 1);
    EXPECT_EQ(w->File->data->GetCurve(5).points[3].x, 255) << "the document's curve points are as they were";
    EXPECT_FLOAT_EQ(w->File->data->GetStretchState().highPercent, 90.0f);
}

TEST_F(CommandTest, SliderClickTurnsTheStretchManual) {
    TMDIChild* w = grayWindow(64, 64);
    w->File->data->SetStretchMode(3);
    TAdjustDisplayDlg dlg(form);
    dlg.FormShow();
    dlg.SliderWindowMouseDown(0, 0);
    dlg.SliderWindowMouseUp(0, 0);
    EXPECT_EQ(dlg.CurrentStretch.mode, StretchManual);
    EXPECT_TRUE(dlg.EndpointsChanged);
    dlg.Parameter->setValue(12.0);
    EXPECT_DOUBLE_EQ(dlg.Parameter->value(), 9.99);
    dlg.Parameter->setValue(-1.0);
    EXPECT_DOUBLE_EQ(dlg.Parameter->value(), 0.01);
}

// Typed into the field (not set from code): out-of-range values are taken
// and corrected, and the corrected value reaches the working curve.
TEST_F(CommandTest, TypedParameterOutsideTheGammaRangeIsCorrected) {
    grayWindow(64, 64);
    TAdjustDisplayDlg dlg(form);
    dlg.show();
    dlg.FormShow();
    const struct {
        const char* typed;
        double shown;
    } cases[] = {{"12", 9.99}, {"0", 0.01}, {"-1", 0.01}, {"10", 9.99}, {"2.5", 2.5}, {"9.99", 9.99}};
    for (const auto& c : cases) {
        dlg.Parameter->setValue(1.0);
        dlg.Parameter->selectAll();
        QTest::keyClicks(dlg.Parameter, c.typed);
        QTest::keyClick(dlg.Parameter, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(dlg.Parameter->value(), c.shown) << c.typed;
        EXPECT_FLOAT_EQ(dlg.WorkingCurves[std::size_t(dlg.SelectedCurve)].gamma, float(c.shown)) << c.typed;
    }
    dlg.hide();
}
