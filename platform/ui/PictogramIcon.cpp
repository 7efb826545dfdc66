#include "PictogramIcon.h"

#include <QColor>
#include <QFile>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace {

struct Style {
    QColor fill = Qt::black;
    QColor stroke = Qt::transparent;
    double width = 1.0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    QList<qreal> dashes; // in user units; empty for a solid line
};

std::vector<double> numbers(const QString& text) {
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    std::vector<double> list;
    for (auto it = number.globalMatch(text); it.hasNext();) list.push_back(it.next().captured(0).toDouble());
    return list;
}

QColor colour(const QString& text, const QColor& fallback) {
    if (text.isEmpty()) return fallback;
    if (text == QLatin1String("none")) return Qt::transparent;
    const QColor c = QColor::fromString(text);
    return c.isValid() ? c : fallback;
}

Style styled(const QXmlStreamAttributes& a, Style s) {
    s.fill = colour(a.value(QLatin1String("fill")).toString(), s.fill);
    s.stroke = colour(a.value(QLatin1String("stroke")).toString(), s.stroke);
    if (a.hasAttribute(QLatin1String("stroke-width"))) s.width = a.value(QLatin1String("stroke-width")).toDouble();
    const QStringView cap = a.value(QLatin1String("stroke-linecap"));
    if (cap == QLatin1String("round")) s.cap = Qt::RoundCap;
    if (cap == QLatin1String("square")) s.cap = Qt::SquareCap;
    const QStringView join = a.value(QLatin1String("stroke-linejoin"));
    if (join == QLatin1String("round")) s.join = Qt::RoundJoin;
    if (join == QLatin1String("bevel")) s.join = Qt::BevelJoin;
    if (a.hasAttribute(QLatin1String("stroke-dasharray"))) {
        s.dashes.clear();
        for (double d : numbers(a.value(QLatin1String("stroke-dasharray")).toString())) s.dashes << d;
    }
    return s;
}


// The path data of the commands the drawings use; absolute and relative.
QPainterPath pathData(const QString& d) {
    static const QRegularExpression command(QStringLiteral("([MmLlHhVvCcQqZz])([^MmLlHhVvCcQqZz]*)"));
    QPainterPath path;
    QPointF at, start;
    for (auto it = command.globalMatch(d); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QChar c = m.captured(1).at(0);
        const bool rel = c.isLower();
        const std::vector<double> v = numbers(m.captured(2));
        auto point = [&](std::size_t i) { return QPointF(v[i], v[i + 1]) + (rel ? at : QPointF()); };
        switch (c.toLower().unicode()) {
        case 'm':
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                const QPointF p = point(i);
                if (i == 0) {
                    path.moveTo(p);
                    start = p;
                } else {
                    path.lineTo(p);
                }
                at = p;
            }
            break;
        case 'l':
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) path.lineTo(at = point(i));
            break;
        case 'h':
            for (double x : v) path.lineTo(at = QPointF(x + (rel ? at.x() : 0.0), at.y()));
            break;
        case 'v':
            for (double y : v) path.lineTo(at = QPointF(at.x(), y + (rel ? at.y() : 0.0)));
            break;
        case 'c':
            for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
                const QPointF c1 = point(i), c2 = point(i + 2), p = point(i + 4);
                path.cubicTo(c1, c2, p);
                at = p;
            }
            break;
        case 'q':
            for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
                const QPointF c1 = point(i), p = point(i + 2);
                path.quadTo(c1, p);
                at = p;
            }
            break;
        case 'z':
            path.closeSubpath();
            at = start;
            break;
        }
    }
    return path;
}

QPainterPath points(const QString& text, bool closed) {
    const std::vector<double> v = numbers(text);
    QPainterPath path;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0)
            path.moveTo(v[i], v[i + 1]);
        else
            path.lineTo(v[i], v[i + 1]);
    }
    if (closed) path.closeSubpath();
    return path;
}

double num(const QXmlStreamAttributes& a, const char* name) { return a.value(QLatin1String(name)).toDouble(); }

} // namespace

QImage RenderPictogram(const QString& path, int side) {
    QFile file(path);
    if (side < 1 || !file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::vector<Style> styles{Style{}};
    bool drawing = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (styles.size() > 1) styles.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView name = xml.name();
        const Style s = styled(a, styles.back());
        styles.push_back(s);
        if (name == QLatin1String("svg")) {
            const std::vector<double> box = numbers(a.value(QLatin1String("viewBox")).toString());
            const double w = box.size() == 4 ? box[2] : 24.0, h = box.size() == 4 ? box[3] : 24.0;
            if (w <= 0 || h <= 0) return {};
            p.scale(side / w, side / h);
            if (box.size() == 4) p.translate(-box[0], -box[1]);
            drawing = true;
            continue;
        }
        if (!drawing) return {};
        QPainterPath shape;
        if (name == QLatin1String("path")) {
            shape = pathData(a.value(QLatin1String("d")).toString());
        } else if (name == QLatin1String("line")) {
            shape.moveTo(num(a, "x1"), num(a, "y1"));
            shape.lineTo(num(a, "x2"), num(a, "y2"));
        } else if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
            shape = points(a.value(QLatin1String("points")).toString(), name == QLatin1String("polygon"));
        } else if (name == QLatin1String("rect")) {
            const double rx = num(a, "rx");
            shape.addRoundedRect(QRectF(num(a, "x"), num(a, "y"), num(a, "width"), num(a, "height")), rx, rx);
        } else if (name == QLatin1String("circle")) {
            shape.addEllipse(QPointF(num(a, "cx"), num(a, "cy")), num(a, "r"), num(a, "r"));
        } else if (name == QLatin1String("ellipse")) {
            shape.addEllipse(QPointF(num(a, "cx"), num(a, "cy")), num(a, "rx"), num(a, "ry"));
        } else {
            continue; // a group, or an element the drawings do not use
        }
        if (name != QLatin1String("line") && name != QLatin1String("polyline") && s.fill.alpha() > 0)
            p.fillPath(shape, s.fill);
        if (s.stroke.alpha() > 0 && s.width > 0) {
            QPen pen(s.stroke, s.width, Qt::SolidLine, s.cap, s.join);
            if (!s.dashes.isEmpty()) {
                // Qt counts dashes in pen widths.
                QList<qreal> pattern;
                for (qreal d : s.dashes) pattern << d / s.width;
                if (pattern.size() % 2) pattern += pattern;
                pen.setDashPattern(pattern);
            }
            p.strokePath(shape, pen);
        }
    }
    if (xml.hasError() || !drawing) return {};
    p.end();
    return image;
}

QIcon PictogramIcon(const QString& path) {
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48}) {
        const QImage image = RenderPictogram(path, side);
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
