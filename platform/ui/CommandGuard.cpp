#include "CommandGuard.h"

#include "MessageService.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <new>

bool RunGuarded(QWidget* parent, const std::function<void()>& body) {
    return RunGuarded(parent, QStringLiteral("Error"), body);
}

bool RunGuarded(QWidget* parent, const QString& errorCaption, const std::function<void()>& body) {
    if (!parent) parent = QApplication::activeWindow();
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        MessageService::error(parent, QStringLiteral("Out of memory."), errorCaption);
    } catch (const std::exception& e) {
        MessageService::error(parent, QString::fromUtf8(e.what()), errorCaption);
    } catch (...) {
        MessageService::error(parent, QStringLiteral("An unexpected error occurred."), errorCaption);
    }
    return false;
}
