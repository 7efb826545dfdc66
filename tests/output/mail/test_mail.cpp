// E-mail sent to a local SMTP server (aiosmtpd on 127.0.0.1, port 0) that
// writes each message it receives, parsed by Python's email package, as JSON.
#include "CCDFile.h"
#include "ChildWin.h"
#include "EmailDlg.h"
#include "FileDialogService.h"
#include "LocalServer.h"
#include "MailMessage.h"
#include "Main.h"
#include "MessageService.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kSmtpServer = R"PY(
import asyncio, base64, email, email.policy, json, sys
from aiosmtpd.smtp import SMTP
out = sys.argv[1]
class Handler:
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart(): continue
            parts.append({'type': part.get_content_type(), 'charset': part.get_content_charset() or '',
                          'filename': part.get_filename() or '',
                          'data': base64.b64encode(part.get_payload(decode=True) or b'').decode()})
        record = {'from': envelope.mail_from, 'rcpt': envelope.rcpt_tos,
                  'headers': [[k, str(v)] for k, v in msg.items()],
                  'raw': base64.b64encode(envelope.content).decode(), 'parts': parts}
        with open(out, 'a') as f: f.write(json.dumps(record) + '\n')
        return '250 OK'
async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Handler(), hostname='localhost'), '127.0.0.1', 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()
asyncio.run(main())
)PY";

class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<LocalServer>(dir.path(), "smtp.py", kSmtpServer, QStringList{received()});
        ASSERT_NE(server->port(), 0);
        host = QString("127.0.0.1:%1").arg(server->port());
    }
    QString received() const { return dir.filePath("received.jsonl"); }
    QList<QJsonObject> messages() const {
        QList<QJsonObject> out;
        QFile f(received());
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QString header(const QJsonObject& m, const QString& name) const {
        for (const auto& h : m["headers"].toArray())
            if (h.toArray()[0].toString().compare(name, Qt::CaseInsensitive) == 0) return h.toArray()[1].toString();
        return {};
    }
    QString file(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> server;
    QString host;
};

TEST_F(MailTest, RecipientsHeadersAndAttachments) {
    MailMessage m;
    m.From = "Observer <obs@example.org>";
    m.To = "a@example.org, B <b@example.org>";
    m.Cc = "c@example.org";
    m.Bcc = "hidden@example.org";
    m.Subject = "M42 tonight";
    m.Body = "Frames attached.\n.\nA line that starts with a dot.\n";
    QByteArray binary;
    for (int i = 0; i < 1000; ++i) binary += char(i * 7);
    m.Attachments = {file("m42.fts", binary), file("notes.txt", "seeing 2\"\n")};
    const TSmtpClient::Result r = TSmtpClient::Send(host, "observatory", m);
    ASSERT_EQ(r.What, TSmtpClient::Outcome::Sent) << r.Detail.toStdString() << server->errors().toStdString();
    EXPECT_EQ(r.Status, "E-mail message sent");
    const auto all = messages();
    ASSERT_EQ(all.size(), 1);
    const QJsonObject& got = all[0];
    EXPECT_EQ(got["from"].toString(), "obs@example.org");
    QStringList rcpt;
    for (const auto& v : got["rcpt"].toArray()) rcpt << v.toString();
    EXPECT_EQ(rcpt, (QStringList{"a@example.org", "b@example.org", "c@example.org", "hidden@example.org"}));
    EXPECT_EQ(header(got, "To"), "a@example.org, B <b@example.org>");
    EXPECT_EQ(header(got, "Cc"), "c@example.org");
    EXPECT_EQ(header(got, "Subject"), "M42 tonight");
    EXPECT_TRUE(header(got, "Bcc").isEmpty());
    EXPECT_FALSE(QByteArray::fromBase64(got["raw"].toString().toLatin1()).contains("hidden@"));
    const QJsonArray parts = got["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toObject()["charset"].toString(), "us-ascii");
    EXPECT_EQ(QByteArray::fromBase64(parts[0].toObject()["data"].toString().toLatin1()),
              QByteArray("Frames attached.\r\n.\r\nA line that starts with a dot.\r\n"));
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "m42.fts");
    EXPECT_EQ(QByteArray::fromBase64(parts[1].toObject()["data"].toString().toLatin1()), binary);
    EXPECT_EQ(parts[2].toObject()["filename"].toString(), "notes.txt");
}

TEST_F(MailTest, HeaderInjectionIsStripped) {
    MailMessage m;
    m.From = "obs@example.org";
    m.To = "a@example.org";
    m.Cc = "Carol\r\nX-Injected: yes <c@example.org>";
    m.Subject = "Hello\r\nBcc: evil@example.org\r\n\r\nforged body";
    m.Body = "real body";
    m.Attachments = {file("bad\r\nContent-Type: text-html.txt", "x")};
    const TSmtpClient::Result r = TSmtpClient::Send(host, "", m);
    ASSERT_EQ(r.What, TSmtpClient::Outcome::Sent) << r.Detail.toStdString();
    const auto all = messages();
    ASSERT_EQ(all.size(), 1);
    for (const auto& h : all[0]["headers"].toArray()) {
        EXPECT_NE(h.toArray()[0].toString().toLower(), "bcc");
        EXPECT_NE(h.toArray()[0].toString().toLower(), "x-injected");
    }
    QStringList rcpt;
    for (const auto& v : all[0]["rcpt"].toArray()) rcpt << v.toString();
    EXPECT_FALSE(rcpt.join(",").contains("evil")) << rcpt.join(",").toStdString();
    EXPECT_EQ(header(all[0], "Subject"), "HelloBcc: evil@example.orgforged body");
    const QJsonArray parts = all[0]["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "badContent-Type: text-html.txt");
}

TEST_F(MailTest, NonAsciiBodyIsUtf8QuotedPrintable) {
    MailMessage m;
    m.From = "obs@example.org";
    m.To = "a@example.org";
    m.Subject = QString::fromUtf8("Ångström über Mönch");
    m.Body = QString::fromUtf8("Temperatur −5 °C, Öffnung 200 mm.\nZweite Zeile = gut\n");
    ASSERT_EQ(TSmtpClient::Send(host, "", m).What, TSmtpClient::Outcome::Sent);
    const auto all = messages();
    ASSERT_EQ(all.size(), 1);
    const QJsonObject part = all[0]["parts"].toArray()[0].toObject();
    EXPECT_EQ(part["charset"].toString(), "utf-8");
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(part["data"].toString().toLatin1())).remove(u'\r').toStdString(),
              "Temperatur −5 °C, Öffnung 200 mm.\nZweite Zeile = gut\n");
    EXPECT_EQ(header(all[0], "Subject"), QString::fromUtf8("Ångström über Mönch"));
    EXPECT_TRUE(QByteArray::fromBase64(all[0]["raw"].toString().toLatin1()).contains("quoted-printable"));
}

