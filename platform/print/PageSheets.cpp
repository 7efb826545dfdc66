#include "PageSheets.h"

#include <QLocale>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

void ReplayPage(QPainter& painter, const PageLayers& page) {
    painter.setRenderHint(QPainter::LosslessImageRendering);
    for (const PageLayer& layer : page) {
        if (layer.Drawing) {
            // A picture replayed on a device of another resolution is scaled
            // by the ratio; the pages are in printer pixels already.
            const QPaintDevice* device = painter.device();
            painter.save();
            painter.scale(double(layer.Drawing->logicalDpiX()) / device->logicalDpiX(),
                          double(layer.Drawing->logicalDpiY()) / device->logicalDpiY());
            painter.drawPicture(0, 0, *layer.Drawing);
            painter.restore();
        } else {
            painter.drawImage(QRectF(layer.Target), layer.Image);
        }
    }
}

std::vector<std::pair<int, int>> SheetOrder(int pageCount, int fromPage, int toPage, int copies, bool collate) {
    std::vector<std::pair<int, int>> sheets;
    if (pageCount <= 0) return sheets;
    const int first = std::min(fromPage > 0 ? fromPage : 1, pageCount);
    const int last = std::min(toPage > 0 ? toPage : pageCount, pageCount);
    copies = std::max(1, copies);
    if (collate) {
        for (int c = 1; c <= copies; ++c)
            for (int p = first; p <= last; ++p) sheets.emplace_back(p, c);
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 1; c <= copies; ++c) sheets.emplace_back(p, c);
    }
    return sheets;
}

QRect PictureDestination(QPoint origin, QSize picture, double scale) {
    return {origin, QSize(int(picture.width() * scale), int(picture.height() * scale))};
}

QPageSize DefaultPaper() {
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                         : QPageSize::A4);
}
