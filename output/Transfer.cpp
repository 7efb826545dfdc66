#include "Transfer.h"

#include <QCoreApplication>

#include <set>

namespace {

std::set<TTransfer*>& live() {
    static std::set<TTransfer*> all;
    return all;
}

} // namespace

TTransfer::TTransfer(QObject* parent) : QObject(parent) {
    // Only the GUI thread makes transfers, so the set needs no lock.
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         &TTransfer::CancelAll);
        hooked = true;
    }
    live().insert(this);
}

TTransfer::~TTransfer() {
    live().erase(this);
    CancelAndWait();
}

bool TTransfer::Start(std::function<void(const TransferControl&)> job) {
    if (running_) return false;
    join();
    control_ = std::make_shared<TransferControl>();
    // The report emits from the worker; the receivers live on the GUI thread,
    // so the signal is queued there. The object outlives the worker (the
    // destructor joins), so emitting is always safe.
    control_->Report = [this](TransferControl::Phase p, std::int64_t amount) { emit phase(int(p), qint64(amount)); };
    running_ = true;
    worker_ = std::thread([this, control = control_, job = std::move(job)] {
        try {
            job(*control);
        } catch (...) {
            // A job reports its own failures; nothing may end the thread badly.
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                join();
                running_ = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TTransfer::Cancel() {
    if (control_) control_->Cancelled = true;
}

void TTransfer::CancelAndWait() {
    Cancel();
    join();
}

void TTransfer::join() {
    if (worker_.joinable()) worker_.join();
}

void TTransfer::CancelAll() {
    for (TTransfer* t : live()) t->Cancel();
    for (TTransfer* t : live()) t->join();
}
