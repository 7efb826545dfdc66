// Annotations drawn where they should land, and the Annotate dialog as a
// user drives it: tools, centroids, undo, the clipboard inlay and saving.
#include "AnnotateDlg.h"
#include "Annotation.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "FileSaveDlg.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QToolButton>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool lit(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) > 100; }

QImage drawn(Annotation_t a, QSize size) {
    QImage img(size, QImage::Format_BGR888);
    img.fill(Qt::black);
    QPainter p(&img);
    DrawAnnotation(p, a, size);
    return img;
}

TEST(AnnotationDrawTest, GridLinesLandOnTheLastRowAndColumnOfEachSpacing) {
    Annotation_t g;
    g.Kind = akGrid;
    const QImage img = drawn(g, QSize(200, 120));
    for (int y : {49, 99}) EXPECT_TRUE(lit(img, 10, y)) << "row " << y;
    for (int x : {49, 99, 149, 199}) EXPECT_TRUE(lit(img, x, 10)) << "column " << x;
    for (int y : {48, 50, 100}) EXPECT_FALSE(lit(img, 10, y)) << "row " << y;
    EXPECT_FALSE(lit(img, 50, 10));
    // A row spacing beyond the height still draws the columns.
    g.GridRowSpacing = 500;
    const QImage tall = drawn(g, QSize(200, 120));
    EXPECT_TRUE(lit(tall, 49, 60));
    EXPECT_FALSE(lit(tall, 10, 99));
}

TEST(AnnotationDrawTest, CrossHairArmsFollowTheQuadrant) {
    struct Case {
        int quadrant;
        bool right, up, left, down;
    } cases[] = {{0, true, true, true, true},   {1, true, true, false, false}, {2, false, true, true, false},
                 {3, false, false, true, true}, {4, true, false, false, true}};
    for (const Case& k : cases) {
        Annotation_t a;
        a.Kind = akCrossHair;
        a.Quadrant = k.quadrant;
        a.Centres = {QPointF(40.5, 40.2)}; // rounds half to even: (40, 40)
        const QImage img = drawn(a, QSize(80, 80));
        EXPECT_EQ(lit(img, 52, 40), k.right) << k.quadrant;
        EXPECT_EQ(lit(img, 40, 28), k.up) << k.quadrant;
        EXPECT_EQ(lit(img, 28, 40), k.left) << k.quadrant;
        EXPECT_EQ(lit(img, 40, 52), k.down) << k.quadrant;
        EXPECT_FALSE(lit(img, 45, 40)) << "arms start 10 pixels out";
    }
}

TEST(AnnotationDrawTest, ConcentricRingsAndRightAlignedTitles) {
    Annotation_t r;
    r.Kind = akConcentric;
    r.Centres = {QPointF(150, 150)};
    const QImage rings = drawn(r, QSize(300, 300));
    EXPECT_TRUE(lit(rings, 200, 150));
    EXPECT_TRUE(lit(rings, 250, 150));
    EXPECT_FALSE(lit(rings, 225, 150));
    EXPECT_FALSE(lit(rings, 150, 150));

    Annotation_t t;
    t.Kind = akTitles;
    t.Text = "M 42 - Orion";
    t.Alignment = 1;
    t.FontSize = 14;
    const QImage titled = drawn(t, QSize(300, 100));
    int rightmost = -1;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            if (lit(titled, x, y)) rightmost = std::max(rightmost, x);
    EXPECT_LE(rightmost, 300 - 10);
    EXPECT_GE(rightmost, 300 - 16) << "ends about 10 pixels from the right edge";
}

class AnnotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        // A dark field with one star at (60.3, 40.7).
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("star.fit", 120, 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                const double d2 = (x - 60.3) * (x - 60.3) + (y - 40.7) * (y - 40.7);
                doc->data->SetPixel(x, y, float(100 + ((x * 7 + y * 13) % 5) + 5000 * std::exp(-d2 / 4.0)));
            }
        doc->UpdateHeader(false);
        gray = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(gray);
        gray->RefreshImage(true);
        gray->FileName = "/tmp/star.fit";
        QApplication::processEvents();
        dlg = new TAnnotateDlg(form);
        dlg->SetChild(gray);
        dlg->show();
        before = gray->Image->picture().copy();
    }
    void TearDown() override {
        EXPECT_EQ(gray->Image->picture(), before) << "the image window never changes";
        delete dlg;
        gray->SetModified(false);
        form->close();
        delete form;
    }
    TMainForm* form = nullptr;
    TMDIChild* gray = nullptr;
    TAnnotateDlg* dlg = nullptr;
    QImage before;
    MessageService::TestHook boxes;
};

TEST_F(AnnotateTest, LinesTakeTwoClicksAndPolygonsEndWithShift) {
    dlg->ChooseTool(akLine);
    dlg->PreviewImageMouseDown(10, 10, false);
    EXPECT_TRUE(dlg->Annotations.empty());
    dlg->PreviewImageMouseDown(50, 30, false);
    ASSERT_EQ(dlg->Annotations.size(), 1u);
    EXPECT_FALSE(dlg->ToolButtons[akLine]->isChecked()) << "the tool is released";
    dlg->PreviewImageMouseDown(70, 70, false);
    EXPECT_EQ(dlg->Annotations.size(), 1u) << "a third click starts nothing";

    dlg->ChooseTool(akPolygon);
    for (QPoint p : {QPoint(5, 5), QPoint(40, 5), QPoint(40, 30)}) dlg->PreviewImageMouseDown(p.x(), p.y(), false);
    dlg->PreviewImageMouseDown(5, 30, true);
    ASSERT_EQ(dlg->Annotations.size(), 2u);
    EXPECT_EQ(dlg->Annotations.back()->Points.size(), 4u);
    EXPECT_EQ(dlg->LastIndex, 1);
}

