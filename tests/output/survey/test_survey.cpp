// The sky-survey download against a local HTTP server that answers by the
// right ascension asked for: a FITS body, a GIF, an error page, a slow and
// an oversized reply.
#include "ChildWin.h"
#include "Commands.h"
#include "FileDialogService.h"
#include "HtmlViewerDlg.h"
#include "LocalServer.h"
#include "Main.h"
#include "MessageService.h"
#include "RetrieveDSSDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SurveyQuery, ExampleAndEncoding) {
    TRetrieveDSSDlg dlg;
    dlg.Version->setCurrentIndex(1);
    dlg.RA->setText("05 35 17.3");
    dlg.Dec->setText("-05 23 28");
    dlg.Width->setValue(30);
    dlg.Height->setValue(20);
    dlg.Compression->setCurrentIndex(1);
    EXPECT_EQ(dlg.Query(), "v=2&r=05+35+17.3&d=-05+23+28&e=2000&h=20&w=30&f=FITS&c=GZIP&s=ON&fov=NONE&v3=");

    struct Case {
        QString typed, ra, dec;
    };
    const Case cases[] = {
        {QString::fromUtf8("+41° 16' 09"), "%2B41%C2%B0+16'+09", "%2B41d+16'+09"},
        {"  05 35 17.3  ", "05+35+17.3", "05+35+17.3"},
        {"1&w=999#x", "1%26w%3D999%23x", "1%26w%3D999%23x"},
        {"12%20", "12%2520", "12%2520"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TRetrieveDSSDlg::EncodeRA(c.typed), c.ra) << c.typed.toStdString();
        EXPECT_EQ(TRetrieveDSSDlg::EncodeDec(c.typed), c.dec) << c.typed.toStdString();
    }
}

TEST(SurveyQuery, GifDisablesCompressionUntilTheFormatChangesAgain) {
    TRetrieveDSSDlg dlg;
    dlg.Compression->setCurrentIndex(1);
    dlg.Format->setCurrentIndex(1);
    EXPECT_FALSE(dlg.Compression->isEnabled());
    EXPECT_EQ(dlg.Compression->currentText(), "None");
    dlg.ResetFields();
    EXPECT_EQ(dlg.Format->currentText(), "FITS");
    EXPECT_FALSE(dlg.Compression->isEnabled());
    dlg.Format->setCurrentIndex(1);
    dlg.Format->setCurrentIndex(0);
    EXPECT_TRUE(dlg.Compression->isEnabled());
}

const QByteArray kSurveyServer = R"PY(
import http.server, sys, time, urllib.parse
log = open(sys.argv[1], 'a')
def fits():
    cards = ['SIMPLE  =                    T', 'BITPIX  =                    8', 'NAXIS   =                    2',
             'NAXIS1  =                    4', 'NAXIS2  =                    3', 'END']
    head = ''.join(c.ljust(80) for c in cards).ljust(2880).encode()
    return head + bytes(range(12)).ljust(2880, b'\0')
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        log.write(self.path + '\n'); log.flush()
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        mode = q.get('r', [''])[0]
        status, kind, body = 200, 'image/fits', fits()
        if mode == 'gif': kind, body = 'image/gif', b'GIF89a' + b'\0' * 32
        if mode == 'missing': status, kind, body = 404, 'text/html', b'<html><body>No such field</body></html>'
        if mode == 'html': kind, body = 'text/html', b'<html><body>Server busy</body></html>'
        if mode == 'big': body = b'SIMPLE  =' + b' ' * (3 << 20)
        if mode == 'slow': time.sleep(5)
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try: self.wfile.write(body)
        except Exception: pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class SurveyDownload : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TMainForm>();
        InstallCommands(*main);
        server = std::make_unique<LocalServer>(dir.path(), "survey.py", kSurveyServer, QStringList{log()});
        ASSERT_NE(server->port(), 0);
        dlg = new TRetrieveDSSDlg(main.get());
        dlg->Server = QString("http://127.0.0.1:%1").arg(server->port());
    }
    void TearDown() override {
        for (TMDIChild* c : main->Children()) c->SetModified(false);
        delete dlg;
        main->close();
        main.reset();
    }
    QString log() const { return dir.filePath("requests.log"); }
    int requests() const {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(f.readAll().count('\n'));
    }
    // Retrieves with the right ascension naming the server's answer.
    void retrieve(const QString& mode, const QString& saveAs, MessageService::TestHook& boxes) {
        dlg->RA->setText(mode);
        FileDialogService::TestHook files;
        files.queueFiles({saveAs});
        boxes.queueAnswer(MessageService::Answer::Yes);
        dlg->ConnectRetrieveBtnClick();
    }
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<LocalServer> server;
    TRetrieveDSSDlg* dlg = nullptr;
};

