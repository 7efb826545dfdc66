// The shared preview pane, on real image windows.
#include "MultiImageFixture.h"

#include "ImageScrollBox.h"
#include "PreviewPane.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <vector>

namespace {

class PreviewPaneTest : public MultiImageWindows {};

} // namespace

TEST_F(PreviewPaneTest, NavigatesAndLabelsTheList) {
    QList<TMDIChild*> list;
    for (const char* n : {"a.fit", "b.fit", "c.fit"}) list.push_back(constantWindow(n, 5));
    PreviewPane pane;
    QSignalSpy changed(&pane, &PreviewPane::currentChanged);
    pane.SetWindows(list);
    EXPECT_EQ(pane.Label()->text(), "Image 1 of 3: a.fit");

    struct Step {
        const char* name;
        QToolButton* button;
        int index;
    } steps[] = {
        {"previous from the first goes to the last", pane.PrevImageBtn, 2},
        {"next from the last goes to the first", pane.NextImageBtn, 0},
        {"next", pane.NextImageBtn, 1},
        {"last", pane.LastImageBtn, 2},
        {"first", pane.FirstImageBtn, 0},
    };
    for (const Step& s : steps) {
        s.button->click();
        EXPECT_EQ(pane.CurrentIndex(), s.index) << s.name;
        EXPECT_EQ(pane.Label()->text(), QString("Image %1 of 3: %2.fit").arg(s.index + 1).arg(QChar('a' + s.index)))
            << s.name;
    }
    EXPECT_EQ(changed.count(), 6) << "one report for the new list, one per step";
}

TEST_F(PreviewPaneTest, SelectionDrawsOnTheCopyOnly) {
    TMDIChild* a = constantWindow("a.fit", 5, 40, 40);
    TMDIChild* b = constantWindow("b.fit", 5, 40, 40);
    PreviewPane pane;
    pane.SetWindows({a, b});
    const QImage windowBefore = a->Picture().copy();
    const QImage plain = pane.ShownPicture().copy();
    pane.ToggleBtn->click();
    EXPECT_TRUE(pane.IsSelected(0));
    EXPECT_NE(pane.ShownPicture(), plain) << "the symbol is drawn";
    EXPECT_EQ(a->Picture(), windowBefore) << "the window's own picture is untouched";
    pane.ToggleBtn->click();
    EXPECT_FALSE(pane.IsSelected(0));
    EXPECT_EQ(pane.ShownPicture(), plain);

    pane.SetSelected(0, true);
    pane.ToggleAllBtn->click();
    EXPECT_TRUE(pane.IsSelected(0) && pane.IsSelected(1)) << "Select All sets every flag and never clears one";

    int drawn = -1;
    pane.SetOverlay([&](QPainter& p, int index) {
        drawn = index;
        p.fillRect(0, 0, 1, 1, Qt::red);
    });
    pane.Next();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(pane.ShownPicture().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(PreviewPaneTest, TheAreaAroundThePictureIsBlack) {
    TMDIChild* a = constantWindow("a.fit", 5, 8, 6);
    PreviewPane pane;
    pane.resize(400, 300);
    pane.SetWindows({a});
    pane.show();
    const QImage shot = pane.View()->viewport()->grab().toImage();
    ASSERT_GT(shot.width(), 50);
    EXPECT_EQ(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor(Qt::black));
}

TEST_F(PreviewPaneTest, PointerIsReportedInImagePixelsClippedToTheImage) {
    TMDIChild* a = constantWindow("a.fit", 5, 30, 20);
    PreviewPane pane;
    pane.SetWindows({a});
    EventRecorder listener(ieMouseMove);
    form->RegisterToolForm(&listener, ieMouseMove);
    QSignalSpy moved(&pane, &PreviewPane::imageMouseMove);
    struct Case {
        double x, y;
        int cx, cy;
    } cases[] = {{3.7, 4.2, 3, 4}, {-5, 2, 0, 2}, {100, 100, 29, 19}, {29.99, 0, 29, 0}};
    for (const Case& c : cases) {
        emit pane.View()->imageMouseMove(Qt::NoButton, Qt::NoModifier, c.x, c.y);
        ASSERT_FALSE(moved.isEmpty());
        const QList<QVariant> args = moved.takeLast();
        EXPECT_EQ(args[0].toInt(), c.cx);
        EXPECT_EQ(args[1].toInt(), c.cy);
        ASSERT_FALSE(listener.events.empty());
        EXPECT_EQ(listener.events.back().Child, a);
        EXPECT_EQ(listener.events.back().X, c.cx);
        EXPECT_EQ(listener.events.back().Y, c.cy);
    }
    form->RegisterToolForm(&listener, 0);
}

TEST_F(PreviewPaneTest, EmptyListDoesNothing) {
    PreviewPane pane;
    pane.SetWindows({});
    EXPECT_EQ(pane.Label()->text(), "Image");
    QSignalSpy moved(&pane, &PreviewPane::imageMouseMove);
    QSignalSpy down(&pane, &PreviewPane::imageMouseDown);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             pane.FirstImageBtn, pane.PrevImageBtn, pane.NextImageBtn, pane.LastImageBtn, pane.ToggleBtn,
             pane.ToggleAllBtn})
        b->click();
    emit pane.View()->imageMouseMove(Qt::NoButton, Qt::NoModifier, 1, 1);
    emit pane.View()->imageMouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(down.count(), 0);
    EXPECT_EQ(pane.CurrentIndex(), 0);
    EXPECT_EQ(pane.CurrentWindow(), nullptr);
    EXPECT_FALSE(pane.IsSelected(0));
}

