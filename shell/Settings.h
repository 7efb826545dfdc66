// Every user setting of the program, read once when the main window is made
// and written once when it closes. Stored as text in the program's settings
// store under the sections below; anything missing or malformed reads as the
// default shown here.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The program's version texts.
namespace VersionInfo {
inline constexpr const char* ProductName = "Vexi Image";
inline constexpr const char* CompanyName = "Morvane";
inline constexpr const char* LegalCopyright = "Copyright \u00A9 Morvane. All rights reserved.";
inline constexpr const char* FileVersion = VEXI_FILE_VERSION;
} // namespace VersionInfo

// The recent-file list of the File menu: newest first, at most eight names.
class TFileHistoryList {
public:
    static constexpr int MaxEntries = 8;

    // Puts the name at the top, dropping an older entry of the same name and
    // the oldest entry beyond eight.
    void Add(const QString& fileName);
    // Appends as stored, for reading the settings; ignores empty names and
    // names beyond eight.
    void Append(const QString& fileName);
    void Remove(const QString& fileName);
    void Clear() { items_.clear(); }

    const QStringList& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    QStringList items_;
};

struct TSettings {
    // Version texts, filled by LoadSettings.
    QString ProductName;
    QString CompanyName;
    QString LegalText;
    QString FileVersion;

    // Paths
    QString ImagePath;        // Images: where the open and save dialogs start
    QString BadPixelMapsPath; // BadPixelMaps
    // File History
    TFileHistoryList FileHistory;
    // Instruments\Telescope
    QString TelescopeDriver;
    // Pixel Scale\Camera
    int CameraType = 1;
    QString CameraName = QStringLiteral("User Defined");
    QString CameraPixelWidth = QStringLiteral("1.0");
    QString CameraPixelHeight = QStringLiteral("1.0");
    QString CameraCCDWidth = QStringLiteral("1.0");
    QString CameraCCDHeight = QStringLiteral("1.0");
    // Pixel Scale\Telescope
    int TelescopeType = 0;
    QString TelescopeName = QStringLiteral("User Defined");
    QString TelescopeFocalRatio = QStringLiteral("1.0");
    QString TelescopeDiameter = QStringLiteral("1.0");
    // Preferences\Display: defaults of new gray windows
    std::uint8_t DisplayStretch = 3;          // 0 None .. 5 Very High, 6 Manual
    std::uint8_t DisplayTransferFunction = 0; // 0 Linear .. 5 User Defined
    std::uint8_t DisplayColorPalette = 0;     // 0 .. 22
    bool DisplayDithering = false;
    // Preferences\Startup: tool windows opened when the main window shows
    bool StartupMagnifier = false;
    bool StartupLineProfile = false;
    bool StartupRadialProfile = false;
    bool StartupSurfacePlot = false;
    bool StartupHistogram = false;
    bool StartupStatistics = false;
    // Preferences\FITS: copied into the header before saving when not empty
    QString FITSOrigin;
    QString FITSObserver;
    QString FITSInstrument;
    QString FITSTelescope;
    QString FITSAuthor;
    QString FITSReference;
    // Preferences\SBIG: likewise; User1 is always rebuilt from the version
    QString SBIGObserver;
    QString SBIGNote;
    QString SBIGUser1;
    QString SBIGUser2;
    QString SBIGUser3;
    QString SBIGUser4;
    // Preferences\Email
    QString EmailHost;
    QString EmailUserID;
    QString EmailFrom;
    QString EmailCC;
    QString EmailBCC;

    static constexpr int StretchModes = 7;
    static constexpr int TransferFunctions = 6;
    static constexpr int ColorPalettes = 23;

    // The per-user data folder with a trailing "/": the default of both
    // folders and the home of the undo history and the projects file.
    static QString ProgramFolder();

    // Reads every setting, in the stored order, from the program's store.
    void LoadSettings();
    // Writes every setting back; recent-file values beyond the new count stay.
    void SaveSettings() const;
};