TEST_F(SurveyDownload, FitsIsSavedAndOpened) {
    MessageService::TestHook boxes;
    const QString name = dir.filePath("m42.fts");
    retrieve("fits", name, boxes);
    EXPECT_EQ(dlg->StatusText(), "Image retrieval completed");
    ASSERT_TRUE(QFileInfo::exists(name));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("m42.txt")));
    QFile f(dir.filePath("m42.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("HTTP/1.0 200"));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "Display image?");
    EXPECT_EQ(boxes.shown().back().caption, "Download Complete");
    EXPECT_EQ(boxes.shown().back().defaultButton, MessageService::Answer::Yes);
    ASSERT_EQ(main->Children().size(), 1);
    EXPECT_EQ(main->Children().front()->ImageSize(), QSize(4, 3));
    EXPECT_EQ(dlg->RA->text(), "") << "fields are reset";
}

TEST_F(SurveyDownload, GifKeepsItsOwnExtension) {
    MessageService::TestHook boxes;
    retrieve("gif", dir.filePath("field.fts"), boxes);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("field.gif")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("field.fts")));
}

TEST_F(SurveyDownload, ErrorPageGoesToAViewerAndSaysSo) {
    MessageService::TestHook boxes;
    for (const char* mode : {"missing", "html"}) {
        const QString name = dir.filePath(QString("%1.fts").arg(mode));
        retrieve(mode, name, boxes);
        EXPECT_TRUE(dlg->StatusText().startsWith("Image retrieval failed")) << dlg->StatusText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(name));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString("%1.htm").arg(mode))));
    }
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<THtmlViewerDlg*>(w); v && v->isVisible()) {
            ++viewers;
            EXPECT_TRUE(v->WebBrowser->toPlainText().contains("No such field") ||
                        v->WebBrowser->toPlainText().contains("Server busy"));
        }
    EXPECT_EQ(viewers, 2) << "one viewer per failed download";
    EXPECT_TRUE(main->Children().isEmpty());
}

TEST_F(SurveyDownload, CancelledSaveDialogFetchesNothingAndKeepsTheOldFile) {
    const QString name = dir.filePath("old.fts");
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    FileDialogService::TestHook files;
    files.queueCancel();
    dlg->RA->setText("fits");
    dlg->ConnectRetrieveBtnClick();
    EXPECT_EQ(requests(), 0);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
}

TEST_F(SurveyDownload, OversizedAndSlowRepliesFail) {
    MessageService::TestHook boxes;
    dlg->MaxBytes = 1 << 20;
    retrieve("big", dir.filePath("big.fts"), boxes);
    EXPECT_TRUE(dlg->StatusText().contains("larger")) << dlg->StatusText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("big.fts")));
    dlg->TimeoutSeconds = 1;
    retrieve("slow", dir.filePath("slow.fts"), boxes);
    EXPECT_TRUE(dlg->StatusText().contains("in time")) << dlg->StatusText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("slow.fts")));
    EXPECT_TRUE(main->Children().isEmpty());
}

TEST_F(SurveyDownload, RequestCarriesTheQuery) {
    MessageService::TestHook boxes;
    dlg->Dec->setText(QString::fromUtf8("+41° 16' 09"));
    retrieve("fits", dir.filePath("q.fts"), boxes);
    EXPECT_EQ(dlg->StatusText(), "Image retrieval completed");
    QFile f(log());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed().toStdString(),
              "/cgi-bin/dss_search?v=1&r=fits&d=%2B41d+16'+09&e=2000&h=15&w=15&f=FITS&c=None&s=ON&fov=NONE&v3=");
}

} // namespace
