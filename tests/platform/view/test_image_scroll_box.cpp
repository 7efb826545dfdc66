#include "ImageScrollBox.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << "," << p.y() << ")";
}
void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}

namespace {

// A picture whose every pixel has its own colour: blue = x, green = y.
QImage coordinatePicture(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uchar>(x);
            row[3 * x + 1] = static_cast<uchar>(y);
            row[3 * x + 2] = 200;
        }
    }
    return img;
}

// The view in a window of a known size, shown and exposed.
struct ShownBox {
    ImageScrollBox box;
    ShownBox(const QImage& picture, QSize size) {
        box.setFrameShape(QFrame::NoFrame);
        box.resize(size);
        box.setPicture(picture);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    }
    QWidget* vp() { return box.viewport(); }
};

struct ZoomCase {
    double percent;
    int zoomedW, zoomedH;
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.percent << "%";
}

class ZoomGeometry : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomGeometry, ZoomedSizeAndScrollRanges) {
    const ZoomCase c = GetParam();
    ShownBox s(coordinatePicture(200, 120), QSize(300, 200));
    ASSERT_TRUE(s.box.setZoom(c.percent));
    EXPECT_EQ(s.box.zoomMode(), ImageScrollBox::zmPercent);
    EXPECT_NEAR(s.box.Zoom(), c.percent, 1e-9);
    EXPECT_EQ(s.box.zoomedSize(), QSize(c.zoomedW, c.zoomedH));
    const QSize room = s.vp()->size();
    EXPECT_EQ(s.box.horizontalScrollBar()->maximum(), std::max(0, c.zoomedW - room.width()));
    EXPECT_EQ(s.box.verticalScrollBar()->maximum(), std::max(0, c.zoomedH - room.height()));
}

INSTANTIATE_TEST_SUITE_P(Percentages, ZoomGeometry,
                         ::testing::Values(ZoomCase{10, 20, 12}, ZoomCase{25, 50, 30}, ZoomCase{50, 100, 60},
                                           ZoomCase{100, 200, 120}, ZoomCase{200, 400, 240},
                                           ZoomCase{400, 800, 480}, ZoomCase{800, 1600, 960},
                                           // Sides are truncated, never rounded up.
                                           ZoomCase{33.3, 66, 39}, ZoomCase{0.5, 1, 1}));

