// The automation server on a bus of its own: the switches, every property and
// method from a client process, the documents collection, Undo, Quit with its
// questions, and a start by bus activation from the registered service files.
#include "AutomationServer.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileOpen.h"
#include "Image_atl.h"
#include "Main.h"
#include "MessageService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QString kApp = "Vexi_Image._Application";
const QString kAppPath = "/Vexi_Image/Application";
const QString kAppIface = "Vexi_Image.IApplication";
const QString kDocsIface = "Vexi_Image.IDocuments";
const QString kEnumIface = "Vexi_Image.IEnumVARIANT";

// A private session bus for one test, so parallel test processes never meet.
class PrivateBus {
public:
    explicit PrivateBus(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        daemon.setProcessEnvironment(env);
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000)) return;
        while (address.isEmpty() && daemon.waitForReadyRead(5000)) address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    QString address;
    QProcess daemon;
};

// Runs the client script with its steps while this process keeps serving;
// one parsed JSON object per step.
QList<QJsonObject> runClientSteps(const QString& address, const QJsonArray& steps) {
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    client.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    client.start("/usr/bin/python3", {QString(VEXI_SOURCE_DIR) + "/tests/shell/automation/client.py",
                                      QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact))});
    loop.exec();
    QList<QJsonObject> out;
    for (const QByteArray& line : client.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
    if (out.size() != steps.size()) ADD_FAILURE() << client.readAllStandardError().toStdString();
    return out;
}

QList<QJsonObject> runClient(const QString& address, std::initializer_list<QJsonArray> list) {
    QJsonArray steps;
    for (const QJsonArray& a : list) steps.append(a);
    return runClientSteps(address, steps);
}

QJsonArray get(const QString& path, const QString& iface, const QString& prop) {
    return {"get", kApp, path, iface, prop};
}
QJsonArray set(const QString& prop, const QJsonValue& v) { return {"set", kApp, kAppPath, kAppIface, prop, v}; }
QJsonArray call(const QString& path, const QString& iface, const QString& method, QJsonArray args = {}) {
    QJsonArray a{"call", kApp, path, iface, method};
    for (const QJsonValue& v : args) a.append(v);
    return a;
}
QJsonObject tagged(const char* tag, const QJsonValue& v) { return {{tag, v}}; }

class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address, "test-bus"));
        ASSERT_TRUE(connection->isConnected());
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
        module = std::make_unique<TAutomationModule>();
        ASSERT_TRUE(module->Start(*form, {}, *connection));
    }
    void TearDown() override {
        module.reset();
        if (form) {
            for (TMDIChild* c : form->Children()) c->SetModified(false);
            form->close();
            delete form;
        }
        connection.reset();
        QDBusConnection::disconnectFromBus("test-bus");
    }
    TMDIChild* grayWindow(const std::string& name) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) doc->data->SetPixel(x, y, float(x + 100 * y));
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    // Waits until the module has seen the client go.
    void settle() {
        for (int i = 0; i < 100 && module->LockCount() > 0; ++i) {
            QTest_wait(20);
        }
    }
    static void QTest_wait(int ms) {
        QEventLoop l;
        QTimer::singleShot(ms, &l, &QEventLoop::quit);
        l.exec();
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> connection;
    TMainForm* form = nullptr;
    std::unique_ptr<TAutomationModule> module;
};

