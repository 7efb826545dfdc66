// The file viewer against xxd and printed to PDF; the HTML viewer against a
// local HTTP server.
#include "Commands.h"
#include "FileDialogService.h"
#include "FileViewControl.h"
#include "FileViewerDlg.h"
#include "HtmlViewerDlg.h"
#include "LocalServer.h"
#include "ModalService.h"
#include "Main.h"
#include "ReportPrinting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

TEST(FileViewer, HexDumpMatchesXxd) {
    QTemporaryDir dir;
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += char(i);
    const std::pair<const char*, QByteArray> cases[] = {
        {"one", "A"}, {"line", "Hello, world\n"}, {"sixteen", QByteArray("0123456789abcdef")},
        {"bytes", all + all.left(37)}, {"empty", QByteArray()},
    };
    for (const auto& [name, data] : cases) {
        const QString path = writeFile(dir, name, data);
        TFileViewControl view;
        view.Open(path);
        QStringList lines;
        for (qint64 i = 0; i < view.LineCount(); ++i) lines << view.Line(i);
        const QString ours = lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
        EXPECT_EQ(ours, run("xxd", {path})) << name;
    }
}

TEST(FileViewer, TextModeExpandsTabsAndFiltersControls) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "t.txt", "a\tb\r\nxy\x01z\n\nlast");
    TFileViewControl view;
    view.Open(path);
    view.SetHexMode(false);
    ASSERT_EQ(view.LineCount(), 4);
    EXPECT_EQ(view.Line(0), "a       b");
    EXPECT_EQ(view.Line(1), "xy.z");
    EXPECT_EQ(view.Line(2), "");
    EXPECT_EQ(view.Line(3), "last");
    view.SelectLines(0, 1);
    view.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "a       b\nxy.z\n");
    EXPECT_THROW(view.Open(dir.filePath("missing")), std::exception);
}

TEST(FileViewer, TextModeShowsUtf8AsUtf8AndOtherBytesAsLatin1) {
    QTemporaryDir dir;
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {{"caf\xc3\xa9 \xe2\x80\x94 \xce\xb1\tx", QString::fromUtf8("café — α        x")},
                 {"caf\xe9", QString::fromLatin1("caf\xe9")},
                 {"plain", "plain"},
                 // Longer than is shown: the cut falls inside a character.
                 {QByteArray("\xc3\xa9").repeated(3000), QString(TFileViewControl::MaxLineLength, QChar(0xe9))},
                 {QByteArray("\xe9").repeated(5000), QString(TFileViewControl::MaxLineLength, QChar(0xe9))}};
    for (const auto& c : cases) {
        TFileViewControl view;
        view.Open(writeFile(dir, "u.txt", c.bytes + "\n"));
        view.SetHexMode(false);
        ASSERT_EQ(view.LineCount(), 1);
        EXPECT_EQ(view.Line(0), c.shown) << c.bytes.toStdString();
    }
}

// A log rewritten in place while shown: the view keeps what it read and
// repaints without touching the file again.
TEST(FileViewer, AFileThatShrinksWhileShownDoesNotCrashTheViewer) {
    QTemporaryDir dir;
    const QByteArray text = QByteArray("a line of the log\n").repeated(20000);
    const QString path = writeFile(dir, "log.txt", text);
    for (bool hex : {true, false}) {
        TFileViewControl view;
        view.resize(400, 300);
        view.Open(path);
        view.SetHexMode(hex);
        const qint64 lines = view.LineCount();
        const QString last = view.Line(lines - 1);
        QFile(path).resize(10);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.grab();
        EXPECT_EQ(view.LineCount(), lines);
        EXPECT_EQ(view.Line(lines - 1), last);
        QFile(path).resize(text.size());
    }
}

// Open and Copy keys belong to the viewer while it is the active window,
// though the main window has the same keys.
TEST(FileViewer, CtrlOAndCtrlCWorkInTheViewer) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "keys.txt", "first\nsecond\n");
    TMainForm main;
    InstallCommands(main);
    main.show();
    QApplication::processEvents();
    main.UpdateActions();
    TFileViewerDlg* viewer = FileViewerDlg();
    viewer->show();
    viewer->OpenFile(path);
    viewer->TextMode->setChecked(true);
    viewer->activateWindow();
    viewer->OvcFileViewer->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));

    QApplication::clipboard()->clear();
    viewer->OvcFileViewer->SelectLines(1, 1);
    QTest::keyClick(viewer->OvcFileViewer, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "second\n");

    FileDialogService::TestHook files;
    files.queueCancel();
    QTest::keyClick(viewer->OvcFileViewer, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].filters, QStringList{"All Files (*)"});
    viewer->close();
}

