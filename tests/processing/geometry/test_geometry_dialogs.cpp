// The Rotate, Shift, Border and Resize dialogs driven on real windows.
#include "Border.h"
#include "BorderFill.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "ColorPickerButton.h"
#include "Commands.h"
#include "FileOpen.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "RadioGroup.h"
#include "Resize.h"
#include "Rotate.h"
#include "Shift.h"
#include "TRect.h"
#include "VexiImage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class GeometryDialogs : public ImageWindowFixture<> {
protected:
    // A gray window whose pixel (x, y) holds x + 0.25 y, with a world-coordinate card.
    TMDIChild* grayWindow(int w, int h, const std::function<void(CCDFile&)>& cards = nullptr) {
        return openGray(
            "g.fit", w, h, [](int x, int y) { return x + 0.25f * y; },
            [&cards](CCDFile& doc) {
                doc.header->SetReal("CRVAL1", 10.5, "");
                if (cards) cards(doc);
            });
    }
    // Filled with red 0, green 200, blue 40.
    TMDIChild* colorWindow(int w, int h) {
        return openColor("c.png", w, h, [](int, int, uchar* p) {
            p[0] = 40;
            p[1] = 200;
            p[2] = 0;
        });
    }
    // Runs the action with the dialog answered by `play`.
    template <class Dlg> void run(const char* action, std::function<void(Dlg*)> play) {
        ModalService::TestHook dialogs;
        dialogs.queue([&](QDialog* d) {
            auto* dlg = dynamic_cast<Dlg*>(d);
            EXPECT_NE(dlg, nullptr) << action;
            if (dlg) play(dlg);
            return d->result();
        });
        form->Action(action)->trigger();
        EXPECT_EQ(dialogs.shownCount(), 1) << action;
    }
    double median(TMDIChild* c) {
        return BorderFillRuleValue(c->File.get(), TBorderFillBox::Median);
    }
    QString undoText() const { return form->Action("EditUndo")->text(); }
};

} // namespace

TEST_F(GeometryDialogs, RotateOpensOnTheCentreWithTheMedianAndTurns) {
    TMDIChild* g = grayWindow(101, 60);
    run<TRotateDlg>("ProcessRotate", [&](TRotateDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Rotate - " + g->windowTitle());
        EXPECT_DOUBLE_EQ(d->RotateX->value(), 50.5);
        EXPECT_DOUBLE_EQ(d->RotateY->value(), 30.0);
        EXPECT_EQ(d->Fill->BorderFill->currentText(), "Median");
        EXPECT_NEAR(d->Fill->BorderFillValue->value(), median(g), 0.051);
        EXPECT_FLOAT_EQ(d->Fill->FillValue(), static_cast<float>(median(g)));
        EXPECT_FALSE(d->Fill->BorderFillValue->isEnabled());
        EXPECT_TRUE(d->RotateResize->isChecked());
        d->RotateAngle->setValue(90.0);
        d->OkBtnClick();
        EXPECT_EQ(d->result(), QDialog::Accepted) << "Rotate closes after OK";
    });
    EXPECT_EQ(g->File->data->Width(), 60);
    EXPECT_EQ(g->File->data->Height(), 101);
    EXPECT_EQ(undoText(), "Undo Rotate");
    EXPECT_EQ(g->File->header->Find("CRVAL1"), nullptr) << "a geometric command drops the world coordinates";
    EXPECT_TRUE(g->Modified());
}

TEST_F(GeometryDialogs, ShiftOpensWithValueZeroAndFillsWithIt) {
    TMDIChild* g = grayWindow(100, 20);
    run<TShiftDlg>("ProcessShift", [&](TShiftDlg* d) {
        EXPECT_EQ(d->Fill->BorderFill->currentText(), "Value");
        EXPECT_EQ(d->Fill->BorderFillValue->value(), 0.0);
        d->ShiftX->setValue(10.0);
        d->OkBtnClick();
    });
    EXPECT_EQ(g->File->data->GetPixel(9, 5), 0.0f);
    EXPECT_EQ(g->File->data->GetPixel(10, 4), 1.0f) << "old (0, 4) holds 0 + 0.25 * 4";
    EXPECT_EQ(undoText(), "Undo Shift");
}