TEST_F(MailTest, HostProblemsBecomeStatusTexts) {
    MailMessage m;
    m.To = "a@example.org";
    struct Case {
        QString host;
        TSmtpClient::Outcome outcome;
        const char* status;
    };
    // A port nobody listens on: take one and let it go.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    const QString closed = QString("127.0.0.1:%1").arg(ntohs(addr.sin_port));
    const Case cases[] = {
        {"", TSmtpClient::Outcome::InvalidHost, "Invalid SMTP host. Check e-mail preferences"},
        {"bad host/../x", TSmtpClient::Outcome::InvalidHost, "Invalid SMTP host. Check e-mail preferences"},
        {closed, TSmtpClient::Outcome::ConnectionFailed, "Connection to SMTP server failed"},
    };
    for (const Case& c : cases) {
        const TSmtpClient::Result r = TSmtpClient::Send(c.host, "", m);
        EXPECT_EQ(r.What, c.outcome) << c.host.toStdString();
        EXPECT_EQ(r.Status, c.status) << c.host.toStdString();
    }
}

TEST_F(MailTest, DialogSendsTheActiveUnsavedImage) {
    TMainForm main;
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("new", 8, 6);
    doc->UpdateHeader(false);
    auto* child = new TMDIChild(&main, std::move(doc), nullptr, 4, false);
    main.AddChild(child);
    child->RefreshImage(true);
    child->FileName.clear();

    TSettings settings;
    settings.EmailHost = host;
    settings.EmailFrom = "obs@example.org";
    settings.EmailCC = "cc@example.org";
    settings.EmailBCC = "bcc@example.org";
    TEmailDlg dlg(nullptr, settings, child);
    ASSERT_EQ(dlg.Attached->count(), 1);
    const QString attached = dlg.Attached->item(0)->text();
    EXPECT_FALSE(attached.isEmpty());
    EXPECT_TRUE(QFileInfo(attached).size() >= 2880) << "a FITS file was written";
    EXPECT_EQ(dlg.From->text(), "obs@example.org");
    EXPECT_EQ(dlg.CC->text(), "cc@example.org");
    EXPECT_EQ(dlg.BCC->text(), "bcc@example.org");
    EXPECT_EQ(dlg.ConnectSendBtn->text(), "Send");
    dlg.To->setText("a@example.org");
    dlg.Subject->setText("frame");
    dlg.Body->setPlainText("see attached");
    QStringList statuses;
    QObject::connect(dlg.StatusBar, &QStatusBar::messageChanged, [&](const QString& m) { statuses << m; });
    dlg.ConnectSendBtnClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Sending(); }, 20000));
    EXPECT_EQ(dlg.StatusText(), "E-mail message sent");
    // What the status said, in the order it happened.
    const qsizetype resolved = statuses.indexOf("SMTP server resolved");
    const qsizetype connected = statuses.indexOf("Connected to SMTP server");
    const qsizetype sending = statuses.indexOf("Sending message");
    EXPECT_TRUE(resolved >= 0 && resolved < connected && connected < sending) << statuses.join(" | ").toStdString();
    const auto all = messages();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]["rcpt"].toArray().size(), 3);
    EXPECT_EQ(all[0]["parts"].toArray().size(), 2);
    child->SetModified(false);
}