TEST(FileViewer, DetailBottomIsWholeInchesLessOne) {
    struct Case {
        int pixels, dpi;
        float bottom;
    };
    for (const Case c : {Case{6402, 600, 9.0f}, Case{6600, 600, 10.0f}, Case{1067, 100, 9.0f}, Case{0, 600, -1.0f}, Case{6402, 0, 0.0f}})
        EXPECT_FLOAT_EQ(ReportDetailBottom(c.pixels, c.dpi), c.bottom) << c.pixels << " at " << c.dpi;
}

TEST(FileViewer, PrintsWhatIsShown) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "data.bin", QByteArray("Hello viewer\n").repeated(3));
    TFileViewerDlg viewer;
    viewer.show();
    viewer.OpenFile(path);
    EXPECT_EQ(viewer.windowTitle(), "File Viewer - data.bin");
    for (bool text : {false, true}) {
        (text ? viewer.TextMode : viewer.BinaryMode)->setChecked(true);
        viewer.FontSize->setCurrentIndex(text ? 4 : 1);
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = dir.filePath(text ? "text.pdf" : "hex.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(600);
        printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
        viewer.PrintTo(printer);
        const QString out = run("pdftotext", {"-layout", pdf, "-"});
        if (text) {
            EXPECT_EQ(out.count("Hello viewer"), 3) << out.toStdString();
            // 14-point lines: three of them span about 3 x 14 / 72 inch.
            const QString bbox = run("pdftotext", {"-bbox", pdf, "-"});
            const QRegularExpression re(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Hello)re");
            const auto m = re.match(bbox);
            ASSERT_TRUE(m.hasMatch());
            EXPECT_GT(m.captured(2).toDouble() - m.captured(1).toDouble(), 10.0) << "14-point glyphs";
        } else {
            EXPECT_TRUE(out.simplified().contains("00000000: 4865 6c6c 6f20 7669 6577 6572 0a48 656c Hello viewer.Hel"))
                << out.toStdString();
        }
    }
    viewer.close();
    EXPECT_FALSE(viewer.OvcFileViewer->IsOpen());
    EXPECT_EQ(viewer.windowTitle(), "File Viewer");
}

TEST(FileViewer, PrintingWithNoFileIsAnEmptyJob) {
    QTemporaryDir dir;
    TFileViewerDlg viewer;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("empty.pdf"));
    viewer.PrintTo(printer);
    EXPECT_TRUE(run("pdfinfo", {dir.filePath("empty.pdf")}).contains(QRegularExpression(R"(Pages:\s+1\b)")));
}

const QByteArray kHttpServer = R"PY(
import http.server, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path == '/slow.html':
            time.sleep(60)
        pages = {
            '/index.html': b'<html><body><h1>Front</h1><a href="/second.html">next</a> '
                           b'<a href="ftp://example.org/x">ftp</a><script>document.write("ran")</script></body></html>',
            '/second.html': b'<html><body><h1>Second</h1></body></html>',
        }
        body = pages.get(self.path)
        if body is None:
            self.send_response(404); body = b'<html><body>Missing</body></html>'
        else:
            self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Network pages come on a worker thread: wait for them with the event loop.
bool loaded(const THtmlViewerDlg& viewer) {
    return QTest::qWaitFor([&] { return !viewer.WebBrowser->Loading(); }, 20000);
}

TEST(HtmlViewer, BrowsesLocalServerAndFollowsOnlyWebAndFileLinks) {
    QTemporaryDir dir;
    LocalServer server(dir.path(), "http_server.py", kHttpServer);
    ASSERT_NE(server.port(), 0);
    const QString base = QString("http://127.0.0.1:%1").arg(server.port());
    THtmlViewerDlg viewer;
    viewer.Navigate(base + "/index.html");
    ASSERT_TRUE(loaded(viewer));
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Front")) << viewer.WebBrowser->toPlainText().toStdString();
    EXPECT_FALSE(viewer.WebBrowser->toPlainText().contains("ran")) << "scripts never run";
    EXPECT_EQ(viewer.Path->text(), base + "/index.html");
    emit viewer.WebBrowser->anchorClicked(QUrl("/second.html"));
    ASSERT_TRUE(loaded(viewer));
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Second"));
    EXPECT_EQ(viewer.Location->text(), base + "/second.html");
    emit viewer.WebBrowser->anchorClicked(QUrl("ftp://example.org/x"));
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Second")) << "ftp is not followed";
    viewer.Previous->trigger();
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Front"));
    viewer.Next->trigger();
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Second"));

    // A local file, then Cancel in the file dialog loads the address again.
    const QString page = writeFile(dir, "local.html", "<html><body><p>Local page</p></body></html>");
    FileDialogService::TestHook files;
    files.queueFiles({page});
    viewer.FileBrowser->trigger();
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Local page"));
    files.queueCancel();
    viewer.FileBrowser->trigger();
    EXPECT_EQ(viewer.Path->text(), page);
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Local page"));
}

