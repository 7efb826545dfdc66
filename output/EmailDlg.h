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
    void ConnectSendBtnClick();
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

private:
    void setStatus(const QString& text);
    QString host_, userId_;
    std::unique_ptr<QTemporaryDir> temp_;
};

// File > Send To > Mail Recipient (as Attachment).
void SendToEmailExecute();
