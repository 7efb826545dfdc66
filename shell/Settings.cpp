#include "Settings.h"

#include "SettingsStore.h"

#include <QStandardPaths>

#include <algorithm>

namespace {

const QString SectionPaths = QStringLiteral("Paths");
const QString SectionFileHistory = QStringLiteral("File History");
const QString SectionTelescope = QStringLiteral("Instruments\\Telescope");
const QString SectionCamera = QStringLiteral("Pixel Scale\\Camera");
const QString SectionScope = QStringLiteral("Pixel Scale\\Telescope");
const QString SectionDisplay = QStringLiteral("Preferences\\Display");
const QString SectionStartup = QStringLiteral("Preferences\\Startup");
const QString SectionFits = QStringLiteral("Preferences\\FITS");
const QString SectionSbig = QStringLiteral("Preferences\\SBIG");
const QString SectionEmail = QStringLiteral("Preferences\\Email");

// A display number out of its range would index past a table later on, so it
// reads as the default like any other malformed value.
std::uint8_t readIndex(const SettingsStore& store, const QString& name, int count, std::uint8_t def) {
    const int v = store.readInteger(SectionDisplay, name, def);
    return v >= 0 && v < count ? static_cast<std::uint8_t>(v) : def;
}

} // namespace

void TFileHistoryList::Add(const QString& fileName) {
    if (fileName.isEmpty()) return;
    items_.removeAll(fileName);
    items_.prepend(fileName);
    while (items_.size() > MaxEntries)
        items_.removeLast();
}

void TFileHistoryList::Append(const QString& fileName) {
    if (fileName.isEmpty() || items_.size() >= MaxEntries) return;
    items_.append(fileName);
}

void TFileHistoryList::Remove(const QString& fileName) {
    items_.removeAll(fileName);
}

