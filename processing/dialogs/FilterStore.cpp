#include "FilterStore.h"

#include "Exception.h"
#include "ModalService.h"
#include "SettingsStore.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <charconv>
#include <climits>
#include <cmath>

namespace FilterStore {

namespace {

const QString kGraySection = QStringLiteral("Custom CCD Filters");
const QString kColorSection = QStringLiteral("Custom RGB Filters");

QString slotName(int slot) { return QString::number(slot); }

void checkSlot(int slot) {
    if (slot < 0 || slot >= Slots) throw Exception("There is no stored filter " + std::to_string(slot) + ".");
}

[[noreturn]] void damaged(const QString& why) {
    throw Exception(("The stored filter is damaged: " + why + ".").toStdString());
}

int intField(const QStringList& f, int index, int lo, int hi, const char* what) {
    int v = 0;
    try {
        v = StrToInt(f[index]);
    } catch (const EConvertError&) {
        damaged(QStringLiteral("%1 is not a whole number").arg(QString::fromUtf8(what)));
    }
    if (v < lo || v > hi) damaged(QStringLiteral("%1 %2 is out of range").arg(QString::fromUtf8(what)).arg(v));
    return v;
}

} // namespace

QStringList SplitCommaText(const QString& text) {
    QStringList out;
    const int n = static_cast<int>(text.size());
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i] <= QLatin1Char(' ')) ++i;
    };
    skipBlanks();
    if (i >= n) return out;
    while (true) {
        QString field;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && text[i] > QLatin1Char(' ')) field += text[i++];
        }
        out << field;
        skipBlanks();
        if (i >= n) break;
        if (text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            if (i >= n) {
                out << QString();
                break;
            }
        }
    }
    return out;
}

QString QuoteField(const QString& field) {
    bool quote = field.isEmpty();
    for (QChar c : field)
        if (c <= QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
    if (!quote) return field;
    QString q = field;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

double StrToFloat(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    return v;
}

int StrToInt(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    int v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (s.empty() || ec != std::errc() || p != e)
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return v;
}

QString DefaultName(int slot) { return QStringLiteral("Custom Filter #") + QString::number(slot); }

QString FormatGrayFilter(const GrayFilter& f) {
    QStringList fields;
    // The name is always quoted, so a name that looks like a number stays a name.
    QString name = f.name;
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    fields << QLatin1Char('"') + name + QLatin1Char('"') << QString::number(f.rows) << QString::number(f.columns)
           << QString::number(f.anchorX) << QString::number(f.anchorY);
    for (int i = 0; i < f.rows * f.columns; ++i) fields << QuoteField(i < f.cells.size() ? f.cells[i] : QString());
    return fields.join(QLatin1Char(','));
}

QString FormatColorFilter(const ColorFilter& f) {
    QString name = f.name;
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QStringList fields;
    fields << QLatin1Char('"') + name + QLatin1Char('"') << QString::number(f.divisor) << QString::number(f.offset);
    for (int i = 0; i < 9; ++i) fields << QuoteField(i < f.cells.size() ? f.cells[i] : QString());
    return fields.join(QLatin1Char(','));
}

GrayFilter ParseGrayFilter(const QString& text) {
    const QStringList f = SplitCommaText(text);
    if (f.size() < 5) damaged(QStringLiteral("too few fields"));
    GrayFilter g;
    g.name = f[0];
    g.rows = intField(f, 1, 1, 9, "rows");
    g.columns = intField(f, 2, 1, 9, "columns");
    g.anchorX = intField(f, 3, 0, 8, "anchor x");
    g.anchorY = intField(f, 4, 0, 8, "anchor y");
    if (f.size() < 5 + g.rows * g.columns) damaged(QStringLiteral("too few cells"));
    g.cells = f.mid(5, g.rows * g.columns);
    return g;
}

ColorFilter ParseColorFilter(const QString& text) {
    const QStringList f = SplitCommaText(text);
    if (f.size() < 12) damaged(QStringLiteral("too few fields"));
    ColorFilter c;
    c.name = f[0];
    c.divisor = intField(f, 1, INT_MIN, INT_MAX, "divisor");
    c.offset = intField(f, 2, INT_MIN, INT_MAX, "offset");
    c.cells = f.mid(3, 9);
    return c;
}

GrayFilter ReadGrayFilter(const SettingsStore& store, int slot) {
    checkSlot(slot);
    if (!store.contains(kGraySection, slotName(slot))) {
        GrayFilter g;
        g.name = DefaultName(slot);
        for (int i = 0; i < 81; ++i) g.cells << QStringLiteral("0");
        return g;
    }
    return ParseGrayFilter(store.readString(kGraySection, slotName(slot), QString()));
}

ColorFilter ReadColorFilter(const SettingsStore& store, int slot) {
    checkSlot(slot);
    if (!store.contains(kColorSection, slotName(slot))) {
        ColorFilter c;
        c.name = DefaultName(slot);
        for (int i = 0; i < 9; ++i) c.cells << QStringLiteral("0");
        return c;
    }
    return ParseColorFilter(store.readString(kColorSection, slotName(slot), QString()));
}

QString GrayFilterName(const SettingsStore& store, int slot) {
    const QStringList f = SplitCommaText(store.readString(kGraySection, slotName(slot), QString()));
    return f.isEmpty() ? DefaultName(slot) : f[0];
}

QString ColorFilterName(const SettingsStore& store, int slot) {
    const QStringList f = SplitCommaText(store.readString(kColorSection, slotName(slot), QString()));
    return f.isEmpty() ? DefaultName(slot) : f[0];
}

void WriteGrayFilter(SettingsStore& store, int slot, const GrayFilter& filter) {
    checkSlot(slot);
    store.writeString(kGraySection, slotName(slot), FormatGrayFilter(filter));
    store.sync();
}

void WriteColorFilter(SettingsStore& store, int slot, const ColorFilter& filter) {
    checkSlot(slot);
    store.writeString(kColorSection, slotName(slot), FormatColorFilter(filter));
    store.sync();
}

bool AskFilterName(QWidget* parent, QString* name) {
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("CustomFilterNameQuery"));
    dlg.setWindowTitle(QStringLiteral("Custom Filter Name"));
    auto* label = new QLabel(QStringLiteral("Enter name for custom filter:"), &dlg);
    auto* edit = new QLineEdit(*name, &dlg);
    edit->setObjectName(QStringLiteral("NameEdit"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (ModalService::exec(&dlg) != QDialog::Accepted) return false;
    *name = edit->text();
    return true;
}

} // namespace FilterStore