TEST(AutomationSwitchTest, SwitchesNeedALeadCharacterAndIgnoreCase) {
    struct Case {
        QStringList args;
        const char* name;
        bool found;
    } cases[] = {
        {{"/REGSERVER"}, "REGSERVER", true},   {{"-regserver"}, "REGSERVER", true},
        {{"/RegServer"}, "REGSERVER", true},   {{"REGSERVER"}, "REGSERVER", false},
        {{"--regserver"}, "REGSERVER", false}, {{"x", "-Embedding"}, "EMBEDDING", true},
        {{"/Automation"}, "AUTOMATION", true}, {{"/Automat"}, "AUTOMATION", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TAutomationModule::FindSwitch(k.args, k.name), k.found) << k.args.join(' ').toStdString();
}

TEST(AutomationSwitchTest, RegisteringWritesServiceFilesAndUnregisteringRemovesThem) {
    const QString folder = TAutomationModule::ServiceFolder();
    const QString app = folder + "Vexi_Image._Application.service";
    const QString docs = folder + "Vexi_Image.Documents.service";
    EXPECT_EQ(TAutomationModule::ProcessCommandLine({"/Automation"}, "/opt/vexi/vexi-image"),
              TAutomationModule::StartMode::Run);
    EXPECT_FALSE(QFile::exists(app)) << "a start by the bus writes nothing";
    EXPECT_EQ(TAutomationModule::ProcessCommandLine({"-Embedding"}, "/opt/vexi/vexi-image"),
              TAutomationModule::StartMode::Run);
    EXPECT_FALSE(QFile::exists(app));
    EXPECT_EQ(TAutomationModule::ProcessCommandLine({}, "/opt/my apps/vexi-image"), TAutomationModule::StartMode::Run);
    ASSERT_TRUE(QFile::exists(app)) << "a plain start registers";
    QFile f(app);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[D-BUS Service]\nName=Vexi_Image._Application\n"
                                      "Exec=\"/opt/my apps/vexi-image\" /Automation\n"));
    EXPECT_TRUE(QFile::exists(docs));
    EXPECT_EQ(TAutomationModule::ProcessCommandLine({"/UNREGSERVER"}, "/x"), TAutomationModule::StartMode::Exit);
    EXPECT_FALSE(QFile::exists(app));
    EXPECT_FALSE(QFile::exists(docs));
    EXPECT_EQ(TAutomationModule::ProcessCommandLine({"-regserver"}, "/x"), TAutomationModule::StartMode::Exit);
    EXPECT_TRUE(QFile::exists(app));
}

TEST(AutomationSwitchTest, FolderPartKeepsEverythingUpToTheLastSlash) {
    EXPECT_EQ(T_ApplicationImpl::FolderPart("/data/images/"), "/data/images/");
    EXPECT_EQ(T_ApplicationImpl::FolderPart("/data/images"), "/data/");
    EXPECT_EQ(T_ApplicationImpl::FolderPart("images"), "");
    EXPECT_EQ(T_ApplicationImpl::FolderPart("/"), "/");
}

