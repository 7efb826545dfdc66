// One transfer on a worker thread of its own. The window keeps a TTransfer,
// starts a job (which gets only copies of what it needs, never a widget) and
// hears of its progress and its end through queued signals on the GUI
// thread. Destroying the TTransfer cancels the job and waits for it, so a
// worker never outlives what it reports to; the program's quit does the same
// for every transfer still running.
#pragma once

#include "TransferControl.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

class TTransfer : public QObject {
    Q_OBJECT
public:
    explicit TTransfer(QObject* parent = nullptr);
    ~TTransfer() override;

    // Runs job on a worker thread; refused (false) while one runs. job must
    // look at control.Cancelled through the transfer functions it calls.
    bool Start(std::function<void(const TransferControl& control)> job);
    // Asks the job to end; finished() follows once it has.
    void Cancel();
    bool Running() const { return running_; }
    bool CancelRequested() const { return control_ && control_->Cancelled.load(); }
    // Cancels and joins, without waiting for the queued finished().
    void CancelAndWait();

    // Every live transfer: cancelled and joined (the program's quit).
    static void CancelAll();

signals:
    // phase is a TransferControl::Phase.
    void phase(int phase, qint64 amount);
    void finished();

private:
    void join();
    std::shared_ptr<TransferControl> control_;
    std::thread worker_;
    bool running_ = false;
};
