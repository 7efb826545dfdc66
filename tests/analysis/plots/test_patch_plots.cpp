// The contour and surface windows following image windows' events.
#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "ContourDlg.h"
#include "ContourTrace.h"
#include "FileOpen.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "SurfaceDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PatchPlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        // 200 x 120, pixel (x, y) = x + y / 1000: values in the thousandths
        // that a truncating plot would flatten.
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("field.fit", 200, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) doc->data->SetPixel(x, y, x * 0.001f + y * 0.0001f);
        doc->UpdateHeader(false);
        gray = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(gray);
        gray->RefreshImage(true);
        gray->FileName = "/data/night/field.fit";
        QApplication::processEvents();
    }
    void TearDown() override {
        delete ContourDlg();
        delete SurfaceDlg();
        gray->SetModified(false);
        form->close();
        delete form;
    }
    TMainForm* form = nullptr;
    TMDIChild* gray = nullptr;
};

TEST_F(PatchPlotTest, PatchCoversTheSquareAroundThePointWithZeroOutside) {
    std::vector<float> v = SamplePatch(gray, 100, 50, 16);
    ASSERT_EQ(v.size(), 1089u);
    EXPECT_FLOAT_EQ(v[0], 84 * 0.001f + 34 * 0.0001f) << "columns 84-116, rows 34-66";
    EXPECT_FLOAT_EQ(v[1088], 116 * 0.001f + 66 * 0.0001f);
    v = SamplePatch(gray, 0, 0, 1);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[8], 0.0011f);

    QImage pic(4, 4, QImage::Format_BGR888);
    pic.fill(QColor(255, 0, 0));
    auto doc = std::make_unique<CCDFile>();
    doc->header->AddString("FILENAME", "red.png", "");
    auto* colour = new TMDIChild(form, std::move(doc), &pic, dtPNG, false);
    form->AddChild(colour);
    colour->RefreshImage(true);
    v = SamplePatch(colour, 0, 0, 1);
    EXPECT_FLOAT_EQ(v[4], float(RGBImage::Luminance(255, 0, 0)));
    EXPECT_EQ(v[0], 0.0f);
}

TEST_F(PatchPlotTest, ContourFollowsThePointerOrTheLastClick) {
    TContourDlg* c = ContourDlg();
    c->show();
    gray->Notify(ieMouseMove, 100, 50);
    c->FlushPending();
    ContourCanvas* g = c->Graph();
    EXPECT_EQ(g->Title, "field.fit");
    EXPECT_EQ(g->CentreX, 100);
    EXPECT_EQ(g->Values.size(), 1089u);
    EXPECT_EQ(g->Levels.size(), 32u);
    EXPECT_GT(g->Levels.front().segments.size(), 0u) << "thousandths are not flattened";

    // A change without a pointer position plots around the last point.
    gray->Notify(ieImageChanged, 0, 0);
    EXPECT_EQ(g->CentreX, 100);
    EXPECT_EQ(g->CentreY, 50);

    // Fixed: every event plots around the last click.
    c->Fixed->setChecked(true);
    gray->LastClickX = 20;
    gray->LastClickY = 30;
    gray->Notify(ieMouseMove, 150, 90);
    c->FlushPending();
    EXPECT_EQ(g->CentreX, 20);
    EXPECT_EQ(g->CentreY, 30);

    c->Radius->setText("1");
    c->ContourLevels->setText("4");
    gray->Notify(ieImageChanged, 0, 0);
    EXPECT_EQ(g->Values.size(), 9u);
    EXPECT_EQ(g->Levels.size(), 4u);

    // Hidden, it ignores events.
    c->hide();
    c->Fixed->setChecked(false);
    gray->Notify(ieMouseMove, 5, 5);
    c->FlushPending();
    EXPECT_EQ(g->CentreX, 20);
}

TEST_F(PatchPlotTest, SurfaceIsSixtyFiveSquareByDefaultAndDrawsBackToFront) {
    TSurfaceDlg* s = SurfaceDlg();
    s->show();
    gray->Notify(ieMouseMove, 100, 60);
    s->FlushPending();
    SurfaceCanvas* g = s->Graph();
    EXPECT_EQ(g->Side(), 65);
    EXPECT_EQ(g->Values.size(), 65u * 65u);
    const auto mesh = g->Mesh(QRectF(0, 0, 400, 300));
    ASSERT_EQ(mesh.size(), 64u * 64u);
    // Farther rows first: the first quad lies above (smaller y) the last.
    EXPECT_LT(mesh.front().corners.boundingRect().top(), mesh.back().corners.boundingRect().top());
    s->Radius->setText("64");
    gray->Notify(ieMouseMove, 100, 60);
    s->FlushPending();
    EXPECT_EQ(g->Side(), 129);
}

TEST_F(PatchPlotTest, FieldsTakeOnlyTheirRange) {
    struct Case {
        const char* typed;
        int max;
        bool accepted;
        const char* offered;
    } cases[] = {{"16", 256, true, "16"}, {"300", 256, false, "256"}, {"0", 256, false, "1"},
                 {"-5", 64, false, "1"},  {"65", 64, false, "64"},    {"abc", 64, false, "abc"},
                 {"64", 64, true, "64"}};
    for (const Case& k : cases) {
        QString text = k.typed;
        EXPECT_EQ(TPatchPlotDlg::AcceptRange(&text, k.max), k.accepted) << k.typed;
        EXPECT_EQ(text, k.offered) << k.typed;
    }
}