TEST(AutomationSwitchTest, TheProgramRegistersAndEndsBeforeAnyWindow) {
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(VEXI_PROGRAM, {"/REGSERVER"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(data.path() + "/dbus-1/services/Vexi_Image._Application.service"));
    p.start(VEXI_PROGRAM, {"-unregserver"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(data.path() + "/dbus-1/services/Vexi_Image._Application.service"));
}

TEST_F(AutomationTest, EveryApplicationPropertyReadsAndWrites) {
    QTemporaryDir folder;
    const QString images = folder.path() + "/";
    const auto r = runClient(
        bus.address,
        {get(kAppPath, kAppIface, "Name"), get(kAppPath, kAppIface, "FullName"), get(kAppPath, kAppIface, "Visible"),
         set("Caption", "Night One"), get(kAppPath, kAppIface, "Caption"), set("Left", tagged("i32", -40)),
         set("Top", tagged("i32", 30)), set("Width", tagged("i32", 900)), set("Height", tagged("i32", 700)),
         get(kAppPath, kAppIface, "Width"), set("DefaultFilePath", images + "m31.fit"),
         get(kAppPath, kAppIface, "DefaultFilePath"), set("DefaultFilePath", "bare"),
         get(kAppPath, kAppIface, "DefaultFilePath"), set("BadPixelMapsPath", "/no/such/folder/x.map"),
         set("BadPixelMapsPath", images), get(kAppPath, kAppIface, "BadPixelMapsPath"),
         set("Visible", tagged("i32", 0)), get(kAppPath, kAppIface, "Visible"), set("Visible", tagged("i32", 1)),
         get(kAppPath, kAppIface, "Application"), set("Name", "Other")});
    ASSERT_EQ(r.size(), 22);
    EXPECT_EQ(r[0]["ok"].toString(), "Vexi Image");
    EXPECT_EQ(r[1]["ok"].toString(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(r[2]["ok"].toBool());
    EXPECT_EQ(r[4]["ok"].toString(), "Night One");
    EXPECT_EQ(form->windowTitle(), "Night One");
    EXPECT_EQ(r[9]["ok"].toInt(), 900);
    EXPECT_LT(form->x(), 0) << "no range check on the position";
    EXPECT_EQ(form->height(), 700);
    EXPECT_EQ(r[11]["ok"].toString(), images) << "only the folder part is kept";
    EXPECT_EQ(r[13]["ok"].toString(), "") << "a bare word keeps no folder";
    EXPECT_EQ(r[14]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "a missing folder is refused";
    EXPECT_EQ(r[16]["ok"].toString(), images);
    EXPECT_EQ(form->Settings.BadPixelMapsPath, images);
    EXPECT_FALSE(r[18]["ok"].toBool());
    EXPECT_TRUE(form->isVisible()) << "any non-zero value shows the window";
    EXPECT_EQ(r[20]["ok"].toString(), kAppPath);
    EXPECT_EQ(r[21]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs");
}

QJsonArray rawset(const QString& prop, const QJsonValue& v) {
    return {"rawset", kApp, kAppPath, kAppIface, prop, v};
}
QJsonArray rawcall(const QString& path, const QString& iface, const QString& method, QJsonArray args = {}) {
    QJsonArray a{"rawcall", kApp, path, iface, method};
    for (const QJsonValue& v : args) a.append(v);
    return a;
}

// A hostile client: wrong types, wrong interfaces, 64-bit values, sizes no
// screen holds. Each call gets the bus's standard error or a sound result,
// and the server answers the next one.
TEST_F(AutomationTest, HostileCallsGetTheStandardErrors) {
    const QString invalid = "org.freedesktop.DBus.Error.InvalidArgs";
    struct Row {
        QJsonArray step;
        QString error; // empty: the call succeeds
    };
    const Row rows[] = {
        {set("Visible", tagged("i32", 0)), ""},
        {set("Visible", tagged("i64", 4294967296.0)), ""}, // 2^32 is not 0: shown
        {set("Visible", tagged("f64", 1.0)), invalid},
        {set("Visible", tagged("str", "1")), invalid},
        {set("Left", tagged("f64", 1.5)), invalid},
        {set("Left", tagged("bool", true)), invalid},
        {set("Left", tagged("i64", 1099511627776.0)), invalid}, // 2^40 is no int
        {set("Left", tagged("u64", 4294967336.0)), invalid},    // 2^32 + 40, not 40
        {set("Left", tagged("u32", 40)), ""},
        {set("Width", tagged("i32", 2147483647)), ""},
        {set("Height", tagged("i32", 2147483647)), ""},
        {rawset("Caption", tagged("str", "no variant")), invalid},
        {rawcall(kAppPath, "Some.Other.Interface", "Undo"), "org.freedesktop.DBus.Error.UnknownInterface"},
        {rawcall(kAppPath, kDocsIface, "Undo"), "org.freedesktop.DBus.Error.UnknownInterface"},
        {rawcall(kAppPath, kAppIface, "Frobnicate"), "org.freedesktop.DBus.Error.UnknownMethod"},
        {rawcall(kAppPath, kAppIface, "Undo", {tagged("i32", 1)}), invalid},
        {rawcall(kAppPath, "", "Redo"), ""},
        {rawcall("/Vexi_Image/Documents", kEnumIface, "Skip", {tagged("str", "1")}), invalid},
        {get(kAppPath, "Some.Other.Interface", "Name"), "org.freedesktop.DBus.Error.UnknownInterface"},
        {set("NoSuchProperty", tagged("big", 70 << 20)), invalid},
        {set("Caption", tagged("big", 70 << 20)), invalid},
        {set("Caption", tagged("big", 32768)), ""},
        {get(kAppPath, kAppIface, "Name"), ""},
    };
    QList<QJsonArray> steps;
    for (const Row& r : rows) steps << r.step;
    QJsonArray all;
    for (const QJsonArray& a : steps) all.append(a);
    const auto out = runClientSteps(bus.address, all);
    ASSERT_EQ(out.size(), static_cast<qsizetype>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const QJsonObject& o = out[static_cast<qsizetype>(i)];
        const QString step = QString::fromUtf8(QJsonDocument(rows[i].step).toJson(QJsonDocument::Compact)).left(120);
        if (rows[i].error.isEmpty())
            EXPECT_TRUE(o.contains("ok")) << step.toStdString() << ": " << o["error"].toString().toStdString() << " "
                                          << o["message"].toString().toStdString();
        else
            EXPECT_EQ(o["error"].toString(), rows[i].error) << step.toStdString();
    }
    EXPECT_TRUE(form->isVisible()) << "2^32 was cut to 0";
    EXPECT_EQ(form->x(), 40);
    const QSize desk = form->screen()->virtualSize();
    EXPECT_LE(form->width(), std::max({4096, desk.width(), desk.height()}));
    EXPECT_LE(form->height(), std::max({4096, desk.width(), desk.height()}));
    EXPECT_EQ(form->windowTitle().size(), 32768);
    EXPECT_EQ(out.back()["ok"].toString(), "Vexi Image") << "the server went silent";
}

TEST_F(AutomationTest, DocumentsListTheWindowsOfTheirFirstReading) {
    grayWindow("a.fit");
    grayWindow("b.fit");
    QApplication::processEvents();
    // One client, one connection: the first client to read Documents gets
    // the first collection, and keeps it while it stays connected.
    const QString path = "/Vexi_Image/Documents/1";
    const auto d = runClient(
        bus.address,
        {get(kAppPath, kAppIface, "Documents"), get(kAppPath, kAppIface, "Documents"), get(path, kDocsIface, "Count"),
         call(path, kDocsIface, "Item", {tagged("i32", 0)}), call(path, kDocsIface, "Item", {tagged("i16", 1)}),
         call(path, kDocsIface, "Item", {tagged("i32", 2)}), call(path, kDocsIface, "Item", {tagged("str", "0")}),
         call(path, kDocsIface, "Item", {tagged("i32", -1)}), call(path, kEnumIface, "Next", {tagged("u32", 2)}),
         call(path, kEnumIface, "Next", {tagged("u32", 1)}), call(path, kEnumIface, "Next", {tagged("u32", 1)}),
         call(path, kEnumIface, "Next", {tagged("u32", 1)}), call(path, kEnumIface, "Reset"),
         call(path, kEnumIface, "Skip", {tagged("u32", 5)}), call(path, kEnumIface, "Skip", {tagged("u32", 1)}),
         call(path, kEnumIface, "Skip", {tagged("u32", 1)}), call(path, kEnumIface, "Clone"),
         get(path + "/0", "Vexi_Image.IDocument", "Name"), get(path + "/1", "Vexi_Image.IDocument", "Name")});
    ASSERT_EQ(d.size(), 19);
    EXPECT_EQ(d[0]["ok"].toString(), path);
    EXPECT_EQ(d[1]["ok"].toString(), path) << "the same collection on a second reading";
    EXPECT_EQ(d[2]["ok"].toInt(), 2);
    EXPECT_EQ(d[3]["ok"].toString(), path + "/0");
    EXPECT_EQ(d[4]["ok"].toString(), path + "/1");
    EXPECT_EQ(d[5]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "index at Count";
    EXPECT_EQ(d[6]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "a string index";
    EXPECT_EQ(d[7]["error"].toString(), "Vexi_Image.Error.Exception") << "a negative index";
    EXPECT_EQ(d[8]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "two at a time";
    EXPECT_EQ(d[9]["ok"].toArray()[0].toArray().size(), 1);
    EXPECT_EQ(d[10]["ok"].toArray()[0].toArray().size(), 1);
    EXPECT_EQ(d[11]["ok"].toArray()[1].toInt(), 0) << "none left";
    EXPECT_FALSE(d[13].contains("error")) << "a skip of 5 moves by one";
    EXPECT_EQ(d[14]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "reaching the end";
    EXPECT_EQ(d[15]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "standing at the end";
    EXPECT_EQ(d[16]["error"].toString(), "org.freedesktop.DBus.Error.NotSupported");
    // The window on top first.
    EXPECT_EQ(d[17]["ok"].toString(), "b.fit");
    EXPECT_EQ(d[18]["ok"].toString(), "a.fit");
}

TEST_F(AutomationTest, NamesAreReadAtCallTimeAndACollectionIsFilledOnce) {
    TMDIChild* a = grayWindow("a.fit");
    QApplication::processEvents();
    // A client that keeps its connection while windows change: the steps run
    // after the test renamed and opened windows in between is not possible
    // from one process run, so the change comes first and a second window
    // opened by the automation call itself is checked through Count.
    a->setWindowTitle("renamed.fit");
    const QString path = "/Vexi_Image/Documents/1";
    const auto d = runClient(bus.address, {get(kAppPath, kAppIface, "Documents"), get(path, kDocsIface, "Count"),
                                           get(path + "/0", "Vexi_Image.IDocument", "Name")});
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ(d[1]["ok"].toInt(), 1);
    EXPECT_EQ(d[2]["ok"].toString(), "renamed.fit");
    // That client has left with its collection; a new one sees the new window.
    grayWindow("later.fit");
    const auto e = runClient(bus.address, {get(kAppPath, kAppIface, "Documents"),
                                           get("/Vexi_Image/Documents/2", kDocsIface, "Count"),
                                           get(path, kDocsIface, "Count")});
    EXPECT_EQ(e[0]["ok"].toString(), "/Vexi_Image/Documents/2");
    EXPECT_EQ(e[1]["ok"].toInt(), 2);
    EXPECT_EQ(e[2]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs") << "another client's collection";
    // The empty collection of the Documents class is never filled.
    const auto f = runClient(bus.address, {get("/Vexi_Image/Documents", kDocsIface, "Count"),
                                           call("/Vexi_Image/Documents", kDocsIface, "Item", {tagged("i32", 0)}),
                                           call("/Vexi_Image/Documents", kEnumIface, "Next", {tagged("u32", 1)})});
    EXPECT_EQ(f[0]["ok"].toInt(), 0);
    EXPECT_EQ(f[1]["error"].toString(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(f[2]["ok"].toArray()[1].toInt(), 0);
}

TEST_F(AutomationTest, UndoAndRedoRunTheMenuHandlers) {
    TMDIChild* c = grayWindow("a.fit");
    c->SaveUndoState("Pixel Math");
    c->File->data->SetPixel(3, 2, -7.0f);
    c->SetModified(true);
    const auto r = runClient(bus.address, {call(kAppPath, kAppIface, "Undo")});
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(r[0].contains("error"));
    EXPECT_EQ(c->File->data->GetPixel(3, 2), 203.0f);
    runClient(bus.address, {call(kAppPath, kAppIface, "Redo")});
    EXPECT_EQ(c->File->data->GetPixel(3, 2), -7.0f);
}

TEST_F(AutomationTest, QuitAsksTheServerQuestionThenTheSaveQuestions) {
    TMDIChild* c = grayWindow("a.fit");
    c->SetModified(true);
    MessageService::TestHook boxes;
    boxes.queueAnswer(MessageService::Answer::No); // keep running
    auto r = runClient(bus.address, {call(kAppPath, kAppIface, "Quit")});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "COM Server Warning");
    EXPECT_EQ(boxes.shown()[0].defaultButton, MessageService::Answer::No); // Enter keeps the program running
    EXPECT_EQ(boxes.shown()[0].text, TAutomationModule::WarningText);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Children().size(), 1);

    boxes.queueAnswer(MessageService::Answer::Yes); // close anyway
    boxes.queueAnswer(MessageService::Answer::No);  // do not save a.fit
    r = runClient(bus.address, {call(kAppPath, kAppIface, "Quit")});
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(r[0].contains("error"));
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_TRUE(boxes.shown()[2].text.contains("a.fit"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Children().isEmpty());
    // Closed by the user with no client left: no server question.
    settle();
    EXPECT_EQ(module->LockCount(), 0);
}

TEST(AutomationActivationTest, TheBusStartsTheProgramFromItsServiceFileAndItEndsWithItsLastClient) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess reg;
    reg.setProcessEnvironment(env);
    reg.start(VEXI_PROGRAM, {"/REGSERVER"});
    ASSERT_TRUE(reg.waitForFinished(20000));
    ASSERT_EQ(reg.exitCode(), 0);

    PrivateBus bus(env);
    ASSERT_FALSE(bus.address.isEmpty());
    const auto r = runClient(bus.address, {get(kAppPath, kAppIface, "Name"), get("/Vexi_Image/Documents", kDocsIface, "Count")});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0]["ok"].toString(), "Vexi Image");
    EXPECT_EQ(r[1]["ok"].toInt(), 0);
    // The client has gone: the started program ends.
    QDBusConnection watch = QDBusConnection::connectToBus(bus.address, "watch");
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = !watch.interface()->isServiceRegistered(kApp).value();
        if (!gone) {
            QEventLoop l;
            QTimer::singleShot(50, &l, &QEventLoop::quit);
            l.exec();
        }
    }
    EXPECT_TRUE(gone);
    QDBusConnection::disconnectFromBus("watch");
}

} // namespace