TEST_F(PreviewPaneTest, ZoomButtons) {
    PreviewPane pane;
    pane.SetWindows({constantWindow("a.fit", 5, 40, 40)});
    pane.View()->setZoom(100);
    pane.ZoomIn(Qt::NoModifier);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 110);
    pane.ZoomIn(Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 100) << "Shift goes back to 100 %";
    pane.View()->setZoom(400);
    pane.ZoomIn(Qt::NoModifier);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 400) << "no further than 400 %";
    pane.View()->setZoom(10);
    pane.ZoomOut(Qt::NoModifier);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 10) << "no lower than 10 %";
    pane.View()->setZoom(50);
    pane.ZoomOut(Qt::NoModifier);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 40);
    pane.ZoomFit();
    EXPECT_EQ(pane.View()->zoomMode(), ImageScrollBox::zmFullPage);
    pane.ZoomFit();
    EXPECT_EQ(pane.View()->zoomMode(), ImageScrollBox::zmPercent);
    EXPECT_DOUBLE_EQ(pane.View()->Zoom(), 100);
}

TEST_F(PreviewPaneTest, AMarkKeepsItsScreenSizeAtEveryZoom) {
    // A small aperture on a large frame: drawn in image pixels it vanished
    // at the fitted zoom of a preview.
    PreviewPane pane;
    pane.SetWindows({constantWindow("m.fit", 5, 800, 800)});
    pane.SetOverlay([&pane](QPainter& p, int) { pane.DrawMark(p, QPointF(400.5, 400.5), {2}, "V"); });
    for (double zoom : {12.5, 25.0, 50.0, 100.0, 200.0}) {
        ASSERT_TRUE(pane.View()->setZoom(zoom));
        const QImage shown = pane.ShownPicture().convertToFormat(QImage::Format_RGB32);
        QRect marked;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) > 128) marked |= QRect(x, y, 1, 1);
        ASSERT_FALSE(marked.isEmpty()) << zoom;
        const double screenWidth = marked.width() * zoom / 100.0;
        EXPECT_GE(screenWidth, 20.0) << "at " << zoom << " %";
        EXPECT_LE(screenWidth, 60.0) << "at " << zoom << " %";
    }
}
