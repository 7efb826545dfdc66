// The reader of the toolbar pictograms, on small drawings written here.
#include "PictogramIcon.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

struct Shape {
    const char* name;
    const char* body;
    QPoint inked, clear; // in a 24 x 24 rendering
};

const Shape kShapes[] = {
    {"absolute path", "<path d='M2 2L22 2L22 22L2 22Z' fill='#000000'/>", {12, 12}, {1, 1}},
    {"relative path", "<path d='m2 2h10v10h-10z' fill='#000000'/>", {6, 6}, {18, 18}},
    {"curve", "<path d='M2 20C2 2 22 2 22 20z' fill='#000000'/>", {12, 14}, {2, 2}},
    {"rect", "<rect x='12' y='0' width='12' height='24' fill='#000000'/>", {18, 12}, {6, 12}},
    {"circle", "<circle cx='12' cy='12' r='5' fill='#000000'/>", {12, 12}, {2, 2}},
    {"stroked line", "<line x1='0' y1='12' x2='24' y2='12' stroke='#000000' stroke-width='4'/>", {12, 12}, {12, 3}},
    {"inherited stroke", "<g stroke='#000000' stroke-width='4' fill='none'><polyline points='0,6 24,6'/></g>",
     {12, 6}, {12, 18}},
    {"unfilled", "<rect x='0' y='0' width='24' height='24' fill='none' stroke='#000000' stroke-width='2'/>",
     {0, 12}, {12, 12}},
};

} // namespace

TEST(Pictogram, DrawsTheElementsTheToolbarDrawingsUse) {
    QTemporaryDir dir;
    for (const Shape& s : kShapes) {
        const QString path = write(dir, "shape.svg",
                                   QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>") +
                                       s.body + "</svg>");
        const QImage image = RenderPictogram(path, 24);
        ASSERT_FALSE(image.isNull()) << s.name;
        EXPECT_GT(qAlpha(image.pixel(s.inked)), 200) << s.name;
        EXPECT_EQ(qAlpha(image.pixel(s.clear)), 0) << s.name;
    }
}

TEST(Pictogram, ScalesTheViewBoxToTheSize) {
    QTemporaryDir dir;
    const QString path = write(dir, "half.svg",
                               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                               "<rect x='0' y='0' width='12' height='24' fill='#000000'/></svg>");
    const QImage big = RenderPictogram(path, 48);
    ASSERT_EQ(big.size(), QSize(48, 48));
    EXPECT_GT(qAlpha(big.pixel(20, 24)), 200);
    EXPECT_EQ(qAlpha(big.pixel(28, 24)), 0);
}

TEST(Pictogram, AMissingOrForeignFileGivesNoIcon) {
    QTemporaryDir dir;
    EXPECT_TRUE(RenderPictogram(dir.filePath("missing.svg"), 24).isNull());
    EXPECT_TRUE(PictogramIcon(dir.filePath("missing.svg")).isNull());
    EXPECT_TRUE(RenderPictogram(write(dir, "not.svg", "<html><body/></html>"), 24).isNull());
    EXPECT_TRUE(RenderPictogram(write(dir, "broken.svg", "<svg viewBox='0 0 24 24'><rect"), 24).isNull());
}
