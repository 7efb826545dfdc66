#include "ModalService.h"

#include <QDialog>

namespace {
ModalService::TestHook* currentHook = nullptr;
}

ModalService::TestHook::TestHook() : previous_(currentHook) { currentHook = this; }

ModalService::TestHook::~TestHook() { currentHook = previous_; }

void ModalService::KeepAbove(QWidget* window) {
    if (!window->isVisible()) window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int ModalService::exec(QDialog* dialog) {
    KeepAbove(dialog);
    if (!currentHook) return dialog->exec();
    ++currentHook->shown_;
    if (currentHook->answers_.empty()) return QDialog::Rejected; // an unanswered dialog is cancelled
    TestHook::Answer answer = std::move(currentHook->answers_.front());
    currentHook->answers_.pop_front();
    return answer(dialog);
}
