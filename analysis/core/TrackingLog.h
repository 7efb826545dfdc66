// Guiding (tracking) logs of camera-control programs: five text layouts told
// apart by the first non-blank line, read into the X and Y guiding errors
// (pixels) per frame. No window here; the viewer shows what this reads.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

struct TrackingLog {
    enum Layout { SBIG = 0, TrackLogStarted = 1, ExposureTime = 2, TrackList = 3, CCDSoft = 4 };
    Layout Kind = SBIG;
    QList<QPointF> ErrorX; // (frame, error)
    QList<QPointF> ErrorY;
    int Skipped = 0; // data lines that did not parse

    // Reads a log's text (any line ends; the last line needs none); throws
    // Exception "Not a recognized tracking log file format." for anything else.
    static TrackingLog Parse(const QString& text);
    // Reads a file (at most 64 MB); throws Exception when it cannot be read.
    static TrackingLog Load(const QString& fileName, QString* text = nullptr);
};