TEST(HtmlViewer, StopEndsASlowFetchAndTheWindowAnswersMeanwhile) {
    QTemporaryDir dir;
    LocalServer server(dir.path(), "http_server.py", kHttpServer);
    ASSERT_NE(server.port(), 0);
    const QString base = QString("http://127.0.0.1:%1").arg(server.port());
    THtmlViewerDlg viewer;
    viewer.Navigate(base + "/slow.html");
    EXPECT_TRUE(viewer.WebBrowser->Loading()) << "Navigate returns while the page comes";
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Loading"));
    QTest::qWait(300);
    EXPECT_TRUE(viewer.WebBrowser->Loading());
    viewer.Stop->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.WebBrowser->Loading(); }, 1000)) << "Stop ends it within a second";
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("cancelled")) << viewer.WebBrowser->toPlainText().toStdString();
    // The viewer goes on working, and a viewer closed while a page comes
    // leaves no worker behind.
    viewer.Navigate(base + "/second.html");
    ASSERT_TRUE(loaded(viewer));
    EXPECT_TRUE(viewer.WebBrowser->toPlainText().contains("Second"));
    auto* other = new THtmlViewerDlg;
    other->Navigate(base + "/slow.html");
    ASSERT_TRUE(other->WebBrowser->Loading());
    delete other;
}

TEST(HtmlViewer, KeepsItsPlacementAndOpensCentredTheFirstTime) {
    const QString section = QString::fromLatin1(THtmlViewerDlg::PlacementSection);
    EXPECT_EQ(section, "Windows\\\\HTML Viewer");
    QSettings settings;
    const QString group = QString(section).replace("\\", "/");
    const bool had = settings.childGroups().contains(group.section('/', 0, 0));
    settings.remove(group);
    QRect first;
    {
        THtmlViewerDlg viewer;
        viewer.show();
        first = viewer.frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(std::abs(viewer.geometry().center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(viewer.geometry().center().y() - screen.center().y()), 2);
        viewer.move(viewer.pos() + QPoint(-40, -30));
        viewer.resize(600, 500);
        viewer.hide();
    }
    {
        THtmlViewerDlg viewer;
        viewer.show();
        EXPECT_EQ(viewer.size(), QSize(600, 500));
    }
    settings.remove(group);
    if (!had) settings.remove(group.section('/', 0, 0));
}

TEST(HtmlViewer, ToolbarFitsTheWindowAtTheDefaultFont) {
    THtmlViewerDlg viewer;
    viewer.show();
    QApplication::processEvents();
    EXPECT_LE(viewer.ToolBar->sizeHint().width(), viewer.width());
    // Nothing is pushed into the overflow menu.
    for (QAction* a : viewer.ToolBar->actions()) {
        QWidget* w = viewer.ToolBar->widgetForAction(a);
        if (w) {
            EXPECT_TRUE(w->isVisible()) << a->text().toStdString();
        }
    }
}

TEST(HtmlViewer, ExtraViewersAreFreedWhenClosed) {
    TMainForm main;
    InstallCommands(main);
    QTemporaryDir dir;
    const QString page = writeFile(dir, "err.htm", "<html><body>Error page</body></html>");
    QPointer<THtmlViewerDlg> a = NewHtmlViewer(page);
    QPointer<THtmlViewerDlg> b = NewHtmlViewer(page);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(a->WebBrowser->toPlainText().contains("Error page"));
    a->close();
    b->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    main.UpdateActions();
    main.Action("ToolsHtmlViewer")->trigger();
    QPointer<THtmlViewerDlg> global = HtmlViewerDlg();
    EXPECT_TRUE(global->isVisible());
    main.Action("ToolsHtmlViewer")->trigger();
    EXPECT_EQ(HtmlViewerDlg(), global.data()) << "one global viewer";
}

} // namespace

namespace {

// Every menu row of these windows opens its window.
TEST(CommandRows, EachActionOpensItsWindow) {
    TMainForm main;
    InstallCommands(main);
    main.show();
    QApplication::processEvents();
    main.UpdateActions();
    struct Modal {
        const char* action;
        const char* dialog;
    };
    for (const Modal m : {Modal{"ToolsPixelScale", "TPixelScaleDlg"}, Modal{"ToolsCalendar", "TCalendarDlg"},
                          Modal{"SendToEmail", "TEmailDlg"}}) {
        ModalService::TestHook modal;
        QString shown;
        modal.queue([&](QDialog* d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        main.Action(m.action)->trigger();
        EXPECT_EQ(shown, m.dialog) << m.action;
    }
    for (const char* action : {"ToolsTrackingLogViewer", "ToolsFileViewer", "ToolsHtmlViewer", "FileRetrieveDSSImage"}) {
        main.Action(action)->trigger();
        QApplication::processEvents();
        QWidget* active = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &main && w->parentWidget() == &main) active = w;
        EXPECT_NE(active, nullptr) << action;
        if (active) active->hide();
    }
}

} // namespace
