#include "Settings.h"

#include "RawSettingsTest.h"
#include "SettingsStore.h"

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using SettingsTest = RawSettingsTest;

const QString ProcessedWith = QStringLiteral("Processed with Vexi Image ") + VersionInfo::FileVersion;

TEST_F(SettingsTest, AFirstStartTakesEveryDefault) {
    TSettings s;
    s.LoadSettings();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/";
    ASSERT_TRUE(folder.contains("Vexi Image")) << folder.toStdString();
    EXPECT_EQ(s.ImagePath, folder);
    EXPECT_EQ(s.BadPixelMapsPath, folder);
    EXPECT_EQ(s.FileHistory.Count(), 0);
    EXPECT_EQ(s.TelescopeDriver, QString());
    EXPECT_EQ(s.CameraType, 1);
    EXPECT_EQ(s.CameraName, QString("User Defined"));
    for (const QString* v : {&s.CameraPixelWidth, &s.CameraPixelHeight, &s.CameraCCDWidth, &s.CameraCCDHeight,
                             &s.TelescopeFocalRatio, &s.TelescopeDiameter})
        EXPECT_EQ(*v, QString("1.0"));
    EXPECT_EQ(s.TelescopeType, 0);
    EXPECT_EQ(s.TelescopeName, QString("User Defined"));
    EXPECT_EQ(s.DisplayStretch, 3);
    EXPECT_EQ(s.DisplayTransferFunction, 0);
    EXPECT_EQ(s.DisplayColorPalette, 0);
    EXPECT_FALSE(s.DisplayDithering);
    for (bool b : {s.StartupMagnifier, s.StartupLineProfile, s.StartupRadialProfile, s.StartupSurfacePlot,
                   s.StartupHistogram, s.StartupStatistics})
        EXPECT_FALSE(b);
    for (const QString* v :
         {&s.FITSOrigin, &s.FITSObserver, &s.FITSInstrument, &s.FITSTelescope, &s.FITSAuthor,
          &s.FITSReference, &s.SBIGObserver, &s.SBIGNote, &s.SBIGUser2, &s.SBIGUser3, &s.SBIGUser4,
          &s.EmailHost, &s.EmailUserID, &s.EmailFrom, &s.EmailCC, &s.EmailBCC})
        EXPECT_TRUE(v->isEmpty());
    EXPECT_EQ(s.SBIGUser1, ProcessedWith);
    EXPECT_EQ(s.ProductName, QString("Vexi Image"));
    EXPECT_EQ(s.CompanyName, QString("Morvane"));
    EXPECT_FALSE(s.LegalText.isEmpty());
    EXPECT_FALSE(s.FileVersion.isEmpty());
}

