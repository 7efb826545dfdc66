// The program's scanner: the devices SANE offers, the chosen source and the
// acquisition of one picture from it. SANE is started at a scanner's first
// use and left when the last scanner that used it goes; SANE reads its
// configuration then. Everything runs on the GUI thread.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// One device as SANE lists it.
struct ScanDevice {
    QString name; // what the device is opened by, e.g. "test:0"
    QString vendor;
    QString model;
    QString type;
};

class TScanner {
public:
    TScanner();
    ~TScanner();
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    // The devices SANE finds now (local and network ones).
    std::vector<ScanDevice> Devices() const;

    // The device chosen by Select Source; empty until one is chosen.
    const QString& Source() const { return source_; }
    void SetSource(const QString& name) { source_ = name; }
    // The device a capture uses: the chosen one, else the first SANE finds;
    // empty when there is none.
    QString ConfiguredSource() const;
    bool IsConfigured() const { return !ConfiguredSource().isEmpty(); }

    // Called while a scan runs, after each read and while waiting for a slow
    // device, with its progress in percent; false cancels the scan.
    using Progress = std::function<bool(int percent)>;

    // Scans one picture from the configured source (Format_BGR888, its
    // resolution in the dots per metre); null when there is no source, or the
    // scan failed or was cancelled, with the reason in LastError().
    QImage Acquire(const Progress& progress = {});
    // The same from a named device.
    QImage AcquireFrom(const QString& device, const Progress& progress = {});
    const QString& LastError() const { return error_; }
    bool LastScanCancelled() const { return cancelled_; }

    // Dots per inch asked of the device (the nearest it offers is taken).
    int Resolution = 100;
    // Option values set after the program's own choices, in this order, by
    // SANE option name ("mode", "depth", "test-picture"...); a value that
    // cannot be set fails the scan.
    std::vector<std::pair<QString, QString>> Options;

    // Lowers the side limit of a scanned picture (tests); never above the
    // program's limit.
    void SetMaxSide(int side);
    int MaxSide() const { return maxSide_; }

private:
    bool ensureSane() const;

    mutable bool holdsSane_ = false;
    QString source_;
    QString error_;
    bool cancelled_ = false;
    int maxSide_;
};

// The scanner of the running program, made and freed by the main window.
extern TScanner* Scanner;
