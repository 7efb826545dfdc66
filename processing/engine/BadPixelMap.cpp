#include "BadPixelMap.h"

#include "Exception.h"

#include <QList>

#include <charconv>
#include <string>

namespace {

constexpr int kMaxLine = 254;
constexpr int kMaxField = 19;

int typeCode(const QString& type) {
    if (type.isEmpty()) return -1;
    switch (type[0].toUpper().toLatin1()) {
    case 'C': return 0;
    case 'P': return 1;
    case 'R': return 2;
    default: return -1;
    }
}

int wholeNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    int v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (!s.empty() && *b == '+') ++b;
    const auto r = std::from_chars(b, e, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != e)
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value.");
    return v;
}

} // namespace

QByteArray FormatBadPixelMap(const std::vector<BadPixelEntry>& entries) {
    QByteArray out;
    for (const BadPixelEntry& e : entries) {
        out += e[0].toUtf8() + ' ' + e[1].toUtf8() + ' ' + e[2].toUtf8() + ' ' + e[3].toUtf8() + ' ' +
               e[4].toUtf8() + "\r\n";
    }
    return out;
}

std::vector<BadPixelEntry> ParseBadPixelMap(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast(); // the last line end
    const QByteArray first = lines.isEmpty() ? QByteArray() : lines.front();
    if (first.isEmpty() || typeCode(QString::fromLatin1(first.left(1))) < 0)
        throw Exception("Not a recognized bad pixel map file format.");
    std::vector<BadPixelEntry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const std::string where = "Line " + std::to_string(i + 1) + " of the bad pixel map";
        if (line.size() > kMaxLine) throw Exception(where + " is too long.");
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.trimmed().isEmpty()) continue; // blank lines hold no entry
        if (fields.size() != 5) throw Exception(where + " does not hold the five fields Type, X, Y, Begin, End.");
        BadPixelEntry e;
        for (int f = 0; f < 5; ++f) {
            if (fields[f].size() > kMaxField) throw Exception(where + " has a field longer than 19 characters.");
            e[static_cast<std::size_t>(f)] = QString::fromLatin1(fields[f]);
        }
        if (typeCode(e[0]) < 0) throw Exception(where + " names no Column, Point or Row.");
        entries.push_back(e);
    }
    return entries;
}

BadPixelDefect ToBadPixelDefect(const BadPixelEntry& entry) {
    const int type = typeCode(entry[0]);
    if (type < 0) throw Exception("'" + entry[0].toStdString() + "' is not a Column, Point or Row entry.");
    BadPixelDefect d;
    d.type = static_cast<std::uint8_t>(type);
    d.x = wholeNumber(entry[1]);
    d.y = wholeNumber(entry[2]);
    d.begin = wholeNumber(entry[3]);
    d.end = wholeNumber(entry[4]);
    return d;
}
