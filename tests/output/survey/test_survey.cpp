// The sky-survey download against a local HTTP server that answers by the
// first folder of the address asked for: a FITS body, a GIF, an error page,
// a slow, a dripping and an oversized reply. Downloads run on a worker
// thread; the tests wait for their end with the event loop running.
#include "ChildWin.h"
#include "Commands.h"
#include "FileDialogService.h"
#include "HtmlViewerDlg.h"
#include "LocalServer.h"
#include "Main.h"
#include "MessageService.h"
#include "RetrieveDSSDlg.h"

#include <QApplication>
#include <functional>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

TEST(SurveyQuery, RightAscensionAndDeclinationAreChecked) {
    struct Case {
        const char* typed;
        bool ra, dec;
    };
    const Case cases[] = {
        {"05 35 17.3", true, true},  {"5h35m17.3s", true, false}, {"05:35.5", true, true},
        {"5.59", true, true},        {"23 59 59.99", true, true}, {"24 00 00", false, true},
        {"-05 23 28", false, true},  {"+41 16 09", false, true},  {"-90 00 00", false, true},
        {"90 00 01", false, false},  {"12 60 00", false, false},  {"12 30 60", false, false},
        {"", false, false},          {"   ", false, false},        {"abc", false, false},
        {"12.5 30", false, false},   {"1 2 3 4", false, false},   {"fits", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TRetrieveDSSDlg::ValidRA(c.typed), c.ra) << '"' << c.typed << '"';
        EXPECT_EQ(TRetrieveDSSDlg::ValidDec(c.typed), c.dec) << '"' << c.typed << '"';
    }
    EXPECT_TRUE(TRetrieveDSSDlg::ValidDec(QString::fromUtf8("+41° 16' 09\"")));
    EXPECT_TRUE(TRetrieveDSSDlg::ValidDec(QString::fromUtf8("-05d 23' 28")));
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
        mode = self.path.split('/')[1]
        status, kind, body = 200, 'image/fits', fits()
        if mode == 'gif': kind, body = 'image/gif', bytes.fromhex('47494638396101000100800000ff00000000002c00000000010001000002024401003b')
        if mode == 'missing': status, kind, body = 404, 'text/html', b'<html><body>No such field</body></html>'
        if mode == 'html': kind, body = 'text/html', b'<html><body>Server busy</body></html>'
        if mode == 'big': body = b'SIMPLE  =' + b' ' * (3 << 20)
        if mode == 'slow': time.sleep(5)
        if mode == 'drip':
            # Headers at once, then a byte now and then for a minute.
            self.send_response(200)
            self.send_header('Content-Type', 'image/fits')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            try:
                for b in body[:300]:
                    self.wfile.write(bytes([b])); self.wfile.flush(); time.sleep(0.2)
            except Exception: pass
            return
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
    // Starts a download from the server's folder that names its answer.
    void start(const QString& mode, const QString& saveAs) {
        dlg->Server = QString("http://127.0.0.1:%1/%2").arg(server->port()).arg(mode);
        if (dlg->RA->text().isEmpty()) dlg->RA->setText("05 35 17.3");
        if (dlg->Dec->text().isEmpty()) dlg->Dec->setText("-05 23 28");
        FileDialogService::TestHook files;
        files.queueFiles({saveAs});
        dlg->ConnectRetrieveBtnClick();
    }
    // A whole download, to its end.
    void retrieve(const QString& mode, const QString& saveAs, MessageService::TestHook& boxes) {
        boxes.queueAnswer(MessageService::Answer::Yes);
        start(mode, saveAs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Retrieving(); }, 20000)) << mode.toStdString();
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

TEST_F(SurveyDownload, GifKeepsItsOwnExtensionAndOpens) {
    MessageService::TestHook boxes;
    dlg->Format->setCurrentIndex(1);
    retrieve("gif", dir.filePath("field.fts"), boxes);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("field.gif")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("field.fts")));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "Display image?");
    ASSERT_EQ(main->Children().size(), 1) << "the GIF opens as a picture";
    EXPECT_EQ(main->Children().front()->ImageSize(), QSize(1, 1));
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
    dlg->RA->setText("05 35 17.3");
    dlg->Dec->setText("-05 23 28");
    dlg->ConnectRetrieveBtnClick();
    EXPECT_FALSE(dlg->Retrieving());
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
              "/fits/cgi-bin/dss_search?v=1&r=05+35+17.3&d=%2B41d+16'+09&e=2000&h=15&w=15&f=FITS&c=None&s=ON&fov="
              "NONE&v3=");
}

