#include "MailMessage.h"

#include "CurlSession.h"
#include "Exception.h"
#include "TransferControl.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

namespace {

QString oneLine(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s.trimmed();
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 126 || (c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r')) return false;
    return true;
}

// RFC 2047 for a header text that is not plain ASCII.
QByteArray headerText(const QString& text) {
    const QString line = oneLine(text);
    if (isAscii(line)) return line.toLatin1();
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray quotedPrintable(const QByteArray& utf8) {
    QByteArray out;
    int column = 0;
    auto put = [&](const QByteArray& piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            out += "\r\n";
            column = 0;
        } else if (c == '\r') {
            continue;
        } else if ((c >= 33 && c <= 126 && c != '=') ||
                   (c == ' ' && i + 1 < utf8.size() && utf8[i + 1] != '\n' && utf8[i + 1] != '\r')) {
            put(QByteArray(1, char(c)));
        } else {
            put(QByteArray("=") + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
        }
    }
    return out;
}

QByteArray crlf(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.remove(u'\r');
    return t.toLatin1().replace("\n", "\r\n");
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray attachmentName(const QString& path) {
    QString name = oneLine(QFileInfo(path).fileName());
    name.remove(u'"');
    name.remove(u'\\');
    if (isAscii(name)) return "\"" + name.toLatin1() + "\"";
    return "\"" + headerText(name) + "\"";
}

} // namespace

QStringList MailMessage::Addresses(const QString& field) {
    QStringList out;
    static const QRegularExpression split(QStringLiteral("[,;]"));
    for (const QString& part : oneLine(field).split(split, Qt::SkipEmptyParts)) {
        QString a = part.trimmed();
        const qsizetype lt = a.indexOf(u'<'), gt = a.lastIndexOf(u'>');
        if (lt >= 0 && gt > lt) a = a.mid(lt + 1, gt - lt - 1).trimmed();
        a.remove(u'<');
        a.remove(u'>');
        a.remove(u' ');
        if (!a.isEmpty()) out << a;
    }
    return out;
}

QStringList MailMessage::Recipients() const { return Addresses(To) + Addresses(Cc) + Addresses(Bcc); }

QByteArray MailMessage::Compose(const QDateTime& date, const QByteArray& givenBoundary) const {
    QByteArray boundary = givenBoundary;
    if (boundary.isEmpty())
        boundary = "=_vexi_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray m;
    m += "From: " + headerText(From) + "\r\n";
    m += "To: " + headerText(To) + "\r\n";
    if (!oneLine(Cc).isEmpty()) m += "Cc: " + headerText(Cc) + "\r\n";
    m += "Subject: " + headerText(Subject) + "\r\n";
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    m += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
         (offset < 0 ? " -" : " +") + QByteArray::number(minutes / 60).rightJustified(2, '0') +
         QByteArray::number(minutes % 60).rightJustified(2, '0') + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "X-Mailer: Vexi Image\r\n";

    bool plain = isAscii(Body);
    for (const QString& line : Body.split(u'\n'))
        if (line.size() > 990) plain = false;
    const QByteArray textPart =
        (plain ? "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + crlf(Body)
               : "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                     quotedPrintable(Body.toUtf8()));
    if (Attachments.isEmpty()) return m + textPart + (Body.endsWith(u'\n') ? "" : "\r\n");

    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    // The line end before a boundary belongs to the boundary.
    m += "--" + boundary + "\r\n" + textPart + "\r\n";
    for (const QString& path : Attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot attach \"%1\": %2").arg(path, f.errorString()).toStdString());
        const QByteArray name = attachmentName(path);
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream; name=" + name + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
        m += base64Lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

namespace {

struct Upload {
    QByteArray data;
    qsizetype at = 0;
    const TransferControl* control = nullptr;
};

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data.size() - u->at);
    memcpy(buffer, u->data.constData() + u->at, size_t(n));
    u->at += n;
    if (n > 0 && u->control) u->control->report(TransferControl::Phase::Packet, u->at);
    return size_t(n);
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

bool validHost(const QString& host) {
    static const QRegularExpression re(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:[0-9]{1,5})?$)"));
    return re.match(host).hasMatch();
}

} // namespace

TSmtpClient::Result TSmtpClient::Send(const QString& hostText, const QString& heloName, const MailMessage& message,
                                      const TransferControl* control) {
    Result r;
    const QString host = hostText.trimmed();
    if (host.isEmpty() || !validHost(host)) {
        r.What = Outcome::InvalidHost;
        r.Status = QStringLiteral("Invalid SMTP host. Check e-mail preferences");
        return r;
    }
    const QStringList rcpt = message.Recipients();
    Upload upload{message.Compose(), 0, control};

    QString url = QStringLiteral("smtp://") + host;
    if (!host.contains(QRegularExpression(QStringLiteral(R"(:[0-9]+$)")))) url += QStringLiteral(":25");
    const QString helo = oneLine(heloName);
    if (!helo.isEmpty()) url += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(helo));
    const QByteArray urlBytes = url.toUtf8();
    const QStringList from = MailMessage::Addresses(message.From);
    const QByteArray fromBytes = "<" + (from.isEmpty() ? QByteArray() : from.front().toUtf8()) + ">";

    auto* curl = static_cast<CURL*>(curlsession::NewHandle());
    if (!curl) {
        r.Status = QStringLiteral("Unable to send e-mail message");
        return r;
    }
    curl_slist* list = nullptr;
    for (const QString& a : rcpt) list = curl_slist_append(list, ("<" + a.toUtf8() + ">").constData());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
    // A server that takes the connection and then says nothing is given up
    // after a minute without a byte moving.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const auto code = CURLcode(curlsession::Perform(curl, control));
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);

    r.Detail = QString::fromUtf8(error);
    switch (code) {
    case CURLE_OK:
        r.What = Outcome::Sent;
        r.Status = QStringLiteral("E-mail message sent");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        r.What = Outcome::Cancelled;
        r.Status = QStringLiteral("Unable to send e-mail message");
        r.Detail = QStringLiteral("cancelled");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_URL_MALFORMAT:
        r.What = Outcome::InvalidHost;
        r.Status = QStringLiteral("Invalid SMTP host. Check e-mail preferences");
        break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        r.What = Outcome::ConnectionFailed;
        r.Status = QStringLiteral("Connection to SMTP server failed");
        break;
    default:
        r.What = Outcome::Failed;
        r.Status = QStringLiteral("Unable to send e-mail message");
        if (r.Detail.isEmpty()) r.Detail = QString::fromUtf8(curl_easy_strerror(code));
        break;
    }
    return r;
}
