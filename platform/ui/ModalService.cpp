#include "ModalService.h"

#include <QDialog>

namespace {
ModalService::TestHook* currentHook = nullptr;
}

ModalService::TestHook::TestHook() : previous_(currentHook) { currentHook = this; }

ModalService::TestHook::~TestHook() { currentHook = previous_; }

int ModalService::exec(QDialog* dialog) {
    if (!currentHook) return dialog->exec();
    ++currentHook->shown_;
    if (currentHook->answers_.empty()) return QDialog::Rejected; // an unanswered dialog is cancelled
    TestHook::Answer answer = std::move(currentHook->answers_.front());
    currentHook->answers_.pop_front();
    return answer(dialog);
}
