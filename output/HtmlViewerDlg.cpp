#include "HtmlViewerDlg.h"
#include "CommandGuard.h"

#include "FileDialogService.h"
#include "HttpClient.h"
#include "Main.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr std::int64_t MaxPageBytes = 8 << 20;
constexpr int PageTimeoutSeconds = 30;

QUrl toUrl(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty()) return {};
    if (text.startsWith(u'/') || QFileInfo::exists(text)) return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    QUrl url = QUrl::fromUserInput(text);
    return url;
}
} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool TWebBrowser::Allowed(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return s == "http" || s == "https" || s == "file";
}

QVariant TWebBrowser::loadResource(int type, const QUrl& name) {
    if (!Allowed(name)) return {};
    const QString scheme = name.scheme().toLower();
    if (scheme == "file") {
        lastError_.clear();
        return QTextBrowser::loadResource(type, name);
    }
    THttpClient::Options options;
    options.MaxBytes = MaxPageBytes;
    options.TimeoutSeconds = PageTimeoutSeconds;
    options.Progress = [this](std::int64_t received) {
        emit progressChanged(int(std::min<std::int64_t>(received * 100 / MaxPageBytes, 100)), 100);
        return true;
    };
    const THttpClient::Result r = THttpClient::Get(name.toString(), options);
    emit progressChanged(0, 100);
    if (!r.Ok()) {
        if (type == QTextDocument::HtmlResource) {
            lastError_ = r.Message;
            return QStringLiteral("<html><body><h3>The page could not be shown</h3><p>%1</p><p>%2</p></body></html>")
                .arg(name.toString().toHtmlEscaped(), r.Message.toHtmlEscaped());
        }
        return {};
    }
    lastError_.clear();
    if (type == QTextDocument::ImageResource) {
        QImage image;
        image.loadFromData(r.Reply.Body);
        return image;
    }
    if (type == QTextDocument::HtmlResource) {
        // The declared charset, else UTF-8.
        const QString ct = r.Reply.ContentType.toLower();
        if (ct.contains("charset=iso-8859-1") || ct.contains("charset=windows-1252"))
            return QString::fromLatin1(r.Reply.Body);
        return QString::fromUtf8(r.Reply.Body);
    }
    return r.Reply.Body;
}

THtmlViewerDlg::THtmlViewerDlg(QWidget* owner) : TToolForm<QWidget>(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("HtmlViewerDlg");
    setWindowTitle(tr("HTML Viewer"));
    SetHelpContext(HelpContextId);
    resize(677, 550);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(tr("HTML Viewer"), this);
    Refresh = ToolBar->addAction(tr("Refresh"));
    Refresh->setShortcut(QKeySequence(Qt::Key_F5));
    Next = ToolBar->addAction(tr("Next"));
    Previous = ToolBar->addAction(tr("Previous"));
    Stop = ToolBar->addAction(tr("Stop"));
    Stop->setShortcut(QKeySequence(Qt::Key_Escape));
    ToolBar->addSeparator();
    Path = new QLineEdit(ToolBar);
    Path->setObjectName("Path");
    Path->setMinimumWidth(300);
    Path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar->addWidget(Path);
    ToolBar->addSeparator();
    FileBrowser = ToolBar->addAction(tr("File Browser..."));
    FileBrowser->setToolTip(tr("File Browser"));
    FileBrowser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Help = ToolBar->addAction(tr("Help"));
    for (QAction* a : {Refresh, Stop, FileBrowser}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({Refresh, Stop, FileBrowser});
    layout->addWidget(ToolBar);
    WebBrowser = new TWebBrowser(this);
    WebBrowser->setObjectName("WebBrowser");
    layout->addWidget(WebBrowser);
    StatusBar = new QStatusBar(this);
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setRange(0, 100);
    ProgressBar->setFixedWidth(100);
    ProgressBar->setTextVisible(false);
    Location = new QLabel(StatusBar);
    Location->setMinimumWidth(500);
    StatusBar->addWidget(ProgressBar);
    StatusBar->addWidget(Location, 1);
    layout->addWidget(StatusBar);

    connect(Previous, &QAction::triggered, WebBrowser, &QTextBrowser::backward);
    connect(Next, &QAction::triggered, WebBrowser, &QTextBrowser::forward);
    connect(Refresh, &QAction::triggered, WebBrowser, &QTextBrowser::reload);
    // Transfers are bounded by their timeout; Stop leaves the page as shown.
    connect(Stop, &QAction::triggered, this, [this] { ProgressBar->setValue(0); });
    connect(FileBrowser, &QAction::triggered, this, GuardedSlot(this, &THtmlViewerDlg::FileBrowserExecute));
    connect(Help, &QAction::triggered, this, [] { ShowHelpTopic(HelpContextId); });
    connect(Path, &QLineEdit::returnPressed, this, [this] { Navigate(Path->text()); });
    connect(WebBrowser, &QTextBrowser::sourceChanged, this, &THtmlViewerDlg::navigationComplete);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, &THtmlViewerDlg::linkClicked);
    connect(WebBrowser, &TWebBrowser::progressChanged, this, [this](int progress, int maximum) {
        ProgressBar->setMaximum(maximum);
        ProgressBar->setValue(progress);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void THtmlViewerDlg::Navigate(const QString& address) {
    Path->setText(address);
    const QUrl url = toUrl(address);
    show();
    if (!url.isValid() || !TWebBrowser::Allowed(url)) {
        Location->setText(tr("Only http, https and file addresses are opened."));
        return;
    }
    if (url == WebBrowser->source())
        WebBrowser->reload();
    else
        WebBrowser->setSource(url);
}

void THtmlViewerDlg::linkClicked(const QUrl& link) {
    const QUrl url = WebBrowser->source().resolved(link);
    if (!TWebBrowser::Allowed(url)) {
        Location->setText(tr("Not followed: %1").arg(url.toString()));
        return;
    }
    WebBrowser->setSource(url);
}

void THtmlViewerDlg::navigationComplete(const QUrl& url) {
    const QString text = url.isLocalFile() ? url.toLocalFile() : url.toString();
    Location->setText(text);
    Path->setText(text);
}

QUrl THtmlViewerDlg::CurrentLocation() const { return WebBrowser->source(); }

void THtmlViewerDlg::FileBrowserExecute() {
    const QString file = FileDialogService::openFile(this, tr("Open"), QString(),
                                                     {tr("HTML File (*.htm, *.html) (*.htm *.html)")});
    if (!file.isEmpty()) Path->setText(file);
    Navigate(Path->text());
}

THtmlViewerDlg* HtmlViewerDlg() {
    static QPointer<THtmlViewerDlg> form;
    if (!form) {
        form = new THtmlViewerDlg(MainForm);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    return form;
}

THtmlViewerDlg* NewHtmlViewer(const QString& address) {
    auto* viewer = new THtmlViewerDlg(MainForm);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->Navigate(address);
    return viewer;
}

void ToolsHtmlViewerExecute() {
    THtmlViewerDlg* form = HtmlViewerDlg();
    form->show();
    form->raise();
}

void HelpSupportExecute() { NewHtmlViewer(QString::fromLatin1(THtmlViewerDlg::SupportAddress)); }
