#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BusyCursor, IsTheProgramsOwnPictureWithItsHotSpotInside) {
    const QCursor c = BusyCursor::cursor();
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    ASSERT_FALSE(c.pixmap().isNull());
    EXPECT_TRUE(c.pixmap().rect().contains(c.hotSpot()));
    // Not blank: some pixels are opaque.
    const QImage img = c.pixmap().toImage();
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            opaque += qAlpha(img.pixel(x, y)) > 0;
    EXPECT_GT(opaque, 0);
}

TEST(BusyCursor, NestedGuardsRestoreOnlyWhenTheOutermostEnds) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        BusyCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
        {
            BusyCursor inner;
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, AnExceptionPassingThroughRestoresTheCursor) {
    try {
        BusyCursor busy;
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
