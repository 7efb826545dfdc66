// One annotation of the Annotate dialog and how it is drawn onto a 24-bit
// copy of an image window's picture. Coordinates are image pixels (column,
// row; row 0 at the top). No widgets: tests draw annotations directly.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

enum AnnotationKind : std::uint8_t {
    akLine, akEllipse, akRectangle, akCrossHair, akText, akGrid, akTitles, akPolygon, akConcentric, akInlay
};

struct Annotation_t {
    std::uint8_t Kind = akLine;
    std::vector<QPoint> Points;   // Line: two; Text: one; Polygon: its vertices
    std::vector<QPointF> Centres; // CrossHair and Concentric: one
    QRect Bounds;                 // Ellipse, Rectangle, Inlay (left, top, right, bottom)
    QString Text;
    QString FontName = QStringLiteral("Arial");
    QColor TextColor = Qt::white;
    QColor PenColor = Qt::white;
    std::uint8_t Alignment = 2; // Titles: 0 Left, 1 Right, 2 Center
    int Margin = 10;
    int FontSize = 10;
    int PenWidth = 1;
    int Placement = 0;          // 0 Top, 1 Bottom
    std::uint8_t PenStyle = 0;  // solid, dash, dot, dash dot, dash dot dot
    std::uint8_t FillStyle = 1; // solid, clear, horizontal, vertical, f-diag, b-diag, cross, diag cross
    int Quadrant = 0;           // CrossHair: All, Upper Right, Upper Left, Lower Left, Lower Right
    int GridRowSpacing = 50;
    int GridColumnSpacing = 50;
    int RingSpacing = 50;
    int RingCount = 2;
    bool StretchInlay = false;
    // Inlay: the picture taken from the clipboard when the inlay was placed.
    QImage InlayPicture;
};

// Draws the item onto the painter of the picture; imageSize is the image
// window's image (the grid spans it), the painter's device the picture.
void DrawAnnotation(QPainter& p, Annotation_t& item, QSize imageSize);

// The cross hair and ring centre rounded to whole pixels, halves to even.
QPoint RoundedCentre(const QPointF& centre);
