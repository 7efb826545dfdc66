// Program entry: the application object, the C locale for numbers, the
// handler that shows errors escaping an event handler, and the main window.
#include "AtomicFile.h"
#include "AutomationServer.h"
#include "Commands.h"
#include "Main.h"
#include "MessageService.h"
#include "threads.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <exception>

namespace {

class VexiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            MessageService::error(activeWindow(), QString::fromUtf8(e.what()));
        } catch (...) {
            MessageService::error(activeWindow(), QStringLiteral("An unexpected error occurred."));
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // A file that reaches the file-size limit fails its write with a reason
    // (the undo snapshot says so) instead of ending the program.
    AtomicFile::IgnoreFileSizeSignal();
    VexiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    vexm5::applyThreadSetting();
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Vexi Image"));
    // The automation switches: registering or unregistering ends here,
    // before any window.
    const QStringList args = QCoreApplication::arguments();
    if (TAutomationModule::ProcessCommandLine(args, QCoreApplication::applicationFilePath()) ==
        TAutomationModule::StartMode::Exit)
        return 0;
    auto* main = new TMainForm();
    InstallCommands(*main);
    TAutomationModule automation;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    OpenStartupWindows(*main);
    automation.Start(*main, args);
    return app.exec();
}
