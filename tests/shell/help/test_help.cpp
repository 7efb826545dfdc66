// The help pages against the code: every help context a window uses, found
// by reading the sources, has its page; every link of every page resolves;
// F1, a Help button and Help > Contents open the program's own viewer at the
// right page.
#include "Commands.h"
#include "EmailDlg.h"
#include "HtmlViewerDlg.h"
#include "Main.h"
#include "RetrieveDSSDlg.h"
#include "Settings.h"
#include "ToolForm.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

const QString kSources = QStringLiteral(VEXI_SOURCE_DIR);
const QString kPages = kSources + QStringLiteral("/resources/help");

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Every help context named in the program's sources.
std::set<int> contextsInTheCode() {
    static const QRegularExpression uses(
        QStringLiteral(R"((?:HelpContextId\s*=|SetHelpContext\(|ShowHelpTopic\()\s*(\d+))"));
    std::set<int> found;
    for (const char* folder : {"libs", "platform", "model", "shell", "processing", "analysis", "output", "tools"}) {
        QDirIterator it(kSources + u'/' + QLatin1String(folder), {"*.h", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = readAll(it.next());
            for (auto m = uses.globalMatch(text); m.hasNext();) found.insert(m.next().captured(1).toInt());
        }
    }
    return found;
}

QStringList pageFiles() { return QDir(kPages).entryList({"*.html"}, QDir::Files, QDir::Name); }

TEST(HelpPages, EveryHelpContextInTheCodeHasItsPage) {
    const std::set<int> contexts = contextsInTheCode();
    ASSERT_FALSE(contexts.empty()) << "no help context found under " << kSources.toStdString();
    ASSERT_TRUE(contexts.count(1006)) << "the main window's context";
    for (const int context : contexts) {
        SCOPED_TRACE(context);
        const QString page = kPages + QStringLiteral("/%1.html").arg(context);
        ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        const QString text = readAll(page);
        EXPECT_TRUE(text.contains("<title>") && text.contains("<h2>")) << "a page has its title";
        EXPECT_TRUE(text.contains("href=\"index.html\"")) << "a page leads back to the contents";
        EXPECT_GT(text.size(), 400) << "a page says something";
    }
    // The index names every page, so every window's help is reachable from Help > Contents.
    const QString index = readAll(kPages + "/index.html");
    for (const QString& file : pageFiles())
        if (file != "index.html") {
            EXPECT_TRUE(index.contains("href=\"" + file + "\"")) << file.toStdString();
        }
}

TEST(HelpPages, EveryLinkResolvesToALocalPage) {
    static const QRegularExpression link(QStringLiteral(R"re(href\s*=\s*"([^"]*)")re"));
    const QStringList files = pageFiles();
    ASSERT_TRUE(files.contains("index.html"));
    for (const QString& file : files) {
        const QString text = readAll(kPages + u'/' + file);
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            SCOPED_TRACE(file.toStdString() + " -> " + target.toStdString());
            // The pages are read without a network: links stay among them.
            EXPECT_FALSE(target.contains(':')) << "no outside address";
            const QString name = target.section(u'#', 0, 0);
            if (!name.isEmpty()) {
                EXPECT_TRUE(QFileInfo(kPages + u'/' + name).isFile());
            }
        }
    }
}

TEST(HelpPages, LieBesideTheProgramInTheBuild) {
    const QString built = QStringLiteral(VEXI_BINARY_DIR) + QStringLiteral("/shell/help");
    for (const QString& file : pageFiles()) EXPECT_TRUE(QFileInfo(built + u'/' + file).isFile()) << file.toStdString();
}

class HelpHook : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TMainForm>();
        InstallCommands(*main);
        TToolFormBase::SetHelpFolder(kSources + "/resources");
    }
    void TearDown() override {
        TToolFormBase::SetHelpFolder(QString());
        main->close();
        main.reset();
    }
    // The page the help viewer shows, once it is up.
    QString shown() {
        THtmlViewerDlg* viewer = HelpViewer();
        if (!QTest::qWaitFor([&] { return viewer->isVisible(); }, 2000)) return {};
        return QFileInfo(viewer->CurrentLocation().toLocalFile()).fileName();
    }
    std::unique_ptr<TMainForm> main;
};

TEST_F(HelpHook, F1OnADialogOpensItsPage) {
    auto* dlg = new TRetrieveDSSDlg(main.get());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    QTest::keyClick(dlg->RA, Qt::Key_F1);
    EXPECT_EQ(shown(), "1046.html");
    EXPECT_TRUE(HelpViewer()->WebBrowser->toPlainText().contains("Retrieve DSS Image"));
    EXPECT_EQ(HelpViewer()->WebBrowser->LastError(), "");
    delete dlg;
}

TEST_F(HelpHook, TheHelpButtonOfAnotherOpensItsPage) {
    TSettings settings;
    TEmailDlg dlg(main.get(), settings, nullptr);
    dlg.show();
    QPushButton* help = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Help") help = b;
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(shown(), "1034.html");
    EXPECT_TRUE(HelpViewer()->WebBrowser->toPlainText().contains("SMTP server resolved"));
}

// Help from a modal dialog belongs to that dialog, so the dialog does not
// block it; the viewer goes with the dialog.
TEST_F(HelpHook, HelpFromAModalDialogIsNotBlockedByIt) {
    TSettings settings;
    TEmailDlg dlg(main.get(), settings, nullptr);
    QWidget* owner = nullptr;
    bool visible = false;
    QTimer::singleShot(0, &dlg, [&] {
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "Help") b->click();
        owner = HelpViewer()->parentWidget();
        visible = HelpViewer()->isVisible();
        dlg.reject();
    });
    dlg.exec();
    EXPECT_EQ(owner, &dlg);
    EXPECT_TRUE(visible);
}

TEST_F(HelpHook, ContentsAndAContextWithoutAPageOpenTheIndex) {
    main->UpdateActions();
    main->Action("HelpContents")->trigger();
    EXPECT_EQ(shown(), "index.html");
    HelpViewer()->hide();
    TToolFormBase::ShowHelpTopic(9999);
    EXPECT_EQ(shown(), "index.html");
    // Following a link of the index shows that page in the same viewer.
    emit HelpViewer()->WebBrowser->anchorClicked(QUrl("1017.html"));
    EXPECT_EQ(QFileInfo(HelpViewer()->CurrentLocation().toLocalFile()).fileName(), "1017.html");
    EXPECT_TRUE(HelpViewer()->WebBrowser->toPlainText().contains("Images must be same width and height."));
}

TEST_F(HelpHook, NoPagesNoWindow) {
    QTemporaryDir empty;
    TToolFormBase::SetHelpFolder(empty.path());
    if (THtmlViewerDlg* v = HelpViewer()) v->hide();
    TToolFormBase::ShowHelpTopic(1046);
    TToolFormBase::ShowHelpIndex();
    EXPECT_FALSE(HelpViewer()->isVisible());
}

} // namespace
