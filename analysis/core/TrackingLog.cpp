#include "TrackingLog.h"

#include "Exception.h"

#include <QFile>
#include <QStringList>

#include <optional>

namespace {

const char* const kNotRecognized = "Not a recognized tracking log file format.";
constexpr qint64 MaxLogSize = 64 << 20;

bool startsWithDigit(const QString& line) { return !line.isEmpty() && line[0].isDigit() && line[0].unicode() < 128; }

// Numbers are always written with a point.
std::optional<double> number(const QString& field) {
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace

TrackingLog TrackingLog::Parse(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);

    // The identifying line: the first one that does not start with white space.
    qsizetype at = 0;
    while (at < lines.size() && (lines[at].isEmpty() || lines[at][0].isSpace())) ++at;
    if (at == lines.size()) throw Exception(kNotRecognized);
    const QString& id = lines[at];
    static const char* const names[] = {"SBIG", "Track Log Started", "ExposureTime", "Track List",
                                        "CCDSoft Tracking Report"};
    int kind = -1;
    for (int i = 0; i < 5; ++i)
        if (id.contains(QLatin1String(names[i]))) kind = i;
    if (kind < 0) throw Exception(kNotRecognized);

    TrackingLog log;
    log.Kind = Layout(kind);
    ++at;
    // Seek the first data line.
    auto seek = [&](auto test) {
        while (at < lines.size() && !test(lines[at])) ++at;
        if (at >= lines.size()) throw Exception(kNotRecognized);
    };
    switch (log.Kind) {
    case SBIG: seek([](const QString& l) { return l.startsWith(u'1'); }); break;
    case TrackLogStarted: seek(startsWithDigit); break;
    case ExposureTime:
        seek([](const QString& l) { return l.startsWith(u'|'); });
        ++at;
        if (at >= lines.size()) throw Exception(kNotRecognized);
        break;
    case TrackList: seek([](const QString& l) { return l.startsWith(u'0'); }); break;
    case CCDSoft: seek([](const QString& l) { return l.startsWith(u'|'); }); break;
    }

    // Field positions of the X and Y errors after splitting, and the frame's.
    QChar sep;
    int xField = 0, yField = 0, frameField = -1;
    switch (log.Kind) {
    case SBIG: sep = u'\t', frameField = 0, xField = 7, yField = 8; break;
    case TrackLogStarted: sep = u',', xField = 3, yField = 4; break;
    case ExposureTime: sep = u'\t', xField = 5, yField = 6; break;
    case TrackList: sep = u',', xField = 0, yField = 1; break;
    case CCDSoft: sep = u'|', xField = 6, yField = 7; break;
    }
    auto ends = [&](const QString& l) {
        switch (log.Kind) {
        case TrackList: return l.startsWith(u'E');
        case CCDSoft: return !l.startsWith(u'|');
        default: return !startsWithDigit(l);
        }
    };

    int counter = 0;
    std::optional<QPointF> last; // (x, y) of the previous parsed line
    for (; at < lines.size(); ++at) {
        const QString& line = lines[at];
        if (ends(line)) break;
        // Blank lines (the piece after the final line end among them) hold no frame.
        if (line.trimmed().isEmpty()) continue;
        const int frameNo = counter++;
        std::optional<QPointF> value;
        double frame = frameNo;
        if (log.Kind == TrackLogStarted && line.contains(QLatin1String("Guide Star Fade"))) {
            value = last;
        } else {
            const QStringList f = line.split(sep);
            if (f.size() > yField) {
                const auto x = number(f[xField]), y = number(f[yField]);
                bool frameOk = true;
                if (frameField >= 0) {
                    bool ok = false;
                    frame = f[frameField].trimmed().toInt(&ok);
                    frameOk = ok;
                }
                if (x && y && frameOk) value = QPointF(*x, *y);
            }
        }
        if (!value) {
            ++log.Skipped;
            continue;
        }
        last = value;
        log.ErrorX.push_back({frame, value->x()});
        log.ErrorY.push_back({frame, value->y()});
    }
    return log;
}

TrackingLog TrackingLog::Load(const QString& fileName, QString* text) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    if (file.size() > MaxLogSize)
        throw Exception(QStringLiteral("\"%1\" is too large for a tracking log.").arg(fileName).toStdString());
    const QString content = QString::fromLocal8Bit(file.readAll());
    if (text) *text = content;
    return Parse(content);
}