// Moves faster than frames: the window plots once, at the last move; any
// other event plots at once and drops the kept move.
TEST_F(PatchPlotTest, PointerMovesArePlottedAtMostOnceAFrame) {
    for (TPatchPlotDlg* w : {static_cast<TPatchPlotDlg*>(ContourDlg()), static_cast<TPatchPlotDlg*>(SurfaceDlg())}) {
        w->show();
        gray->Notify(ieMouseMove, 100, 50);
        w->FlushPending();
        for (int x = 101; x <= 140; ++x) gray->Notify(ieMouseMove, x, 60);
        EXPECT_EQ(w->Canvas->CentreX, 100) << w->objectName().toStdString() << ": nothing plotted before the frame";
        w->FlushPending();
        EXPECT_EQ(w->Canvas->CentreX, 140) << w->objectName().toStdString();
        EXPECT_EQ(w->Canvas->CentreY, 60);
        gray->Notify(ieMouseMove, 30, 30);
        gray->Notify(ieImageChanged, 0, 0);
        EXPECT_EQ(w->Canvas->CentreX, 140) << "a change plots around the last plotted point";
        w->FlushPending();
        EXPECT_EQ(w->Canvas->CentreX, 140) << "the kept move was dropped";
        w->hide();
    }
}

// Typed text that is not a number is refused and the field keeps its last
// accepted value, whether the entry was committed or not.
TEST_F(PatchPlotTest, ANonNumberEntryKeepsTheFieldsValue) {
    const struct {
        const char* window;
        const char* field;
        int side; // of the plotted square with the field's value
    } cases[] = {{"ContourDlg", "Radius", 2 * 16 + 1}, {"ContourDlg", "ContourLevels", 0},
                 {"SurfaceDlg", "Radius", 2 * 32 + 1}};
    for (const auto& c : cases) {
        TPatchPlotDlg* w = QString(c.window) == "ContourDlg" ? static_cast<TPatchPlotDlg*>(ContourDlg())
                                                             : static_cast<TPatchPlotDlg*>(SurfaceDlg());
        w->show();
        auto* edit = w->findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr) << c.field;
        const QString before = edit->text();
        for (bool commit : {true, false}) {
            edit->selectAll();
            QTest::keyClicks(edit, "abc");
            if (commit) QTest::keyClick(edit, Qt::Key_Return);
            gray->Notify(ieImageChanged, 0, 0);
            // Committed, the entry is refused; still being typed, it is left
            // to the user and the plot keeps the field's value.
            EXPECT_EQ(edit->text(), commit ? before : QString("abc")) << c.window << " " << c.field;
            if (c.side) {
                EXPECT_EQ(w->Canvas->Side(), c.side) << c.window << " " << c.field;
            }
        }
        if (!c.side) {
            EXPECT_EQ(ContourDlg()->Graph()->Levels.size(), 32u);
        }
        edit->setText(before);
        w->hide();
    }
}

// Placement comes back from the settings on the next creation, as for the
// other tool windows; the first creation centres the window at its size.
TEST_F(PatchPlotTest, PlacementIsRestoredFromTheSettings) {
    const struct {
        const char* group;
        QSize first;
    } cases[] = {{"Windows/Contour", QSize(501, 301)}, {"Windows/Surface", QSize(500, 300)}};
    for (const auto& c : cases) {
        const bool contour = QString(c.group).endsWith("Contour");
        auto make = [contour]() -> TPatchPlotDlg* {
            return contour ? static_cast<TPatchPlotDlg*>(ContourDlg()) : static_cast<TPatchPlotDlg*>(SurfaceDlg());
        };
        TPatchPlotDlg* w = make();
        EXPECT_EQ(w->size(), c.first) << c.group;
        w->show();
        w->setGeometry(QRect(140, 120, 610, 380));
        w->hide();
        EXPECT_TRUE(QSettings().contains(QString(c.group) + "/Geometry")) << c.group;
        delete w;
        w = make();
        EXPECT_EQ(w->geometry(), QRect(140, 120, 610, 380)) << c.group;
        delete w;
    }
}

TEST_F(PatchPlotTest, MenuOpensTheWindowsAndCopyTakesTheChart) {
    form->UpdateActions();
    form->Action("AnalyzeContourPlot")->trigger();
    EXPECT_TRUE(ContourDlg()->isVisible());
    form->Action("AnalyzeSurfacePlot")->trigger();
    EXPECT_TRUE(SurfaceDlg()->isVisible());
    gray->Notify(ieMouseMove, 40, 40);
    ContourDlg()->FlushPending();
    SurfaceDlg()->FlushPending();
    ContourDlg()->resize(501, 301);
    ContourDlg()->CopyAction->trigger();
    const QPixmap clip = QApplication::clipboard()->pixmap();
    EXPECT_FALSE(clip.isNull());
}

} // namespace
