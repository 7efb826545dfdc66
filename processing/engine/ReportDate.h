// The one form of a date and time in the program's reports and results
// pages, whatever the desktop's locale: sortable and the same on every
// machine.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

inline QString ReportDateTime(const QDateTime& when) {
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