TEST_F(MailTest, DialogWithoutImageAndOffline) {
    TSettings settings;
    {
        TEmailDlg dlg(nullptr, settings, nullptr);
        EXPECT_EQ(dlg.Attached->count(), 0);
        EXPECT_TRUE(dlg.From->text().isEmpty());
        dlg.To->setText("a@example.org");
        dlg.ConnectSendBtnClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Sending(); }, 20000));
        EXPECT_EQ(dlg.StatusText(), "Invalid SMTP host. Check e-mail preferences");
    }
    auto* saved = TEmailDlg::ConnectedState;
    TEmailDlg::ConnectedState = [] { return false; };
    {
        TEmailDlg dlg(nullptr, settings, nullptr);
        EXPECT_EQ(dlg.ConnectSendBtn->text(), "Connect");
        MessageService::TestHook boxes;
        dlg.ConnectSendBtnClick();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Unable to establish connection to network.");
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
    }
    TEmailDlg::ConnectedState = saved;
    EXPECT_TRUE(messages().isEmpty());
}

// A window that was never saved: File > New's "New.fit" beside an unrelated
// file of that name in the working folder, and a command's result window.
TEST_F(MailTest, AnImageNeverSavedIsWrittenToAFileOfItsOwn) {
    TMainForm main;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    file("New.fit", "an unrelated file");
    struct Case {
        const char* fileName;
        const char* caption;
        bool saveAsFirst;
    };
    const Case cases[] = {
        {"New.fit", "New.fit", false},
        {"New.fit", "New.fit (2)", false},
        {"/no/such/folder/m42-R.fit", "m42-R.fit", true},
        {"", "../../etc/passwd", false},
    };
    for (const Case& c : cases) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("New.fit", 8, 6);
        doc->UpdateHeader(false);
        auto* child = new TMDIChild(&main, std::move(doc), nullptr, 4, false);
        main.AddChild(child);
        child->FileName = c.fileName;
        child->SaveAsFirst = c.saveAsFirst;
        child->setWindowTitle(c.caption);
        TSettings settings;
        TEmailDlg dlg(nullptr, settings, child);
        ASSERT_EQ(dlg.Attached->count(), 1) << c.caption;
        const QFileInfo attached(dlg.Attached->item(0)->text());
        EXPECT_TRUE(attached.isAbsolute()) << c.caption;
        EXPECT_NE(attached.absolutePath(), QDir(dir.path()).absolutePath()) << c.caption;
        EXPECT_EQ(attached.suffix(), "fit") << c.caption;
        QFile f(attached.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.caption;
        EXPECT_TRUE(f.read(9) == "SIMPLE  =") << c.caption;
        child->SetModified(false);
        child->close();
    }
    QDir::setCurrent(previous);
}

// A server that takes the connection and never says a word.
const QByteArray kSilentServer = R"PY(
import socket, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
)PY";

TEST(MailSilentServer, TheWindowAnswersWhileSendingAndCancelEndsIt) {
    QTemporaryDir dir;
    LocalServer server(dir.path(), "silent.py", kSilentServer);
    ASSERT_NE(server.port(), 0);
    TSettings settings;
    settings.EmailHost = QString("127.0.0.1:%1").arg(server.port());
    settings.EmailFrom = "obs@example.org";
    TEmailDlg dlg(nullptr, settings, nullptr);
    dlg.show();
    dlg.To->setText("a@example.org");
    dlg.ConnectSendBtnClick();
    ASSERT_TRUE(dlg.Sending());
    EXPECT_FALSE(dlg.ConnectSendBtn->isEnabled()) << "no second send while one runs";
    EXPECT_EQ(dlg.CloseBtn->text(), "Cancel");

    // A timer keeps ticking while the server is silent.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.StatusText() == "Connected to SMTP server"; }, 10000))
        << dlg.StatusText().toStdString();
    QTest::qWait(1500);
    tick.stop();
    EXPECT_LT(longest, 100) << "the GUI thread was blocked for " << longest << " ms";
    EXPECT_TRUE(dlg.Sending());

    clock.restart();
    dlg.CloseBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Sending(); }, 1000)) << "Cancel ends the send within a second";
    EXPECT_TRUE(dlg.isVisible()) << "Cancel leaves the dialog open";
    EXPECT_EQ(dlg.StatusText(), "Unable to send e-mail message: cancelled");
    EXPECT_TRUE(dlg.ConnectSendBtn->isEnabled());
    EXPECT_EQ(dlg.CloseBtn->text(), "Close");

    // Closing the window while a send runs ends it as well.
    dlg.ConnectSendBtnClick();
    ASSERT_TRUE(dlg.Sending());
    dlg.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Sending(); }, 1000));
}

} // namespace