TEST_F(SurveyDownload, AnUnplacedCoordinateSendsNoQuery) {
    struct Case {
        const char *ra, *dec, *says;
    };
    const Case cases[] = {
        {"25 00 00", "-05 23 28", "not a valid right ascension"},
        {"05 35 17.3", "-95 00 00", "not a valid declination"},
        {"", "", "not a valid right ascension"},
    };
    for (const Case& c : cases) {
        MessageService::TestHook boxes;
        dlg->RA->setText(c.ra);
        dlg->Dec->setText(c.dec);
        FileDialogService::TestHook files;
        files.queueFiles({dir.filePath("x.fts")});
        dlg->Server = QString("http://127.0.0.1:%1/fits").arg(server->port());
        dlg->ConnectRetrieveBtnClick();
        EXPECT_FALSE(dlg->Retrieving()) << c.ra;
        ASSERT_EQ(boxes.shown().size(), 1u) << c.ra;
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
        EXPECT_TRUE(boxes.shown()[0].text.contains(c.says)) << boxes.shown()[0].text.toStdString();
    }
    EXPECT_EQ(requests(), 0);
}

TEST_F(SurveyDownload, ASecondRetrieveIsRefusedWhileOneRuns) {
    start("drip", dir.filePath("first.fts"));
    ASSERT_TRUE(dlg->Retrieving());
    EXPECT_FALSE(dlg->ConnectRetrieveBtn->isEnabled());
    EXPECT_EQ(dlg->CloseBtn->text(), "Cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->StatusText() == "Retrieving image data"; }, 10000))
        << dlg->StatusText().toStdString();
    // A second press (the button is disabled; the handler refuses too) asks
    // for no file and sends nothing.
    FileDialogService::TestHook files;
    files.queueFiles({dir.filePath("second.fts")});
    dlg->ConnectRetrieveBtn->click();
    dlg->ConnectRetrieveBtnClick();
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(dlg->Retrieving());
    dlg->CancelRetrieve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Retrieving(); }, 2000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("second.fts")));
    EXPECT_TRUE(dlg->ConnectRetrieveBtn->isEnabled());
    EXPECT_EQ(dlg->CloseBtn->text(), "Close");
}

// Cancel, or closing the window, ends a dripping download within a second
// and leaves the earlier file as it was.
TEST_F(SurveyDownload, CancelAndCloseEndTheDownloadAndKeepTheEarlierFile) {
    const std::pair<const char*, std::function<void(TRetrieveDSSDlg*)>> ways[] = {
        {"Cancel", [](TRetrieveDSSDlg* d) { d->CloseBtn->click(); }},
        {"close", [](TRetrieveDSSDlg* d) { d->close(); }},
    };
    for (const auto& [way, end] : ways) {
        const QString name = dir.filePath(QString("kept-%1.fts").arg(way));
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        dlg->show();
        start("drip", name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->StatusText() == "Retrieving image data"; }, 10000)) << way;
        end(dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->Retrieving(); }, 1000)) << way;
        EXPECT_EQ(dlg->StatusText(), "Image retrieval cancelled") << way;
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("earlier")) << way;
        EXPECT_TRUE(main->Children().isEmpty());
    }
}

// Run only as the child process of the next test: the program's main window,
// made as the program makes it, closes while a download drips.
TEST(SurveyChild, DISABLED_MainWindowClosesDuringADownload) {
    const QString port = qEnvironmentVariable("VEXI_SURVEY_PORT");
    const QString folder = qEnvironmentVariable("VEXI_SURVEY_DIR");
    ASSERT_FALSE(port.isEmpty());
    auto* main = new TMainForm();
    InstallCommands(*main);
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    QPointer<TMainForm> alive(main);
    TRetrieveDSSDlg* dlg = RetrieveDSSDlg();
    dlg->show();
    dlg->Server = QString("http://127.0.0.1:%1/drip").arg(port);
    dlg->RA->setText("05 35 17.3");
    dlg->Dec->setText("-05 23 28");
    FileDialogService::TestHook files;
    files.queueFiles({folder + "/child.fts"});
    dlg->ConnectRetrieveBtnClick();
    ASSERT_TRUE(dlg->Retrieving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->StatusText() == "Retrieving image data"; }, 10000));
    QTimer::singleShot(0, main, &QWidget::close);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

TEST_F(SurveyDownload, ClosingTheMainWindowDuringADownloadEndsTheProgramCleanly) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXI_SURVEY_PORT", QString::number(server->port()));
    env.insert("VEXI_SURVEY_DIR", dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=SurveyChild.DISABLED_MainWindowClosesDuringADownload"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("child.fts")));
}

} // namespace
