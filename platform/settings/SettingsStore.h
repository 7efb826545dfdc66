// The program's settings store: QSettings("Morvane", "Vexi Image") with every
// value kept as text, so a hand-edited or foreign value can never change its
// kind. Sections use backslashes ("Preferences\\Display"); each backslash run
// opens one deeper group. Reads never fail: a missing or malformed value
// yields the caller's default.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

class SettingsStore {
public:
    static constexpr const char* Organization = "Morvane";
    static constexpr const char* Application = "Vexi Image";

    // Opens the program's store; the destructor writes pending values out.
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // "Pixel Scale\\Camera" -> "Pixel Scale/Camera"; "Windows\\\\Main" ->
    // "Windows/Main". Empty parts are dropped.
    static QString groupFor(const QString& section);

    bool contains(const QString& section, const QString& name) const;

    QString readString(const QString& section, const QString& name, const QString& def) const;
    // Decimal text with an optional sign, surrounding blanks allowed; anything
    // else (or out of 32-bit range) gives def.
    int readInteger(const QString& section, const QString& name, int def) const;
    // True exactly when the text begins with "1"; missing or empty gives def.
    bool readBoolean(const QString& section, const QString& name, bool def) const;
    // Base64 text; missing or undecodable gives nothing.
    std::optional<QByteArray> readBytes(const QString& section, const QString& name) const;

    void writeString(const QString& section, const QString& name, const QString& value);
    void writeInteger(const QString& section, const QString& name, int value);
    void writeBoolean(const QString& section, const QString& name, bool value);
    void writeBytes(const QString& section, const QString& name, const QByteArray& value);

    // A window's placement: its saveGeometry() and, for main windows, its
    // saveState() blobs, kept as "Geometry" and "State" in its section.
    struct WindowPlacement {
        QByteArray geometry;
        QByteArray state;
    };
    void writeWindowPlacement(const QString& section, const WindowPlacement& placement);
    WindowPlacement readWindowPlacement(const QString& section) const;

    void sync();

private:
    std::optional<QString> rawText(const QString& section, const QString& name) const;

    std::unique_ptr<QSettings> settings_;
};