TEST_F(GeometryDialogs, FillRuleSetsTheValueField) {
    TMDIChild* g = grayWindow(50, 40);
    TRect whole{0, 0, 50, 40};
    double mean, med, sd;
    float mn, mx;
    GrayEngine->RegionStatistics(g->File.get(), &whole, &mean, &med, &sd, &mn, &mx);
    const double background = GrayEngine->SigmaClippedBackground(g->File.get(), 100, 3, 10);
    run<TBorderDlg>("ProcessBorder", [&](TBorderDlg* d) {
        const struct {
            const char* rule;
            double value;
            bool enabled;
        } rules[] = {{"Min", mn, false},  {"Max", mx, false},    {"Mean", mean, false}, {"Median", med, false},
                     {"Background", background, false}, {"Value", 0.0, true}};
        for (const auto& r : rules) {
            d->Fill->BorderFill->setCurrentText(r.rule);
            EXPECT_NEAR(d->Fill->BorderFillValue->value(), r.value, 0.051) << r.rule << ": shown with one decimal";
            EXPECT_NEAR(d->Fill->FillValue(), r.value, 1e-4) << r.rule << ": the engine gets the exact value";
            EXPECT_EQ(d->Fill->BorderFillValue->isEnabled(), r.enabled) << r.rule;
        }
    });
}

// Each of the nine position buttons shows where the image goes and says it.
TEST_F(GeometryDialogs, BorderPositionButtonsHavePicturesAndTooltips) {
    TBorderDlg d(form);
    const struct {
        int position;
        const char* hint;
    } cases[] = {{TBorderDlg::TL, "Image position: Top Left"},      {TBorderDlg::TC, "Image position: Top Center"},
                 {TBorderDlg::TR, "Image position: Top Right"},     {TBorderDlg::CL, "Image position: Center Left"},
                 {TBorderDlg::CC, "Image position: Center"},        {TBorderDlg::CR, "Image position: Center Right"},
                 {TBorderDlg::BL, "Image position: Bottom Left"},   {TBorderDlg::BC, "Image position: Bottom Center"},
                 {TBorderDlg::BR, "Image position: Bottom Right"}};
    std::vector<QImage> pictures;
    for (const auto& c : cases) {
        QToolButton* b = d.PositionBtn[c.position];
        EXPECT_EQ(b->toolTip(), c.hint);
        ASSERT_FALSE(b->icon().isNull()) << c.hint;
        const QImage picture = b->icon().pixmap(20, 20).toImage();
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_GT(inked, 10) << c.hint << ": something is drawn";
        for (const QImage& other : pictures) EXPECT_NE(picture, other) << c.hint << ": a picture of its own";
        pictures.push_back(picture);
    }
}

TEST_F(GeometryDialogs, BorderPositionsKeepTheTotals) {
    const struct {
        int button;
        int top, bottom, left, right;
        int nTop, nBottom, nLeft, nRight;
    } cases[] = {
        {TBorderDlg::TC, 10, 20, 10, 10, 0, 30, 10, 10},
        {TBorderDlg::TC, 10, 20, 5, 10, 0, 30, 7, 8},
        {TBorderDlg::CC, 0, 25, 10, 10, 12, 13, 10, 10},
        {TBorderDlg::TL, 3, 4, 5, 6, 0, 7, 0, 11},
        {TBorderDlg::BR, 3, 4, 5, 6, 7, 0, 11, 0},
        {TBorderDlg::CR, 3, 4, 5, 6, 3, 4, 11, 0},
        {TBorderDlg::BL, 3, 4, 5, 6, 7, 0, 0, 11},
    };
    for (const auto& c : cases) {
        int t = c.top, b = c.bottom, l = c.left, r = c.right;
        TBorderDlg::PositionMargins(c.button, &t, &b, &l, &r);
        EXPECT_EQ(t, c.nTop) << c.button;
        EXPECT_EQ(b, c.nBottom) << c.button;
        EXPECT_EQ(l, c.nLeft) << c.button;
        EXPECT_EQ(r, c.nRight) << c.button;
    }
    // Through the buttons themselves.
    TBorderDlg d;
    EXPECT_TRUE(d.PositionBtn[TBorderDlg::CC]->isChecked());
    d.BorderTop->setValue(10);
    d.BorderBottom->setValue(20);
    d.BorderLeft->setValue(5);
    d.BorderRight->setValue(10);
    d.PositionBtn[TBorderDlg::TC]->click();
    EXPECT_EQ(d.BorderTop->value(), 0);
    EXPECT_EQ(d.BorderBottom->value(), 30);
    EXPECT_EQ(d.BorderLeft->value(), 7);
    EXPECT_EQ(d.BorderRight->value(), 8);
    EXPECT_TRUE(d.PositionBtn[TBorderDlg::TC]->isChecked());
    EXPECT_FALSE(d.PositionBtn[TBorderDlg::CC]->isChecked());
}