TEST_F(SettingsTest, EverySettingIsWrittenUnderItsSectionAndReadBack) {
    TSettings s;
    s.LoadSettings();
    s.ImagePath = "/sky/images/";
    s.BadPixelMapsPath = "/sky/maps/";
    s.FileHistory.Add("/sky/a.fit");
    s.FileHistory.Add("/sky/b.fit");
    s.TelescopeDriver = "LX200";
    s.CameraType = 4;
    s.CameraName = "ST-7";
    s.CameraPixelWidth = "9.0";
    s.CameraPixelHeight = "9.1";
    s.CameraCCDWidth = "6.9";
    s.CameraCCDHeight = "4.6";
    s.TelescopeType = 2;
    s.TelescopeName = "C8";
    s.TelescopeFocalRatio = "10";
    s.TelescopeDiameter = "203";
    s.DisplayStretch = 6;
    s.DisplayTransferFunction = 5;
    s.DisplayColorPalette = 22;
    s.DisplayDithering = true;
    s.StartupMagnifier = true;
    s.StartupHistogram = true;
    s.FITSOrigin = "Home";
    s.FITSObserver = "Me";
    s.FITSInstrument = "ST-7";
    s.FITSTelescope = "C8";
    s.FITSAuthor = "Me too";
    s.FITSReference = "none";
    s.SBIGObserver = "Obs";
    s.SBIGNote = "Note";
    s.SBIGUser2 = "u2";
    s.SBIGUser3 = "u3";
    s.SBIGUser4 = "u4";
    s.EmailHost = "smtp.example.org";
    s.EmailUserID = "me";
    s.EmailFrom = "me@example.org";
    s.EmailCC = "a@example.org, b@example.org";
    s.EmailBCC = "c@example.org";
    s.SaveSettings();

    const struct {
        const char* key;
        const char* text;
    } rows[] = {{"Paths/Images", "/sky/images/"},
                {"Paths/BadPixelMaps", "/sky/maps/"},
                {"File History/Count", "2"},
                {"File History/0", "/sky/b.fit"},
                {"File History/1", "/sky/a.fit"},
                {"Instruments/Telescope/Driver", "LX200"},
                {"Pixel Scale/Camera/Type", "4"},
                {"Pixel Scale/Camera/Name", "ST-7"},
                {"Pixel Scale/Camera/PixelWidth", "9.0"},
                {"Pixel Scale/Camera/PixelHeight", "9.1"},
                {"Pixel Scale/Camera/CCDWidth", "6.9"},
                {"Pixel Scale/Camera/CCDHeight", "4.6"},
                {"Pixel Scale/Telescope/Type", "2"},
                {"Pixel Scale/Telescope/Name", "C8"},
                {"Pixel Scale/Telescope/FocalRatio", "10"},
                {"Pixel Scale/Telescope/Diameter", "203"},
                {"Preferences/Display/Stretch", "6"},
                {"Preferences/Display/TransferFunction", "5"},
                {"Preferences/Display/ColorPalette", "22"},
                {"Preferences/Display/Dithering", "1"},
                {"Preferences/Startup/Magnifier", "1"},
                {"Preferences/Startup/LineProfile", "0"},
                {"Preferences/Startup/RadialProfile", "0"},
                {"Preferences/Startup/SurfacePlot", "0"},
                {"Preferences/Startup/Histogram", "1"},
                {"Preferences/Startup/Statistics", "0"},
                {"Preferences/FITS/Origin", "Home"},
                {"Preferences/FITS/Observer", "Me"},
                {"Preferences/FITS/Instrument", "ST-7"},
                {"Preferences/FITS/Telescope", "C8"},
                {"Preferences/FITS/Author", "Me too"},
                {"Preferences/FITS/Reference", "none"},
                {"Preferences/SBIG/Observer", "Obs"},
                {"Preferences/SBIG/Note", "Note"},
                {"Preferences/SBIG/User2", "u2"},
                {"Preferences/SBIG/User3", "u3"},
                {"Preferences/SBIG/User4", "u4"},
                {"Preferences/Email/Host", "smtp.example.org"},
                {"Preferences/Email/UserID", "me"},
                {"Preferences/Email/From", "me@example.org"},
                {"Preferences/Email/CC", "a@example.org, b@example.org"},
                {"Preferences/Email/BCC", "c@example.org"}};
    for (const auto& r : rows)
        EXPECT_EQ(stored(r.key), QString(r.text)) << r.key;
    EXPECT_EQ(stored("Preferences/SBIG/User1"), ProcessedWith);

    TSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.ImagePath, s.ImagePath);
    EXPECT_EQ(back.FileHistory.Items(), s.FileHistory.Items());
    EXPECT_EQ(back.CameraType, 4);
    EXPECT_EQ(back.TelescopeFocalRatio, QString("10"));
    EXPECT_EQ(back.DisplayStretch, 6);
    EXPECT_EQ(back.DisplayTransferFunction, 5);
    EXPECT_EQ(back.DisplayColorPalette, 22);
    EXPECT_TRUE(back.DisplayDithering);
    EXPECT_TRUE(back.StartupMagnifier);
    EXPECT_FALSE(back.StartupLineProfile);
    EXPECT_TRUE(back.StartupHistogram);
    EXPECT_EQ(back.FITSAuthor, QString("Me too"));
    EXPECT_EQ(back.SBIGUser4, QString("u4"));
    EXPECT_EQ(back.EmailCC, QString("a@example.org, b@example.org"));
}

TEST_F(SettingsTest, EmptyRecentEntriesAreSkippedAndLaterValuesLeftInPlace) {
    plant("File History/Count", "3");
    plant("File History/0", "/sky/m31.fit");
    plant("File History/1", "");
    plant("File History/2", "/sky/m42.fit");
    TSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.FileHistory.Items(), QStringList({"/sky/m31.fit", "/sky/m42.fit"}));
    s.SaveSettings();
    EXPECT_EQ(stored("File History/Count"), QString("2"));
    EXPECT_EQ(stored("File History/1"), QString("/sky/m42.fit"));
    EXPECT_EQ(stored("File History/2"), QString("/sky/m42.fit")) << "left in place, unread";
}