QString TSettings::ProgramFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void TSettings::LoadSettings() {
    const TSettings d;
    const QString programFolder = ProgramFolder();

    ProductName = QString::fromUtf8(VersionInfo::ProductName);
    CompanyName = QString::fromUtf8(VersionInfo::CompanyName);
    LegalText = QString::fromUtf8(VersionInfo::LegalCopyright);
    FileVersion = QString::fromUtf8(VersionInfo::FileVersion);

    const SettingsStore store;
    ImagePath = store.readString(SectionPaths, QStringLiteral("Images"), programFolder);
    BadPixelMapsPath = store.readString(SectionPaths, QStringLiteral("BadPixelMaps"), programFolder);

    // Empty slots are skipped and the names after them still count, until
    // the list holds its eight; a damaged Count cannot make it loop for long.
    FileHistory.Clear();
    const int count = std::clamp(store.readInteger(SectionFileHistory, QStringLiteral("Count"), 0), 0, 1024);
    for (int i = 0; i < count && FileHistory.Count() < TFileHistoryList::MaxEntries; ++i)
        FileHistory.Append(store.readString(SectionFileHistory, QString::number(i), QString()));

    TelescopeDriver = store.readString(SectionTelescope, QStringLiteral("Driver"), d.TelescopeDriver);

    CameraType = store.readInteger(SectionCamera, QStringLiteral("Type"), d.CameraType);
    CameraName = store.readString(SectionCamera, QStringLiteral("Name"), d.CameraName);
    CameraPixelWidth = store.readString(SectionCamera, QStringLiteral("PixelWidth"), d.CameraPixelWidth);
    CameraPixelHeight = store.readString(SectionCamera, QStringLiteral("PixelHeight"), d.CameraPixelHeight);
    CameraCCDWidth = store.readString(SectionCamera, QStringLiteral("CCDWidth"), d.CameraCCDWidth);
    CameraCCDHeight = store.readString(SectionCamera, QStringLiteral("CCDHeight"), d.CameraCCDHeight);

    TelescopeType = store.readInteger(SectionScope, QStringLiteral("Type"), d.TelescopeType);
    TelescopeName = store.readString(SectionScope, QStringLiteral("Name"), d.TelescopeName);
    TelescopeFocalRatio = store.readString(SectionScope, QStringLiteral("FocalRatio"), d.TelescopeFocalRatio);
    TelescopeDiameter = store.readString(SectionScope, QStringLiteral("Diameter"), d.TelescopeDiameter);

    DisplayStretch = readIndex(store, QStringLiteral("Stretch"), StretchModes, d.DisplayStretch);
    DisplayTransferFunction =
        readIndex(store, QStringLiteral("TransferFunction"), TransferFunctions, d.DisplayTransferFunction);
    DisplayColorPalette =
        readIndex(store, QStringLiteral("ColorPalette"), ColorPalettes, d.DisplayColorPalette);
    DisplayDithering = store.readBoolean(SectionDisplay, QStringLiteral("Dithering"), d.DisplayDithering);

    StartupMagnifier = store.readBoolean(SectionStartup, QStringLiteral("Magnifier"), d.StartupMagnifier);
    StartupLineProfile =
        store.readBoolean(SectionStartup, QStringLiteral("LineProfile"), d.StartupLineProfile);
    StartupRadialProfile =
        store.readBoolean(SectionStartup, QStringLiteral("RadialProfile"), d.StartupRadialProfile);
    StartupSurfacePlot =
        store.readBoolean(SectionStartup, QStringLiteral("SurfacePlot"), d.StartupSurfacePlot);
    StartupHistogram = store.readBoolean(SectionStartup, QStringLiteral("Histogram"), d.StartupHistogram);
    StartupStatistics = store.readBoolean(SectionStartup, QStringLiteral("Statistics"), d.StartupStatistics);

    FITSOrigin = store.readString(SectionFits, QStringLiteral("Origin"), d.FITSOrigin);
    FITSObserver = store.readString(SectionFits, QStringLiteral("Observer"), d.FITSObserver);
    FITSInstrument = store.readString(SectionFits, QStringLiteral("Instrument"), d.FITSInstrument);
    FITSTelescope = store.readString(SectionFits, QStringLiteral("Telescope"), d.FITSTelescope);
    FITSAuthor = store.readString(SectionFits, QStringLiteral("Author"), d.FITSAuthor);
    FITSReference = store.readString(SectionFits, QStringLiteral("Reference"), d.FITSReference);

    SBIGObserver = store.readString(SectionSbig, QStringLiteral("Observer"), d.SBIGObserver);
    SBIGNote = store.readString(SectionSbig, QStringLiteral("Note"), d.SBIGNote);
    // Never read: it always names the program that wrote the file.
    SBIGUser1 = QStringLiteral("Processed with ") + ProductName + QLatin1Char(' ') + FileVersion;
    SBIGUser2 = store.readString(SectionSbig, QStringLiteral("User2"), d.SBIGUser2);
    SBIGUser3 = store.readString(SectionSbig, QStringLiteral("User3"), d.SBIGUser3);
    SBIGUser4 = store.readString(SectionSbig, QStringLiteral("User4"), d.SBIGUser4);

    EmailHost = store.readString(SectionEmail, QStringLiteral("Host"), d.EmailHost);
    EmailUserID = store.readString(SectionEmail, QStringLiteral("UserID"), d.EmailUserID);
    EmailFrom = store.readString(SectionEmail, QStringLiteral("From"), d.EmailFrom);
    EmailCC = store.readString(SectionEmail, QStringLiteral("CC"), d.EmailCC);
    EmailBCC = store.readString(SectionEmail, QStringLiteral("BCC"), d.EmailBCC);
}

