// File > Send To > Mail Recipient: the active image's file and any others as
// attachments of one plain-text message, sent by SMTP with the e-mail
// preferences' server and addresses.
#pragma once

#include "ToolForm.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTemporaryDir;
class TMDIChild;
class TTransfer;
struct MailMessage;
struct TSettings;

class TEmailDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1034;

    // An active window's file is the first attachment; a window never saved
    // is written to a temporary file first.
    TEmailDlg(QWidget* owner, const TSettings& settings, TMDIChild* active);
    ~TEmailDlg() override;

    void AddFilesBtnClick();
    void RemoveFilesBtnClick();
    // Online: starts sending on a worker thread and returns; Send is
    // disabled and Close reads "Cancel" until the send has ended.
    void ConnectSendBtnClick();
    void CancelSend();
    bool Sending() const;
    MailMessage Message() const;
    QString StatusText() const;

    QLineEdit* To = nullptr;
    QLineEdit* CC = nullptr;
    QLineEdit* From = nullptr;
    QLineEdit* BCC = nullptr;
    QLineEdit* Subject = nullptr;
    QListWidget* Attached = nullptr;
    QPlainTextEdit* Body = nullptr;
    QPushButton* ConnectSendBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // Whether the computer is online (the e-mail and survey windows ask it;
    // tests replace it).
    static bool (*ConnectedState)();

    // Closing the window (Esc, the title bar, Close) ends a send in progress.
    void reject() override;

private:
    void setStatus(const QString& text);
    void transferPhase(int phase, qint64 amount);
    void sendFinished();
    QString host_, userId_;
    std::unique_ptr<QTemporaryDir> temp_;
    struct Outcome;
    std::shared_ptr<Outcome> outcome_;
    // Last member: destroyed first, so the worker has ended before anything
    // it reports to goes.
    std::unique_ptr<TTransfer> transfer_;
};

// File > Send To > Mail Recipient (as Attachment).
void SendToEmailExecute();
