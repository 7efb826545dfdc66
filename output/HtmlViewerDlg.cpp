#include "HtmlViewerDlg.h"
#include "CommandGuard.h"

#include "FileDialogService.h"
#include "HttpClient.h"
#include "SettingsStore.h"
#include "Transfer.h"
#include "Main.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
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

struct TWebBrowser::Fetch {
    std::unique_ptr<TTransfer> Transfer;
    std::shared_ptr<THttpClient::Result> Result;
    int Type = 0;
};

TWebBrowser::TWebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Every worker ends (cancelled, joined) before the view goes.
TWebBrowser::~TWebBrowser() {
    for (auto& [key, fetch] : fetches_) fetch->Transfer->Cancel();
    fetches_.clear();
}

bool TWebBrowser::Allowed(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return s == "http" || s == "https" || s == "file";
}

QVariant TWebBrowser::fromEntry(int type, const QUrl& url, const Entry& entry) {
    if (!entry.Error.isEmpty()) {
        if (type != QTextDocument::HtmlResource) return {};
        lastError_ = entry.Error;
        return QStringLiteral("<html><body><h3>The page could not be shown</h3><p>%1</p><p>%2</p></body></html>")
            .arg(url.toString().toHtmlEscaped(), entry.Error.toHtmlEscaped());
    }
    if (type == QTextDocument::HtmlResource) lastError_.clear();
    if (type == QTextDocument::ImageResource) {
        QImage image;
        image.loadFromData(entry.Body);
        return image;
    }
    if (type == QTextDocument::HtmlResource) {
        // The declared charset, else UTF-8.
        const QString ct = entry.ContentType.toLower();
        if (ct.contains("charset=iso-8859-1") || ct.contains("charset=windows-1252"))
            return QString::fromLatin1(entry.Body);
        return QString::fromUtf8(entry.Body);
    }
    return entry.Body;
}

QVariant TWebBrowser::loadResource(int type, const QUrl& name) {
    if (!Allowed(name)) return {};
    if (name.scheme().toLower() == "file") {
        if (type == QTextDocument::HtmlResource) lastError_.clear();
        return QTextBrowser::loadResource(type, name);
    }
    const auto cached = cache_.constFind(name);
    if (cached != cache_.constEnd()) return fromEntry(type, name, *cached);
    startFetch(name, type);
    if (type == QTextDocument::HtmlResource)
        return QStringLiteral("<html><body><p>Loading %1</p></body></html>").arg(name.toString().toHtmlEscaped());
    return {};
}

void TWebBrowser::startFetch(const QUrl& url, int type) {
    const QString key = url.toString();
    if (fetches_.count(key)) return;
    auto fetch = std::make_unique<Fetch>();
    fetch->Type = type;
    fetch->Result = std::make_shared<THttpClient::Result>();
    fetch->Transfer = std::make_unique<TTransfer>();
    if (type == QTextDocument::HtmlResource)
        connect(fetch->Transfer.get(), &TTransfer::phase, this, [this](int phase, qint64 received) {
            if (TransferControl::Phase(phase) == TransferControl::Phase::Packet)
                emit progressChanged(int(std::min<qint64>(received * 100 / MaxPageBytes, 100)), 100);
        });
    connect(fetch->Transfer.get(), &TTransfer::finished, this, [this, url] { fetchFinished(url); });
    fetch->Transfer->Start([result = fetch->Result, key](const TransferControl& control) {
        THttpClient::Options options;
        options.MaxBytes = MaxPageBytes;
        options.TimeoutSeconds = PageTimeoutSeconds;
        options.Control = &control;
        *result = THttpClient::Get(key, options);
    });
    fetches_.emplace(key, std::move(fetch));
}

void TWebBrowser::fetchFinished(const QUrl& url) {
    const auto it = fetches_.find(url.toString());
    if (it == fetches_.end()) return;
    std::unique_ptr<Fetch> fetch = std::move(it->second);
    fetches_.erase(it);
    // Its own signal is being delivered: the transfer goes once that is over.
    fetch->Transfer.release()->deleteLater();
    const THttpClient::Result& r = *fetch->Result;
    // The cache stays small: a few pages and their images.
    if (cachedBytes_ > (32 << 20)) {
        cache_.clear();
        cachedBytes_ = 0;
    }
    Entry entry;
    if (r.Ok()) {
        entry.Body = r.Reply.Body;
        entry.ContentType = r.Reply.ContentType;
        cachedBytes_ += entry.Body.size();
    } else {
        entry.Error = r.Message;
    }
    cache_.insert(url, entry);
    if (fetches_.empty()) emit progressChanged(0, 100);
    // The page is laid out again with what came: itself, or one of its images.
    if (url == source() || fetch->Type != QTextDocument::HtmlResource) {
        const int scrolled = verticalScrollBar()->value();
        reload();
        verticalScrollBar()->setValue(scrolled);
    }
}

