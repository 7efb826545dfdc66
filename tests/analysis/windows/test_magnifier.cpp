#include "CCDHeader.h"
#include "MagnifierDlg.h"
#include "WindowFixture.h"

#include <QAction>
#include <QLabel>

TEST_F(AnalysisWindowTest, MagnifierGrayValuesAndRegion) {
    TMDIChild* g = grayWindow("/data/ramp.fit", 64, 48, [](int x, int y) { return x + 100.0f * y; });
    form->Action("ViewMagnifier")->trigger();
    TMagnifierDlg* m = MagnifierDlg();
    ASSERT_TRUE(m->isVisible());

    g->Notify(ieMouseMove, 10, 20);
    EXPECT_EQ(m->ZoomX->text(), "X: 10");
    EXPECT_EQ(m->ZoomY->text(), "Y: 20");
    EXPECT_EQ(m->ZoomValue->text(), "Value: 2010.000");
    EXPECT_EQ(m->ZoomRegMin->text(), "Min: 1303.000"); // (3, 13)
    EXPECT_EQ(m->ZoomRegMax->text(), "Max: 2717.000"); // (17, 27)
    EXPECT_EQ(m->ZoomRegMean->text(), "Mean: 2010.000");
    EXPECT_EQ(m->ZoomImgWidth->text(), "Width: 64");
    EXPECT_EQ(m->ZoomImgHeight->text(), "Height: 48");
    EXPECT_EQ(m->ZoomImgObsJD->text(), "Obs JD: 0") << "no observation date";
    EXPECT_EQ(m->ZoomRA->text(), "RA: ") << "no CRVAL1 card";
    EXPECT_EQ(m->ZoomDec->text(), "Dec: ");

    // At (0, 0) the region is (-7, -7, 8, 8): its outside pixels count as 0.
    g->Notify(ieMouseMove, 0, 0);
    EXPECT_EQ(m->ZoomRegMin->text(), "Min: 0.000");
    EXPECT_EQ(m->ZoomGrid->Cell(0, 0), QColor(Qt::black)) << "cells outside the picture";
    EXPECT_EQ(m->ZoomGrid->Cell(7, 7), QColor(g->Picture().pixel(0, 0)));

    m->hide();
    g->Notify(ieMouseMove, 5, 5);
    EXPECT_EQ(m->ZoomX->text(), "X: 0") << "hidden: nothing changes";
    form->Action("ViewMagnifier")->trigger();
    EXPECT_TRUE(m->isVisible()) << "the command toggles the window";
}

TEST_F(AnalysisWindowTest, MagnifierSkyCoordinates) {
    struct Case {
        double ra, dec; // reference values at reference pixel (1, 1)
        const char* raText;
        const char* decText;
    } cases[] = {
        {0.0, 0.0, "RA: 0h0m 0.0s", "Dec: 0d0m 0.0s"}, // a field at RA 0 on the equator
        {15.0, -0.5, "RA: 1h0m 0.0s", "Dec: -0d30m 0.0s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raText);
        TMDIChild* g = grayWindow("/data/sky.fit", 32, 32);
        g->File->header->AddString("CRVAL1", std::to_string(c.ra), "");
        WorldCoordinates& w = g->File->wcs;
        w.xrefval = c.ra;
        w.yrefval = c.dec;
        w.xrefpix = 1;
        w.yrefpix = 1;
        w.xinc = -0.001;
        w.yinc = 0.001;
        w.SetCoordType("-TAN");
        MagnifierDlg()->show();
        g->Notify(ieMouseMove, 0, 0); // pixel (0, 0) is FITS pixel (1, 1)
        EXPECT_EQ(MagnifierDlg()->ZoomRA->text(), c.raText);
        EXPECT_EQ(MagnifierDlg()->ZoomDec->text(), c.decText);
    }
}

TEST_F(AnalysisWindowTest, MagnifierColorPixel) {
    TMDIChild* c = colorWindow("/data/c.png");
    QImage& pic = c->Picture();
    uchar* p = pic.scanLine(4) + 3 * 5;
    p[0] = 0;
    p[1] = 0;
    p[2] = 255;
    MagnifierDlg()->show();
    c->Notify(ieMouseMove, 5, 4);
    TMagnifierDlg* m = MagnifierDlg();
    EXPECT_EQ(m->ZoomValue->text(), "Value: (255,0,0)");
    EXPECT_EQ(m->ZoomRegMax->text(), "Max: (255,11,12)");
    EXPECT_EQ(m->ZoomRegMedian->text(), "Median: ");
    EXPECT_EQ(m->ZoomRA->text(), "RA: ");
    EXPECT_EQ(m->ZoomImgWidth->text(), "Width: 40");
}