TEST_F(GeometryDialogs, BorderStaysOpenAndAddsASecondBorder) {
    TMDIChild* g = grayWindow(100, 80);
    run<TBorderDlg>("ProcessBorder", [&](TBorderDlg* d) {
        d->Fill->BorderFill->setCurrentText("Value");
        d->Fill->BorderFillValue->setValue(-5.0);
        d->OkBtnClick();
        EXPECT_EQ(d->result(), 0) << "still open";
        EXPECT_EQ(g->File->data->Width(), 120);
        EXPECT_EQ(g->File->data->Height(), 100);
        EXPECT_EQ(g->File->data->GetPixel(0, 0), -5.0f);
        EXPECT_EQ(g->File->data->GetPixel(10, 10), 0.0f) << "old (0, 0)";
        d->OkBtnClick();
    });
    EXPECT_EQ(g->File->data->Width(), 140);
    EXPECT_EQ(undoText(), "Undo Add Border");
    g->Undo();
    EXPECT_EQ(g->File->data->Width(), 120) << "each OK took its own snapshot";
}

TEST_F(GeometryDialogs, ColourWindowsGetTheColourButton) {
    TMDIChild* c = colorWindow(10, 10);
    run<TBorderDlg>("ProcessBorder", [&](TBorderDlg* d) {
        EXPECT_TRUE(d->Fill->BorderFillColor->isVisibleTo(d));
        EXPECT_FALSE(d->Fill->BorderFill->isVisibleTo(d));
        EXPECT_FALSE(d->Fill->BorderFillValue->isVisibleTo(d));
        d->Fill->BorderFillColor->SetColor(Qt::red);
        d->BorderTop->setValue(1);
        d->BorderBottom->setValue(2);
        d->BorderLeft->setValue(3);
        d->BorderRight->setValue(4);
        d->OkBtnClick();
    });
    ASSERT_EQ(c->Picture().size(), QSize(17, 13));
    EXPECT_EQ(c->Picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(c->Picture().pixelColor(3, 1), QColor(0, 200, 40));
}

TEST_F(GeometryDialogs, ColourShiftAndRotateTakeTheFillColour) {
    TMDIChild* c = colorWindow(20, 10);
    run<TShiftDlg>("ProcessShift", [&](TShiftDlg* d) {
        EXPECT_TRUE(d->Fill->BorderFillColor->isVisibleTo(d));
        d->Fill->BorderFillColor->SetColor(Qt::red);
        d->ShiftX->setValue(5);
        d->OkBtnClick();
    });
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(c->Picture().pixelColor(x, 4), x < 5 ? QColor(Qt::red) : QColor(0, 200, 40)) << x;
    run<TRotateDlg>("ProcessRotate", [&](TRotateDlg* d) {
        EXPECT_DOUBLE_EQ(d->RotateX->value(), 10.0);
        EXPECT_DOUBLE_EQ(d->RotateY->value(), 5.0);
        d->Fill->BorderFillColor->SetColor(Qt::blue);
        d->RotateAngle->setValue(90);
        d->OkBtnClick();
    });
    EXPECT_EQ(c->Picture().size(), QSize(10, 20));
    EXPECT_EQ(undoText(), "Undo Rotate");
}

TEST_F(GeometryDialogs, ResizeKeepsTheAspectRatio) {
    grayWindow(400, 300);
    run<TResizeDlg>("ProcessResize", [&](TResizeDlg* d) {
        EXPECT_EQ(d->ResizeWidth->value(), 400);
        EXPECT_EQ(d->ResizeHeight->value(), 300);
        EXPECT_FALSE(d->PixelWidth->isEnabled());
        EXPECT_TRUE(d->MakePixelsSquare->isEnabled());
        d->ResizeWidth->setValue(123);
        d->MaintainAspectRatio->click();
        EXPECT_EQ(d->ResizeHeight->value(), 300) << "checking resets the height to the image's";
        EXPECT_FALSE(d->ResizeHeight->isEnabled());
        EXPECT_FALSE(d->MakePixelsSquare->isEnabled());
        const struct {
            int width, height;
        } cases[] = {{200, 150}, {201, 151}, {400, 300}, {1, 1}};
        for (const auto& c : cases) {
            d->ResizeWidth->setValue(c.width);
            EXPECT_EQ(d->ResizeHeight->value(), c.height) << c.width;
        }
        d->ResizeWidth->setValue(200);
        d->OkBtnClick();
    });
    EXPECT_EQ(form->ActiveChild()->File->data->Width(), 200);
    EXPECT_EQ(form->ActiveChild()->File->data->Height(), 150);
    EXPECT_EQ(undoText(), "Undo Resize");
}

TEST_F(GeometryDialogs, MakePixelsSquareFromTheHeader) {
    TMDIChild* g = grayWindow(100, 100, [](CCDFile& d) {
        d.header->SetReal("XPIXSZ", 9, "Pixel width in microns");
        d.header->SetReal("YPIXSZ", 18, "Pixel height in microns");
    });
    run<TResizeDlg>("ProcessResize", [&](TResizeDlg* d) {
        EXPECT_EQ(d->PixelWidth->value(), 9.0);
        EXPECT_EQ(d->PixelHeight->value(), 18.0);
        d->MakePixelsSquare->click();
        EXPECT_TRUE(d->PixelWidth->isEnabled());
        EXPECT_FALSE(d->ResizeWidth->isEnabled());
        EXPECT_FALSE(d->MaintainAspectRatio->isEnabled());
        d->OkBtnClick();
    });
    EXPECT_EQ(g->File->data->Width(), 100);
    EXPECT_EQ(g->File->data->Height(), 200);
    EXPECT_EQ(g->File->header->GetReal("YPIXSZ", 0), 9.0);
    EXPECT_EQ(g->File->header->GetComment("YPIXSZ", ""), "Pixel height in microns");
    EXPECT_EQ(g->File->header->GetReal("XPIXSZ", 0), 9.0);
    EXPECT_EQ(undoText(), "Undo Make Pixels Square");
}

TEST_F(GeometryDialogs, PixelSizesFromTheFallbackCardsAndBadCards) {
    const struct {
        const char* name;
        std::function<void(CCDFile&)> cards;
        const char* width;
        const char* height;
    } cases[] = {
        {"PIXWIDTH without XPIXSZ", [](CCDFile& d) { d.header->SetReal("PIXWIDTH", 6.8, ""); }, "6.800", "1.000"},
        {"XPIXSZ of 1 falls to PIXWIDTH",
         [](CCDFile& d) {
             d.header->SetReal("XPIXSZ", 1.0, "");
             d.header->SetReal("PIXWIDTH", 7.4, "");
             d.header->SetReal("PIXHEIGH", 3.2, "");
         },
         "7.400", "3.200"},
        {"a card that is not a number gives 1", [](CCDFile& d) { d.header->SetString("XPIXSZ", "wide", ""); },
         "1.000", "1.000"},
    };
    for (const auto& c : cases) {
        grayWindow(20, 20, c.cards);
        run<TResizeDlg>("ProcessResize", [&](TResizeDlg* d) {
            EXPECT_EQ(d->PixelWidth->text(), c.width) << c.name;
            EXPECT_EQ(d->PixelHeight->text(), c.height) << c.name;
        });
    }
}

TEST_F(GeometryDialogs, ResizeOnAColourWindow) {
    TMDIChild* c = colorWindow(40, 30);
    run<TResizeDlg>("ProcessResize", [&](TResizeDlg* d) {
        EXPECT_FALSE(d->MakePixelsSquare->isEnabled());
        EXPECT_FALSE(d->PixelWidth->isEnabled());
        EXPECT_TRUE(d->ResizeRGBInterpolation->isVisibleTo(d));
        EXPECT_FALSE(d->ResizeInterpolation->isVisibleTo(d));
        d->MaintainAspectRatio->click();
        d->MaintainAspectRatio->click();
        EXPECT_FALSE(d->MakePixelsSquare->isEnabled()) << "stays disabled for colour";
        d->ResizeRGBInterpolation->SetItemIndex(4);
        d->ResizeWidth->setValue(20);
        d->ResizeHeight->setValue(15);
        d->OkBtnClick();
    });
    EXPECT_EQ(c->Picture().size(), QSize(20, 15));
    EXPECT_EQ(c->Picture().pixelColor(10, 7), QColor(0, 200, 40));
}

// The limit is checked before the snapshot and before the world coordinates go.
TEST_F(GeometryDialogs, RefusedSizesChangeNothing) {
    const struct {
        const char* name;
        const char* action;
        std::function<void(QDialog*)> play;
        const char* message;
        int w = 60, h = 40;
    } cases[] = {
        {"an enlarged rotation beyond 20480", "ProcessRotate",
         [](QDialog* d) {
             auto* r = static_cast<TRotateDlg*>(d);
             r->RotateAngle->setValue(0.5);
             r->OkBtnClick();
         },
         "Image width or height exceeds program limits.", 20480, 200},
        {"a border beyond 20480", "ProcessBorder",
         [](QDialog* d) {
             auto* b = static_cast<TBorderDlg*>(d);
             b->BorderLeft->setValue(250);
             b->OkBtnClick();
         },
         "Image width or height exceeds program limits.", 20400, 10},
        {"resize to width 0", "ProcessResize",
         [](QDialog* d) {
             auto* r = static_cast<TResizeDlg*>(d);
             r->ResizeWidth->setValue(0);
             r->OkBtnClick();
         },
         "Image width or height exceeds program limits."},
        {"resize beyond 20480", "ProcessResize",
         [](QDialog* d) {
             auto* r = static_cast<TResizeDlg*>(d);
             r->ResizeHeight->setValue(30000);
             r->OkBtnClick();
         },
         "Image width or height exceeds program limits."},
        {"square pixels beyond 20480", "ProcessResize",
         [](QDialog* d) {
             auto* r = static_cast<TResizeDlg*>(d);
             r->MakePixelsSquare->click();
             r->PixelWidth->setValue(0.001);
             r->PixelHeight->setValue(10.0);
             r->OkBtnClick();
         },
         "Image width or height exceeds program limits."},
    };
    for (const auto& c : cases) {
        TMDIChild* g = grayWindow(c.w, c.h);
        MessageService::TestHook boxes;
        ModalService::TestHook dialogs;
        dialogs.queue([&](QDialog* d) {
            c.play(d);
            if (std::string(c.action) != "ProcessBorder") {
                EXPECT_NE(d->result(), QDialog::Accepted) << c.name << ": the dialog stays open";
            }
            return d->result();
        });
        form->Action(c.action)->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown()[0].text, c.message) << c.name;
        EXPECT_EQ(boxes.shown()[0].caption, "Error") << c.name;
        EXPECT_EQ(g->File->data->Width(), c.w) << c.name;
        EXPECT_NE(g->File->header->Find("CRVAL1"), nullptr) << c.name << ": the world coordinates stay";
        EXPECT_FALSE(form->Action("EditUndo")->isEnabled() && undoText() != "Undo") << c.name << ": no snapshot";
        EXPECT_FALSE(g->Modified()) << c.name;
        g->close();
        QApplication::processEvents();
    }
}