void TWebBrowser::Stop() {
    for (auto& [key, fetch] : fetches_) fetch->Transfer->Cancel();
}

void TWebBrowser::Refresh() {
    if (source().scheme().toLower() != "file") {
        cache_.remove(source());
        // Its images too, so a changed picture is seen.
        for (auto it = cache_.begin(); it != cache_.end();)
            it = it.key() == source() || it.key().host() == source().host() ? cache_.erase(it) : std::next(it);
    }
    reload();
}

THtmlViewerDlg::THtmlViewerDlg(QWidget* owner) : TToolForm<QWidget>(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("HtmlViewerDlg");
    setWindowTitle(tr("HTML Viewer"));
    SetHelpContext(HelpContextId);
    resize(677, 550);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(tr("HTML Viewer"), this);
    // Icons with the captions as tips: the row with the address box then
    // fits the window at any usual font.
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setIconSize(QSize(16, 16));
    Refresh = ToolBar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Refresh"));
    Refresh->setShortcut(QKeySequence(Qt::Key_F5));
    Next = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Next"));
    Previous = ToolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Previous"));
    Stop = ToolBar->addAction(style()->standardIcon(QStyle::SP_BrowserStop), tr("Stop"));
    Stop->setShortcut(QKeySequence(Qt::Key_Escape));
    ToolBar->addSeparator();
    Path = new QLineEdit(ToolBar);
    Path->setObjectName("Path");
    Path->setMinimumWidth(160);
    Path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar->addWidget(Path);
    ToolBar->addSeparator();
    FileBrowser = ToolBar->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), tr("File Browser..."));
    FileBrowser->setToolTip(tr("File Browser"));
    FileBrowser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Help = ToolBar->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"));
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
    Location->setMinimumWidth(100);
    StatusBar->addWidget(ProgressBar);
    StatusBar->addWidget(Location, 1);
    layout->addWidget(StatusBar);

    connect(Previous, &QAction::triggered, WebBrowser, &QTextBrowser::backward);
    connect(Next, &QAction::triggered, WebBrowser, &QTextBrowser::forward);
    connect(Refresh, &QAction::triggered, WebBrowser, &TWebBrowser::Refresh);
    connect(Stop, &QAction::triggered, this, [this] {
        WebBrowser->Stop();
        ProgressBar->setValue(0);
    });
    connect(FileBrowser, &QAction::triggered, this, GuardedSlot(this, &THtmlViewerDlg::FileBrowserExecute));
    connect(Help, &QAction::triggered, this, [] { ShowHelpTopic(HelpContextId); });
    connect(Path, &QLineEdit::returnPressed, this, [this] { Navigate(Path->text()); });
    connect(WebBrowser, &QTextBrowser::sourceChanged, this, &THtmlViewerDlg::navigationComplete);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, &THtmlViewerDlg::linkClicked);
    connect(WebBrowser, &TWebBrowser::progressChanged, this, [this](int progress, int maximum) {
        ProgressBar->setMaximum(maximum);
        ProgressBar->setValue(progress);
    });

    // Where the user left it last time; centred on the screen the first time.
    const QString section = QString::fromLatin1(PlacementSection);
    const bool stored = !SettingsStore().readWindowPlacement(section).geometry.isEmpty();
    SetPlacementSection(section);
    if (!stored)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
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
        WebBrowser->Refresh();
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

THtmlViewerDlg* HelpViewer() {
    static QPointer<THtmlViewerDlg> form;
    if (!form) {
        form = new THtmlViewerDlg(MainForm);
        form->setObjectName("HelpViewer");
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    return form;
}

void ShowHelpPage(const QString& page) {
    THtmlViewerDlg* viewer = HelpViewer();
    // Help asked for from a modal dialog must not be blocked by it: the
    // viewer then belongs to that dialog (and goes with it).
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = MainForm;
    if (owner && viewer->parentWidget() != owner) {
        const Qt::WindowFlags flags = viewer->windowFlags();
        const QPoint where = viewer->pos();
        viewer->setParent(owner, flags);
        viewer->move(where);
    }
    viewer->Navigate(page);
    viewer->raise();
    viewer->activateWindow();
}

void ToolsHtmlViewerExecute() {
    THtmlViewerDlg* form = HtmlViewerDlg();
    form->show();
    form->raise();
}

void HelpSupportExecute() { NewHtmlViewer(QString::fromLatin1(THtmlViewerDlg::SupportAddress)); }