TEST_F(SettingsTest, EntriesPastAnEmptySlotFillTheListToEight) {
    // Ten stored values, two of them empty: the eight names are the ones
    // that are not empty, in stored order.
    plant("File History/Count", "10");
    for (int i = 0; i < 10; ++i)
        plant(QString("File History/%1").arg(i), i == 2 || i == 5 ? QString() : QString("/sky/%1.fit").arg(i));
    TSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.FileHistory.Items(),
              QStringList({"/sky/0.fit", "/sky/1.fit", "/sky/3.fit", "/sky/4.fit", "/sky/6.fit", "/sky/7.fit",
                           "/sky/8.fit", "/sky/9.fit"}));
}

TEST_F(SettingsTest, RecentFileCountsBeyondTheListAreCapped) {
    const struct {
        const char* count;
        int entries;
    } cases[] = {{"-4", 0}, {"junk", 0}, {"5", 5}, {"8", 8}, {"2000000000", 8}};
    for (int i = 0; i < 12; ++i)
        plant(QString("File History/%1").arg(i), QString("/sky/%1.fit").arg(i));
    for (const auto& c : cases) {
        plant("File History/Count", c.count);
        TSettings s;
        s.LoadSettings();
        EXPECT_EQ(s.FileHistory.Count(), c.entries) << c.count;
        if (c.entries > 0) {
            EXPECT_EQ(s.FileHistory.Items().front(), QString("/sky/0.fit"));
        }
    }
}

TEST_F(SettingsTest, MalformedOrOutOfRangeValuesReadAsDefaults) {
    const struct {
        const char* key;
        const char* text;
    } planted[] = {{"Preferences/Display/Stretch", "abc"},      {"Preferences/Display/TransferFunction", "6"},
                   {"Preferences/Display/ColorPalette", "300"}, {"Preferences/Display/Dithering", "true"},
                   {"Preferences/Startup/Magnifier", "yes"},    {"Preferences/Startup/Statistics", "1 (on)"},
                   {"Pixel Scale/Camera/Type", "1.5"},          {"Pixel Scale/Telescope/Type", ""}};
    for (const auto& p : planted)
        plant(p.key, p.text);
    plant("Preferences/SBIG/User1", "Processed with something else");
    TSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.DisplayStretch, 3);
    EXPECT_EQ(s.DisplayTransferFunction, 0);
    EXPECT_EQ(s.DisplayColorPalette, 0);
    EXPECT_FALSE(s.DisplayDithering);
    EXPECT_FALSE(s.StartupMagnifier);
    EXPECT_TRUE(s.StartupStatistics);
    EXPECT_EQ(s.CameraType, 1);
    EXPECT_EQ(s.TelescopeType, 0);
    EXPECT_EQ(s.SBIGUser1, ProcessedWith);
}

TEST(FileHistoryList, AddsAtTheTopWithoutDuplicatesAndKeepsEight) {
    TFileHistoryList list;
    for (int i = 0; i < 10; ++i)
        list.Add(QString("/f%1").arg(i));
    EXPECT_EQ(list.Items(), QStringList({"/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
    list.Add("/f5");
    EXPECT_EQ(list.Items(), QStringList({"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2"}));
    list.Add("");
    EXPECT_EQ(list.Count(), 8);
    list.Remove("/f9");
    EXPECT_EQ(list.Items().at(1), QString("/f8"));
}

} // namespace

TEST_F(SettingsTest, RecentEntriesPastAnEmptySlotAreKeptUpToEight) {
    plant("File History/Count", "10");
    for (int i = 0; i < 10; ++i)
        plant(QString("File History/%1").arg(i), i == 3 ? QString() : QString("/sky/%1.fit").arg(i));
    TSettings s;
    s.LoadSettings();
    QStringList expected;
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8}) expected << QString("/sky/%1.fit").arg(i);
    EXPECT_EQ(s.FileHistory.Items(), expected) << "the slot after the empty one still counts";
}