void TSettings::SaveSettings() const {
    SettingsStore store;
    store.writeString(SectionPaths, QStringLiteral("Images"), ImagePath);
    store.writeString(SectionPaths, QStringLiteral("BadPixelMaps"), BadPixelMapsPath);

    store.writeInteger(SectionFileHistory, QStringLiteral("Count"), FileHistory.Count());
    for (int i = 0; i < FileHistory.Count(); ++i)
        store.writeString(SectionFileHistory, QString::number(i), FileHistory.Items().at(i));

    store.writeString(SectionTelescope, QStringLiteral("Driver"), TelescopeDriver);

    store.writeInteger(SectionCamera, QStringLiteral("Type"), CameraType);
    store.writeString(SectionCamera, QStringLiteral("Name"), CameraName);
    store.writeString(SectionCamera, QStringLiteral("PixelWidth"), CameraPixelWidth);
    store.writeString(SectionCamera, QStringLiteral("PixelHeight"), CameraPixelHeight);
    store.writeString(SectionCamera, QStringLiteral("CCDWidth"), CameraCCDWidth);
    store.writeString(SectionCamera, QStringLiteral("CCDHeight"), CameraCCDHeight);

    store.writeInteger(SectionScope, QStringLiteral("Type"), TelescopeType);
    store.writeString(SectionScope, QStringLiteral("Name"), TelescopeName);
    store.writeString(SectionScope, QStringLiteral("FocalRatio"), TelescopeFocalRatio);
    store.writeString(SectionScope, QStringLiteral("Diameter"), TelescopeDiameter);

    store.writeInteger(SectionDisplay, QStringLiteral("Stretch"), DisplayStretch);
    store.writeInteger(SectionDisplay, QStringLiteral("TransferFunction"), DisplayTransferFunction);
    store.writeInteger(SectionDisplay, QStringLiteral("ColorPalette"), DisplayColorPalette);
    store.writeBoolean(SectionDisplay, QStringLiteral("Dithering"), DisplayDithering);

    store.writeBoolean(SectionStartup, QStringLiteral("Magnifier"), StartupMagnifier);
    store.writeBoolean(SectionStartup, QStringLiteral("LineProfile"), StartupLineProfile);
    store.writeBoolean(SectionStartup, QStringLiteral("RadialProfile"), StartupRadialProfile);
    store.writeBoolean(SectionStartup, QStringLiteral("SurfacePlot"), StartupSurfacePlot);
    store.writeBoolean(SectionStartup, QStringLiteral("Histogram"), StartupHistogram);
    store.writeBoolean(SectionStartup, QStringLiteral("Statistics"), StartupStatistics);

    store.writeString(SectionFits, QStringLiteral("Origin"), FITSOrigin);
    store.writeString(SectionFits, QStringLiteral("Observer"), FITSObserver);
    store.writeString(SectionFits, QStringLiteral("Instrument"), FITSInstrument);
    store.writeString(SectionFits, QStringLiteral("Telescope"), FITSTelescope);
    store.writeString(SectionFits, QStringLiteral("Author"), FITSAuthor);
    store.writeString(SectionFits, QStringLiteral("Reference"), FITSReference);

    store.writeString(SectionSbig, QStringLiteral("Observer"), SBIGObserver);
    store.writeString(SectionSbig, QStringLiteral("Note"), SBIGNote);
    store.writeString(SectionSbig, QStringLiteral("User1"), SBIGUser1);
    store.writeString(SectionSbig, QStringLiteral("User2"), SBIGUser2);
    store.writeString(SectionSbig, QStringLiteral("User3"), SBIGUser3);
    store.writeString(SectionSbig, QStringLiteral("User4"), SBIGUser4);

    store.writeString(SectionEmail, QStringLiteral("Host"), EmailHost);
    store.writeString(SectionEmail, QStringLiteral("UserID"), EmailUserID);
    store.writeString(SectionEmail, QStringLiteral("From"), EmailFrom);
    store.writeString(SectionEmail, QStringLiteral("CC"), EmailCC);
    store.writeString(SectionEmail, QStringLiteral("BCC"), EmailBCC);
    store.sync();
}