TEST(ImageScrollBoxZoom, RefusedPercentagesLeaveTheZoomAlone) {
    ShownBox s(coordinatePicture(64, 64), QSize(200, 200));
    ASSERT_TRUE(s.box.setZoom(250));
    for (double bad : {0.1, 0.0, -10.0, 20000.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(s.box.setZoom(bad)) << bad;
        EXPECT_NEAR(s.box.Zoom(), 250.0, 1e-9) << bad;
    }
    EXPECT_TRUE(s.box.setZoom(0.2));
    EXPECT_NEAR(s.box.Zoom(), 0.2, 1e-9);
}

TEST(ImageScrollBoxZoom, FitShowsTheWholePictureWithoutScrollBars) {
    ShownBox s(coordinatePicture(400, 100), QSize(300, 300));
    ASSERT_TRUE(s.box.setZoom(800)); // scroll bars up first
    s.box.setZoomMode(ImageScrollBox::zmFullPage);
    QCoreApplication::processEvents();
    // Width limits: 300 / 400.
    EXPECT_NEAR(s.box.Zoom(), 75.0, 1e-9);
    EXPECT_EQ(s.box.zoomedSize(), QSize(300, 75));
    EXPECT_EQ(s.box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(s.box.verticalScrollBar()->maximum(), 0);

    // The fit follows the window; the height limits now.
    s.box.resize(900, 150);
    QCoreApplication::processEvents();
    EXPECT_NEAR(s.box.Zoom(), 150.0, 1e-9);
    EXPECT_EQ(s.box.zoomedSize(), QSize(600, 150));

    // Choosing a percentage leaves fitting.
    ASSERT_TRUE(s.box.setZoom(50));
    EXPECT_EQ(s.box.zoomMode(), ImageScrollBox::zmPercent);
    s.box.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_NEAR(s.box.Zoom(), 50.0, 1e-9);
}

TEST(ImageScrollBoxZoom, BarsShownWhileSmallerGoWhenThePictureFitsAgain) {
    // Bars that came up while the view was smaller take their room from the
    // view; a view grown to the picture's size must drop them, not keep them
    // for the room they take themselves.
    ShownBox s(coordinatePicture(128, 128), QSize(100, 100));
    ASSERT_TRUE(s.box.setZoom(100));
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.box.horizontalScrollBar()->isVisible());
    s.box.resize(128, 128);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(s.box.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(s.box.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(s.box.verticalScrollBar()->isVisible());
    EXPECT_EQ(s.vp()->size(), QSize(128, 128));
}

TEST(ImageScrollBoxZoom, ZoomKeepsTheImagePointAtTheViewportCentre) {
    ShownBox s(coordinatePicture(200, 200), QSize(200, 200));
    ASSERT_TRUE(s.box.setZoom(400));
    const QPointF centre = QRectF(s.vp()->rect()).center();
    const QPointF before = s.box.viewportToImage(centre);
    ASSERT_TRUE(s.box.setZoom(800));
    const QPointF after = s.box.viewportToImage(centre);
    // Scroll positions are whole viewport pixels: half a pixel at 800%.
    EXPECT_NEAR(after.x(), before.x(), 0.5 / 8.0 + 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 0.5 / 8.0 + 1e-9);
}

struct PointerCase {
    const char* name;
    double percent;
    QPoint scroll;  // scroll bar values
    QPoint pointer; // viewport position
    double x, y;    // expected image coordinates
    bool inside;
};

void PrintTo(const PointerCase& c, std::ostream* os) {
    *os << c.name;
}

class PointerPosition : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerPosition, ReportsImageCoordinatesUnclamped) {
    const PointerCase c = GetParam();
    ShownBox s(coordinatePicture(200, 100), QSize(320, 240));
    ASSERT_TRUE(s.box.setZoom(c.percent));
    s.box.horizontalScrollBar()->setValue(c.scroll.x());
    s.box.verticalScrollBar()->setValue(c.scroll.y());
    ASSERT_EQ(QPoint(s.box.horizontalScrollBar()->value(), s.box.verticalScrollBar()->value()), c.scroll);

    double gotX = -1e9, gotY = -1e9;
    QObject::connect(&s.box, &ImageScrollBox::imageMouseMove,
                     [&](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                         gotX = x;
                         gotY = y;
                     });
    QTest::mouseMove(s.vp(), c.pointer);
    EXPECT_NEAR(gotX, c.x, 1e-9);
    EXPECT_NEAR(gotY, c.y, 1e-9);
    EXPECT_EQ(s.box.containsImagePoint(gotX, gotY), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    ZoomsAndScrolls, PointerPosition,
    ::testing::Values(PointerCase{"at100", 100, {0, 0}, {37, 59}, 37, 59, true},
                      PointerCase{"half", 50, {0, 0}, {99, 40}, 198, 80, true},
                      PointerCase{"threeTimes", 300, {0, 0}, {100, 50}, 100.0 / 3.0, 50.0 / 3.0, true},
                      PointerCase{"scrolled", 400, {150, 70}, {10, 20}, 40, 22.5, true},
                      PointerCase{"scrolledFar", 400, {480, 160}, {300, 200}, 195, 90, true},
                      PointerCase{"lastColumn", 100, {0, 0}, {199, 99}, 199, 99, true},
                      // Right of and below the picture: reported as they are.
                      PointerCase{"rightOfImage", 100, {0, 0}, {200, 10}, 200, 10, false},
                      PointerCase{"belowImage", 100, {0, 0}, {10, 150}, 10, 150, false},
                      PointerCase{"belowHalf", 50, {0, 0}, {20, 60}, 40, 120, false}),
    [](const ::testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

TEST(ImageScrollBoxPointer, PositionsLeftOfAndAboveTheImageAreOutside) {
    ImageScrollBox box;
    box.setPicture(coordinatePicture(10, 10));
    struct {
        double x, y;
        bool inside;
    } cases[] = {{-0.001, 5, false}, {5, -0.5, false}, {0, 0, true}, {9.999, 9.999, true}, {10, 5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box.containsImagePoint(c.x, c.y), c.inside) << c.x << "," << c.y;
}

struct BandCase {
    const char* name;
    double percent;
    QPoint from, to; // viewport positions of press and release
    QRect expected;  // image pixels, right/bottom exclusive
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class RubberBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(RubberBand, IsNormalisedAndClippedToThePicture) {
    const BandCase c = GetParam();
    ShownBox s(coordinatePicture(100, 80), QSize(400, 400));
    ASSERT_TRUE(s.box.setZoom(c.percent));
    QSignalSpy changes(&s.box, &ImageScrollBox::selectionChanged);

    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, c.from);
    QTest::mouseMove(s.vp(), (c.from + c.to) / 2);
    QTest::mouseMove(s.vp(), c.to);
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, c.to);

    ASSERT_TRUE(s.box.hasSelection());
    const QRect got = s.box.SelectionRect();
    EXPECT_EQ(got, c.expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().at(0).toRect(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, RubberBand,
    ::testing::Values(BandCase{"topLeftToBottomRight", 100, {10, 20}, {40, 50}, QRect(10, 20, 30, 30)},
                      BandCase{"bottomRightToTopLeft", 100, {40, 50}, {10, 20}, QRect(10, 20, 30, 30)},
                      BandCase{"topRightToBottomLeft", 100, {60, 5}, {30, 25}, QRect(30, 5, 30, 20)},
                      BandCase{"beyondRightAndBottom", 100, {90, 70}, {300, 350}, QRect(90, 70, 10, 10)},
                      BandCase{"pastTheFarCorner", 100, {1, 2}, {399, 399}, QRect(1, 2, 99, 78)},
                      BandCase{"magnified", 400, {40, 80}, {121, 163}, QRect(10, 20, 20, 21)},
                      BandCase{"reduced", 50, {5, 10}, {25, 30}, QRect(10, 20, 40, 40)},
                      // Back at the anchor: an empty band at its corner.
                      BandCase{"backToAnchor", 100, {30, 30}, {30, 30}, QRect(30, 30, 0, 0)}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(ImageScrollBoxBand, APressEndsTheOldBandBeforeItIsReported) {
    ShownBox s(coordinatePicture(100, 80), QSize(300, 300));
    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.vp(), QPoint(50, 50));
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_TRUE(s.box.hasSelection());

    bool bandDuringPress = true;
    QObject::connect(&s.box, &ImageScrollBox::imageMouseDown,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, double, double) {
                         bandDuringPress = s.box.hasSelection();
                     });
    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
    EXPECT_FALSE(bandDuringPress);
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
    // A click without a drag leaves no band.
    EXPECT_FALSE(s.box.hasSelection());
    EXPECT_TRUE(s.box.SelectionRect().isNull());
}

// The image window clears the old band from inside its press handler; the
// drag that press begins must still draw the new band.
TEST(ImageScrollBoxBand, ClearingTheBandDuringThePressKeepsTheDrag) {
    ShownBox s(coordinatePicture(100, 80), QSize(300, 300));
    QObject::connect(&s.box, &ImageScrollBox::imageMouseDown,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, double, double) { s.box.clearSelection(); });
    for (int round = 0; round < 2; ++round) {
        QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(10 + round, 10));
        QTest::mouseMove(s.vp(), QPoint(50, 40));
        QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
        ASSERT_TRUE(s.box.hasSelection()) << round;
        EXPECT_EQ(s.box.SelectionRect(), QRect(10 + round, 10, 40 - round, 30)) << round;
    }
}

TEST(ImageScrollBoxBand, RightButtonAndDragModeDrawNoBand) {
    ShownBox s(coordinatePicture(100, 80), QSize(300, 300));
    QSignalSpy changes(&s.box, &ImageScrollBox::selectionChanged);
    QTest::mousePress(s.vp(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.vp(), QPoint(50, 50));
    QTest::mouseRelease(s.vp(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    s.box.setMouseMode(ImageScrollBox::mmDrag);
    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.vp(), QPoint(50, 50));
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_FALSE(s.box.hasSelection());
}

TEST(ImageScrollBoxBand, ANewPictureDropsTheBand) {
    ShownBox s(coordinatePicture(100, 80), QSize(300, 300));
    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.vp(), QPoint(50, 50));
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_TRUE(s.box.hasSelection());
    s.box.setPicture(coordinatePicture(20, 20));
    EXPECT_FALSE(s.box.hasSelection());
}

TEST(ImageScrollBoxDrag, DraggingPansThePictureAndStillReportsTheMouse) {
    ShownBox s(coordinatePicture(200, 200), QSize(200, 200));
    ASSERT_TRUE(s.box.setZoom(400));
    s.box.horizontalScrollBar()->setValue(100);
    s.box.verticalScrollBar()->setValue(100);
    s.box.setMouseMode(ImageScrollBox::mmDrag);
    QSignalSpy downs(&s.box, &ImageScrollBox::imageMouseDown);
    QSignalSpy moves(&s.box, &ImageScrollBox::imageMouseMove);
    QSignalSpy ups(&s.box, &ImageScrollBox::imageMouseUp);

    QTest::mousePress(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(s.vp(), QPoint(60, 70));
    EXPECT_EQ(s.box.horizontalScrollBar()->value(), 140);
    EXPECT_EQ(s.box.verticalScrollBar()->value(), 130);
    QTest::mouseMove(s.vp(), QPoint(150, 160));
    EXPECT_EQ(s.box.horizontalScrollBar()->value(), 50);
    EXPECT_EQ(s.box.verticalScrollBar()->value(), 40);
    QTest::mouseRelease(s.vp(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 160));
    // After the release, moving no longer pans.
    QTest::mouseMove(s.vp(), QPoint(10, 10));
    EXPECT_EQ(s.box.horizontalScrollBar()->value(), 50);

    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 1);
    EXPECT_GE(moves.count(), 3);
    EXPECT_EQ(s.vp()->cursor().shape(), Qt::OpenHandCursor);
}

struct PaintCase {
    const char* name;
    double percent;
    QPoint scroll;
};

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << c.name;
}

class PaintedPixels : public ::testing::TestWithParam<PaintCase> {};

// Every viewport pixel over the picture shows the image pixel under it, so
// the source rectangle taken from the exposed area is neither shifted nor cut.
TEST_P(PaintedPixels, ShowTheImagePixelUnderThem) {
    const PaintCase c = GetParam();
    ShownBox s(coordinatePicture(240, 200), QSize(150, 110));
    ASSERT_TRUE(s.box.setZoom(c.percent));
    s.box.horizontalScrollBar()->setValue(c.scroll.x());
    s.box.verticalScrollBar()->setValue(c.scroll.y());
    ASSERT_EQ(QPoint(s.box.horizontalScrollBar()->value(), s.box.verticalScrollBar()->value()), c.scroll);
    const QImage shot = s.vp()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = c.percent / 100.0;
    const QSize shown = s.box.zoomedSize();
    int wrong = 0;
    for (int vy = 0; vy < shot.height(); ++vy) {
        for (int vx = 0; vx < shot.width(); ++vx) {
            const int dx = vx + c.scroll.x(), dy = vy + c.scroll.y();
            if (dx >= shown.width() || dy >= shown.height()) continue;
            const int ix = static_cast<int>(std::floor(dx / scale));
            const int iy = static_cast<int>(std::floor(dy / scale));
            const QRgb p = shot.pixel(vx, vy);
            if (qBlue(p) != ix || qGreen(p) != iy || qRed(p) != 200) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "viewport (" << vx << "," << vy << ") shows (" << qBlue(p) << ","
                                  << qGreen(p) << ") instead of (" << ix << "," << iy << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Views, PaintedPixels,
    ::testing::Values(PaintCase{"actual", 100, {0, 0}}, PaintCase{"scrolled", 100, {7, 5}},
                      PaintCase{"magnified", 400, {0, 0}}, PaintCase{"magnifiedScrolled", 400, {37, 21}},
                      PaintCase{"eightfold", 800, {1301, 1250}}, PaintCase{"farCorner", 400, {810, 700}}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

} // namespace
