// The main of the Qt test binaries: a real QApplication (offscreen when no
// platform is named) named as the program is, with the settings and data
// folders in a folder of this process so parallel test processes never share them.
// Each case finds the settings store as the case before it found it: a case
// that stores a preference (a startup window, a placement) must not change
// what a later case in the same binary starts with.
#include <QApplication>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

class SettingsKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        QSettings s;
        s.sync();
        kept_.clear();
        for (const QString& key : s.allKeys()) kept_.insert(key, s.value(key));
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        QSettings s;
        s.sync();
        s.clear();
        for (auto it = kept_.cbegin(); it != kept_.cend(); ++it) s.setValue(it.key(), it.value());
        s.sync();
    }

private:
    QMap<QString, QVariant> kept_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Morvane");
    QApplication::setApplicationName("Vexi Image");
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsKeeper);
    return RUN_ALL_TESTS();
}
