// The named kernels the custom filter dialogs keep in the settings store:
// ten slots "0".."9" per section, each one comma-text line.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class SettingsStore;

namespace FilterStore {

inline constexpr int Slots = 10;

// Comma text: fields separated by commas; leading blanks skipped; a field
// that starts with a double quote runs to its closing quote ("" inside is
// one quote) and may hold commas and blanks; any other field ends at the
// next comma or blank.
QStringList SplitCommaText(const QString& text);
// The reverse: a field holding a blank, a control character, a comma or a
// double quote, or an empty one, is set in quotes with inner quotes doubled.
QString QuoteField(const QString& field);

// Number texts in the C locale; anything else throws EConvertError with the
// program's message ("'x' is not a valid floating point value").
double StrToFloat(const QString& text);
int StrToInt(const QString& text);

// "Custom Filter #n".
QString DefaultName(int slot);

struct GrayFilter {
    QString name;
    int rows = 9, columns = 9, anchorX = 4, anchorY = 4;
    QStringList cells; // rows x columns, row by row
};

struct ColorFilter {
    QString name;
    int divisor = 1, offset = 0;
    QStringList cells; // nine, row by row
};

// The name of a slot for the list; a missing or damaged value gives the
// default name.
QString GrayFilterName(const SettingsStore& store, int slot);
QString ColorFilterName(const SettingsStore& store, int slot);
// A missing slot reads as the default (9 x 9 zeros anchored at 4, 4; or
// divisor 1, offset 0, zeros). A damaged value (too few fields, sizes or
// anchors out of range, a number that is not one) throws Exception.
GrayFilter ReadGrayFilter(const SettingsStore& store, int slot);
ColorFilter ReadColorFilter(const SettingsStore& store, int slot);
void WriteGrayFilter(SettingsStore& store, int slot, const GrayFilter& filter);
void WriteColorFilter(SettingsStore& store, int slot, const ColorFilter& filter);

// The value texts themselves (the settings store holds exactly these).
QString FormatGrayFilter(const GrayFilter& filter);
QString FormatColorFilter(const ColorFilter& filter);
GrayFilter ParseGrayFilter(const QString& text);
ColorFilter ParseColorFilter(const QString& text);

// Asks for a kernel's name: caption "Custom Filter Name", prompt "Enter name
// for custom filter:". True with *name replaced on OK.
bool AskFilterName(QWidget* parent, QString* name);

} // namespace FilterStore