TEST_F(AnnotateTest, AnAbandonedPolygonNeverReachesTheCopy) {
    const QImage clean = dlg->Annotated();
    dlg->ChooseTool(akPolygon);
    dlg->PreviewImageMouseDown(5, 5, false);
    dlg->PreviewImageMouseDown(100, 70, false);
    EXPECT_NE(dlg->Preview->picture(), clean) << "the outline shows on the preview";
    EXPECT_EQ(dlg->Annotated(), clean);
    dlg->ChooseTool(akText); // another tool drops the outline
    EXPECT_EQ(dlg->Preview->picture(), clean);
}

TEST_F(AnnotateTest, CrossHairsSnapToTheStarOnGrayImages) {
    dlg->ChooseTool(akCrossHair);
    dlg->PreviewImageMouseDown(58, 42, false);
    ASSERT_EQ(dlg->Annotations.size(), 1u);
    const QPointF c = dlg->Annotations[0]->Centres[0];
    EXPECT_EQ(c, QPointF(60, 41)) << "the centroid, rounded when drawn";
    // Off the star: the clicked pixel.
    dlg->ChooseTool(akCrossHair);
    dlg->PreviewImageMouseDown(10, 10, false);
    EXPECT_EQ(dlg->Annotations[1]->Centres[0], QPointF(10, 10));
    // Without alignment, the clicked pixel too.
    dlg->AlignOnCentroid->setChecked(false);
    dlg->ChooseTool(akConcentric);
    dlg->PreviewImageMouseDown(58, 42, false);
    EXPECT_EQ(dlg->Annotations[2]->Centres[0], QPointF(58, 42));
}

TEST_F(AnnotateTest, UndoAndClearAll) {
    dlg->ChooseTool(akGrid);
    dlg->PreviewImageMouseDown(0, 0, false);
    dlg->ChooseTool(akTitles);
    dlg->PreviewImageMouseDown(0, 0, false);
    dlg->UndoBtnClick();
    ASSERT_EQ(dlg->Annotations.size(), 1u);
    EXPECT_EQ(dlg->Annotations[0]->Kind, akGrid);
    boxes.queueAnswer(MessageService::Answer::No);
    dlg->ClearAllBtnClick();
    EXPECT_EQ(dlg->Annotations.size(), 1u);
    EXPECT_EQ(boxes.shown().back().text, "Delete all annotations?");
    EXPECT_EQ(boxes.shown().back().caption, "Clear All");
    EXPECT_EQ(boxes.shown().back().defaultButton, MessageService::Answer::Yes);
    boxes.queueAnswer(MessageService::Answer::Yes);
    dlg->ClearAllBtnClick();
    EXPECT_TRUE(dlg->Annotations.empty());
    dlg->UndoBtnClick(); // nothing to undo until an item is added
    EXPECT_TRUE(dlg->Annotations.empty());
}

TEST_F(AnnotateTest, AnInlayKeepsThePictureOfItsPlacing) {
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    dlg->ChooseTool(akInlay);
    dlg->Preview->setZoom(100);
    QApplication::processEvents();
    // A drag over the preview from image pixel (20, 20) to (40, 40).
    QWidget* vp = dlg->Preview->viewport();
    const QPoint a = dlg->Preview->imageToViewport(QPointF(20, 20)).toPoint();
    const QPoint b = dlg->Preview->imageToViewport(QPointF(40, 40)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(vp, b);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, b);
    ASSERT_EQ(dlg->Annotations.size(), 1u);
    EXPECT_EQ(dlg->Annotations[0]->Bounds, QRect(QPoint(20, 20), QPoint(40, 40)));
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QApplication::clipboard()->setImage(blue);
    const QImage out = dlg->Annotated();
    EXPECT_EQ(QColor(out.pixel(25, 25)), QColor(Qt::red)) << "Copy does not change a placed inlay";
    // A clipboard without a picture: the message, and an empty inlay.
    auto* text = new QMimeData;
    text->setText("not a picture");
    QApplication::clipboard()->setMimeData(text);
    dlg->ChooseTool(akInlay);
    dlg->PreviewImageMouseUp();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No supported data types in clipboard.");
}

TEST_F(AnnotateTest, SaveAsWritesTheAnnotatedPicture) {
    dlg->ChooseTool(akGrid);
    dlg->PreviewImageMouseDown(0, 0, false);
    QTemporaryDir dir;
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* save = qobject_cast<TFileSaveDlg*>(d);
        EXPECT_NE(save, nullptr);
        if (!save) return int(QDialog::Rejected);
        save->SetFolder(dir.path());
        save->SaveAsType->setCurrentIndex(save->SaveAsType->findText("Portable Network", Qt::MatchStartsWith));
        save->SaveAsTypeChange();
        save->FileName->setText("annotated.png");
        return int(QDialog::Accepted);
    });
    dlg->SaveAsBtnClick();
    QImage saved(dir.path() + "/annotated.png");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(120, 80));
    EXPECT_TRUE(lit(saved, 10, 49)) << "the grid is in the file";
}

} // namespace

TEST_F(AnnotateTest, EveryToolButtonShowsItsWholeCaption) {
    const char* captions[10] = {"Line", "Ellipse", "Rectangle", "Cross Hair", "Text",
                                "Grid", "Header and Footer", "Polygon", "Concentric Circles", "Image Inlay"};
    QApplication::processEvents();
    for (int k = 0; k < 10; ++k) {
        QToolButton* b = dlg->ToolButtons[k];
        EXPECT_EQ(b->text(), captions[k]);
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << captions[k];
    }
}
