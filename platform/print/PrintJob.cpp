#include "PrintJob.h"

#include "ModalService.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The progress window: status, page line, bar and Cancel. Not a
// QProgressDialog: a modal one processes events inside setValue.
class PrintProgressDlg : public QDialog {
public:
    PrintProgressDlg(QWidget* owner, const QString& status, int maximum, bool cancel)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("PrintProgressDlg"));
        auto* layout = new QVBoxLayout(this);
        Status = new QLabel(status, this);
        Status->setObjectName(QStringLiteral("lblStatus"));
        PageNumber = new QLabel(this);
        PageNumber->setObjectName(QStringLiteral("lblPageNumber"));
        for (QLabel* l : {Status, PageNumber}) {
            l->setAlignment(Qt::AlignCenter);
            layout->addWidget(l);
        }
        Bar = new QProgressBar(this);
        Bar->setRange(0, std::max(1, maximum));
        Bar->setValue(0);
        layout->addWidget(Bar);
        CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
        CancelBtn->setDefault(true);
        CancelBtn->setVisible(cancel);
        CancelBtn->setEnabled(cancel);
        layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
        connect(CancelBtn, &QPushButton::clicked, this, &PrintProgressDlg::cancel);
        setMinimumWidth(320);
    }
    void cancel() {
        canceled_ = true;
        reject();
    }
    bool wasCanceled() const { return canceled_; }
    void reject() override {
        // Escape and the window's close ask for the same as Cancel.
        canceled_ = true;
        QDialog::reject();
    }

    QLabel* Status = nullptr;
    QLabel* PageNumber = nullptr;
    QProgressBar* Bar = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    bool canceled_ = false;
};

QPointer<PrintProgressDlg>& running() {
    static QPointer<PrintProgressDlg> dialog;
    return dialog;
}

// Ends the job when a main window goes away under it.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(PrintProgressDlg* dialog) : dialog_(dialog) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(w) && w->isVisible()) w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) && dialog_) dialog_->cancel();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<PrintProgressDlg> dialog_;
};

} // namespace

bool PrintJobRunning() { return !running().isNull(); }

PrintOutcome RunPrintSteps(QWidget* owner, const PrintSteps& steps) {
    if (!steps.ShowProgress) {
        for (int i = 0; i < steps.Count; ++i) steps.Run(i);
        return PrintOutcome::Done;
    }
    const QString message =
        steps.Message.isEmpty() ? QStringLiteral("Sending Pages To Printer") : steps.Message;
    QPointer<PrintProgressDlg> dialog = new PrintProgressDlg(owner, message, steps.Count, steps.ShowCancel);
    dialog->setWindowTitle(steps.Title.isEmpty() ? QStringLiteral("Print Progress") : steps.Title);
    dialog->setWindowModality(Qt::ApplicationModal);
    ModalService::KeepAbove(dialog);
    running() = dialog;
    CloseWatcher watcher(dialog);

    int next = 0;
    bool finished = false;
    std::exception_ptr error;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, dialog, [&] {
        if (!dialog || dialog->wasCanceled()) {
            timer.stop();
            return;
        }
        try {
            if (steps.Label) dialog->PageNumber->setText(steps.Label(next));
            steps.Run(next);
        } catch (...) {
            error = std::current_exception();
            timer.stop();
            if (dialog) dialog->reject();
            return;
        }
        ++next;
        if (!dialog) return;
        dialog->Bar->setValue(next);
        if (next >= steps.Count) {
            finished = true;
            timer.stop();
            dialog->accept();
        }
    });
    if (steps.Count <= 0) {
        finished = true;
    } else {
        timer.start();
        dialog->exec();
    }
    timer.stop();
    delete dialog.data();
    if (error) std::rethrow_exception(error);
    return finished ? PrintOutcome::Done : PrintOutcome::Cancelled;
}
