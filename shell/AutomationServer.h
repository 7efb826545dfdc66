// The automation server: the command-line switches that register the
// program as a D-Bus activatable service (service files under
// $XDG_DATA_HOME/dbus-1/services) or remove it, the objects on the user's
// session bus, the count of clients holding objects, the quit when the last
// client of an activated program lets go, and the question when the user
// closes the program while clients still hold objects.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "Main.h"

class QDBusServiceWatcher;
class AutomationObjects;

class TAutomationModule : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ApplicationProgID = "Vexi_Image._Application";
    static constexpr const char* DocumentsProgID = "Vexi_Image.Documents";
    static constexpr const char* ApplicationPath = "/Vexi_Image/Application";
    static constexpr const char* DocumentsPath = "/Vexi_Image/Documents";
    static const char* const WarningText;

    enum class StartMode { Run, Exit };

    // A switch is a parameter starting with "-" or "/" whose rest equals the
    // name, compared without regard to case.
    static bool FindSwitch(const QStringList& args, const QString& name);
    // REGSERVER registers and exits; UNREGSERVER unregisters and exits; a
    // start with neither AUTOMATION nor EMBEDDING registers and runs.
    static StartMode ProcessCommandLine(const QStringList& args, const QString& programPath);
    // The folder of the service files, ending in "/".
    static QString ServiceFolder();
    static void RegisterServer(const QString& programPath);
    static void UnregisterServer();

    explicit TAutomationModule(QObject* parent = nullptr);
    ~TAutomationModule() override;

    // Puts the objects on the bus and watches the main window's close; the
    // switches decide whether the last client's leaving ends the program.
    bool Start(TMainForm& main, const QStringList& args, const QDBusConnection& bus = QDBusConnection::sessionBus());
    // Clients holding objects.
    int LockCount() const;

    // The module of the running program (null before Start).
    static TAutomationModule* Instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AutomationObjects;
    void clientSeen(const QString& uniqueName);
    void clientGone(const QString& uniqueName);

    std::unique_ptr<AutomationObjects> objects_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QDBusConnection bus_;
    QPointer<TMainForm> main_;
    const QObject* mainObject_ = nullptr; // the frame, only ever compared

    bool automation_ = false;
    bool started_ = false;
};
