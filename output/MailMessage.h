// One plain-text e-mail with file attachments, and its delivery by SMTP
// through libcurl (STARTTLS when the server offers it). Every header field
// and attachment name loses its CR and LF, so no field can add a header;
// Bcc goes into the envelope only.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>


struct TransferControl;

struct MailMessage {
    QString From;
    QString To;
    QString Cc;
    QString Bcc;
    QString Subject;
    QString Body;
    QStringList Attachments; // file paths

    // The addresses of a field typed as "a@x, B <b@y>; c@z".
    static QStringList Addresses(const QString& field);
    // Every envelope recipient: To, Cc and Bcc.
    QStringList Recipients() const;
    // The message as sent (CR LF line ends); throws Exception when an
    // attachment cannot be read.
    QByteArray Compose(const QDateTime& date = QDateTime::currentDateTime(),
                       const QByteArray& boundary = QByteArray()) const;
};

class TSmtpClient {
public:
    enum class Outcome { Sent, InvalidHost, ConnectionFailed, Failed, Cancelled };
    struct Result {
        Outcome What = Outcome::Failed;
        QString Status;  // the status text for the user
        QString Detail;  // the server's or the library's reason, may be empty
    };
    // Host is "name" or "name:port" (port 25 when none); heloName names this
    // computer in the greeting (empty: the library's default). Meant for a
    // worker thread: control (may be null) cancels it and hears of the name
    // resolved, the connection and each piece of the message sent. Composes
    // the message first: an attachment that cannot be read throws Exception.
    static Result Send(const QString& host, const QString& heloName, const MailMessage& message,
                       const TransferControl* control = nullptr);
};
