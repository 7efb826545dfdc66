// The bad-pixel map: entries as the repair dialog lists them (five texts)
// and as the map files hold them, one line "Type X Y Begin End" ended by
// CR LF per entry.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Type ("Column", "Point", "Row"), X, Y, Begin, End, as texts.
using BadPixelEntry = std::array<QString, 5>;

// One entry ready for the engine.
struct BadPixelDefect {
    std::uint8_t type = 0; // 0 Column, 1 Point, 2 Row
    int x = 0, y = 0, begin = 0, end = 0;
};

// The file's bytes for the entries, in order.
QByteArray FormatBadPixelMap(const std::vector<BadPixelEntry>& entries);

// Reads a map file's bytes. The whole file is checked before anything is
// returned: the first line must begin with C, P or R ("Not a recognized bad
// pixel map file format."), and every other line that is not blank must be
// five fields with a known type, or the line is reported by number. A last
// line without a line end counts.
std::vector<BadPixelEntry> ParseBadPixelMap(const QByteArray& bytes);

// The entry for the engine: the type by its first letter, the four numbers
// as whole numbers; anything else raises Exception naming the entry.
BadPixelDefect ToBadPixelDefect(const BadPixelEntry& entry);
