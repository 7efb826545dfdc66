#include "RawSettingsTest.h"
#include "SettingsStore.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <limits>

namespace {

using SettingsStoreTest = RawSettingsTest;

TEST(SettingsStoreGroups, BackslashSectionsBecomeNestedGroups) {
    const struct {
        const char* section;
        const char* group;
    } cases[] = {{"Paths", "Paths"},
                 {"Preferences\\Display", "Preferences/Display"},
                 {"Pixel Scale\\Camera", "Pixel Scale/Camera"},
                 {"Windows\\\\Main", "Windows/Main"},
                 {"Windows\\\\Edit Pixels", "Windows/Edit Pixels"},
                 {"\\Toolbars\\", "Toolbars"}};
    for (const auto& c : cases)
        EXPECT_EQ(SettingsStore::groupFor(c.section), QString(c.group)) << c.section;
}

TEST_F(SettingsStoreTest, ValuesAreStoredAsTextUnderTheirGroups) {
    {
        SettingsStore store;
        store.writeInteger("Preferences\\Display", "Stretch", -12);
        store.writeBoolean("Preferences\\Startup", "Magnifier", true);
        store.writeBoolean("Preferences\\Startup", "Histogram", false);
        store.writeString("Pixel Scale\\Camera", "Name", "ST-7");
    }
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"Preferences/Display/Stretch", "-12"},
                 {"Preferences/Startup/Magnifier", "1"},
                 {"Preferences/Startup/Histogram", "0"},
                 {"Pixel Scale/Camera/Name", "ST-7"}};
    for (const auto& c : cases) {
        const QVariant v = stored(c.key);
        EXPECT_EQ(v.userType(), QMetaType::QString) << c.key;
        EXPECT_EQ(v.toString(), QString(c.text)) << c.key;
    }
}

TEST_F(SettingsStoreTest, IntegersReadAsTheDefaultUnlessPlainDecimal) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"12", 12},
                 {"-3", -3},
                 {"+5", 5},
                 {" 42 ", 42},
                 {"0", 0},
                 {"2147483647", std::numeric_limits<int>::max()},
                 {"-2147483648", std::numeric_limits<int>::min()},
                 {"2147483648", 7},
                 {"abc", 7},
                 {"12abc", 7},
                 {"1.5", 7},
                 {"0x10", 7},
                 {"", 7},
                 {"-", 7},
                 {"++1", 7},
                 {"1 2", 7}};
    for (const auto& c : cases) {
        plant("Preferences/Display/Stretch", c.text);
        const SettingsStore store;
        EXPECT_EQ(store.readInteger("Preferences\\Display", "Stretch", 7), c.expected)
            << '"' << c.text << '"';
    }
    const SettingsStore store;
    EXPECT_EQ(store.readInteger("Preferences\\Display", "Missing", 7), 7);
}

TEST_F(SettingsStoreTest, BooleansAreTrueExactlyWhenTheTextBeginsWithOne) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"1", true},   {"1abc", true}, {"10", true},  {"0", false}, {"true", false},
                 {" 1", false}, {"yes", false}, {"01", false}, {"-1", false}};
    for (const auto& c : cases) {
        plant("Preferences/Startup/Statistics", c.text);
        const SettingsStore store;
        // Both defaults, so the default never decides a stored text.
        EXPECT_EQ(store.readBoolean("Preferences\\Startup", "Statistics", false), c.expected) << c.text;
        EXPECT_EQ(store.readBoolean("Preferences\\Startup", "Statistics", true), c.expected) << c.text;
    }
    plant("Preferences/Startup/Statistics", "");
    const SettingsStore store;
    EXPECT_TRUE(store.readBoolean("Preferences\\Startup", "Statistics", true))
        << "empty text reads as the default";
    EXPECT_FALSE(store.readBoolean("Preferences\\Startup", "Missing", false));
    EXPECT_TRUE(store.readBoolean("Preferences\\Startup", "Missing", true));
}

TEST_F(SettingsStoreTest, AwkwardTextsComeBackUnchanged) {
    const QString texts[] = {"/home/user/sky, deep/m31.fit",
                             "a;b=c",
                             "@Variant(not one)",
                             "  padded  ",
                             "quote \" and back\\slash",
                             "two\nlines",
                             QString::fromUtf8("M\u00e9gantic \u2605"),
                             ""};
    for (const QString& t : texts) {
        {
            SettingsStore store;
            store.writeString("Preferences\\Email", "CC", t);
        }
        const SettingsStore store;
        EXPECT_EQ(store.readString("Preferences\\Email", "CC", "default"), t) << t.toStdString();
    }
    const SettingsStore store;
    EXPECT_EQ(store.readString("Preferences\\Email", "BCC", "default"), QString("default"));
}

TEST_F(SettingsStoreTest, BytesAndWindowPlacementsRoundTrip) {
    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03\x00\x00geometry", 16);
    const QByteArray state("\x00\xff\x00\x00state", 9);
    {
        SettingsStore store;
        store.writeWindowPlacement("Windows\\\\Main", {geometry, state});
        store.writeWindowPlacement("Windows\\\\Statistics", {geometry, QByteArray()});
    }
    const SettingsStore store;
    const SettingsStore::WindowPlacement main = store.readWindowPlacement("Windows\\\\Main");
    EXPECT_EQ(main.geometry, geometry);
    EXPECT_EQ(main.state, state);
    EXPECT_EQ(stored("Windows/Main/Geometry").userType(), QMetaType::QString);
    const SettingsStore::WindowPlacement stats = store.readWindowPlacement("Windows\\\\Statistics");
    EXPECT_EQ(stats.geometry, geometry);
    EXPECT_TRUE(stats.state.isEmpty());
    EXPECT_TRUE(store.readWindowPlacement("Windows\\\\Surface").geometry.isEmpty());
}

TEST_F(SettingsStoreTest, MalformedBytesReadAsNothing) {
    plant("Windows/Main/Geometry", "not*base64!");
    const SettingsStore store;
    EXPECT_FALSE(store.readBytes("Windows\\\\Main", "Geometry").has_value());
    EXPECT_TRUE(store.readWindowPlacement("Windows\\\\Main").geometry.isEmpty());
}

} // namespace

namespace {

// Two cases in this order: the first stores a preference, the second (run
// after it when the binary runs whole) must not find it.
TEST(SettingsLeftAsFound, ACaseStoresAPreference) {
    QSettings().setValue("Preferences/Startup/Magnifier", "1");
}

TEST(SettingsLeftAsFound, TheNextCaseDoesNotFindIt) {
    EXPECT_FALSE(QSettings().contains("Preferences/Startup/Magnifier"));
}

} // namespace
