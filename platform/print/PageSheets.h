// The widget-free part of page printing, shared by the page printer and
// `vexi-probe print`: a recorded page (drawing plus pictures kept as they
// are), how it is replayed on a printer, the order sheets go out in, where
// the print preview puts the picture, and the paper a PDF gets by default.
#pragma once

#include <QImage>
#include <QPicture>
#include <QRect>

#include <memory>
#include <utility>
#include <vector>

class QPageSize;
class QPainter;

// One layer of a page: recorded drawing (Drawing set) or a picture stretched
// into Target, in printer pixels from the printable area's corner.
struct PageLayer {
    std::unique_ptr<QPicture> Drawing;
    QImage Image;
    QRect Target;
    QImage Preview; // Image scaled to its place in the preview, kept between repaints
};
using PageLayers = std::vector<PageLayer>;

// Draws the page's layers in order on a printer's painter. Pictures go in
// at their own pixel size, losslessly (the painter's hint is set).
void ReplayPage(QPainter& painter, const PageLayers& page);

// The sheets of a job as (page, copy), pages counted from 1: from and to
// are the range (0: first and last page; clamped to the pages), copies at
// least 1; collated sends each copy whole, else each page's copies together.
std::vector<std::pair<int, int>> SheetOrder(int pageCount, int fromPage, int toPage, int copies, bool collate);

// The print preview's rule: the picture from the page origin (the margins),
// width and height times the scale, each product truncated.
QRect PictureDestination(QPoint origin, QSize picture, double scale);
// The print preview's margins when it opens, in inches.
constexpr double kPreviewMarginInches = 0.25;

// The border a PDF keeps free, as a printer's unprintable border: text
// reports start there, and the preview's margins sit on it.
constexpr double kPdfGutterInches = 0.25;

// The paper of a PDF when nothing was chosen: Letter where the locale
// measures in inches, else A4.
QPageSize DefaultPaper();
