// GIF pictures (read only), through Qt's own GIF reader: the first frame of
// an animation, transparency dropped. The size in the header is checked
// against the program's limit before any pixel is allocated.
#include "Codecs.h"

#include "Picture.h"

#include <QBuffer>
#include <QImageReader>

namespace picture::detail {

QImage decodeGif(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) throw Exception("the picture cannot be read");
    QImageReader reader(&buffer, "gif");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw Exception("the GIF header is damaged");
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        throw Exception("the picture is larger than " + std::to_string(kMaxSide) + " pixels a side");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Exception("the GIF data is damaged (" + reader.errorString().toStdString() + ")");
    // Transparent pixels show the colour under them as black, as the other
    // readers drop transparency.
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QImage flat(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(flat.scanLine(y));
            for (int x = 0; x < argb.width(); ++x) dst[x] = qAlpha(src[x]) == 0 ? qRgb(0, 0, 0) : (src[x] | 0xff000000u);
        }
        image = flat;
    }
    return image.convertToFormat(QImage::Format_BGR888);
}

} // namespace picture::detail
