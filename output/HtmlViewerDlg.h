// A small browser window: address box, back, forward, stop, refresh and a
// file button for local pages. Pages are shown as rich text, never run; only
// http, https and file addresses are followed, network pages through libcurl
// on worker threads with a size cap and a timeout, so the window answers
// while a page comes and Stop ends it.
#pragma once

#include "ToolForm.h"

#include <QHash>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <map>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStatusBar;
class QToolBar;
class TTransfer;

// The page view: loads http(s) resources itself and refuses other schemes.
// A network resource not yet fetched is asked for on a worker thread; the
// page shows "Loading" (an image is left out) and is laid out again when it
// has come. What came is kept for Back, Forward and the page's images.
class TWebBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;
    QVariant loadResource(int type, const QUrl& name) override;
    static bool Allowed(const QUrl& url);
    // Set when the last page could not be fetched.
    QString LastError() const { return lastError_; }
    // Whether any page or image is still being fetched.
    bool Loading() const { return !fetches_.empty(); }
    // Ends every fetch; a page that had not come says it was cancelled.
    void Stop();
    // Fetches the current page again.
    void Refresh();

signals:
    void progressChanged(int progress, int maximum);

private:
    struct Entry {
        QByteArray Body;
        QString ContentType;
        QString Error; // why it could not be fetched; empty when it came
    };
    struct Fetch;
    void startFetch(const QUrl& url, int type);
    void fetchFinished(const QUrl& url);
    QVariant fromEntry(int type, const QUrl& url, const Entry& entry);
    QString lastError_;
    QHash<QUrl, Entry> cache_;
    qint64 cachedBytes_ = 0;
    std::map<QString, std::unique_ptr<Fetch>> fetches_;
};

class THtmlViewerDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1069;
    // The maker's support page.
    static constexpr const char* SupportAddress = "https://www.morvane.com/vexi-image/support/";
    static constexpr const char* PlacementSection = "Windows\\\\HTML Viewer";

    explicit THtmlViewerDlg(QWidget* owner = nullptr);

    // Path := the address, the browser goes there, the window is shown. A
    // bare path is taken as a local file.
    void Navigate(const QString& address);
    void FileBrowserExecute();
    QUrl CurrentLocation() const;

    TWebBrowser* WebBrowser = nullptr;
    QToolBar* ToolBar = nullptr;
    QLineEdit* Path = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Location = nullptr;
    QAction* Previous = nullptr;
    QAction* Next = nullptr;
    QAction* Refresh = nullptr;
    QAction* Stop = nullptr;
    QAction* FileBrowser = nullptr;
    QAction* Help = nullptr;

private:
    void navigationComplete(const QUrl& url);
    void linkClicked(const QUrl& url);
};

// The one viewer of Tools > HTML Viewer, made on first use.
THtmlViewerDlg* HtmlViewerDlg();
// A viewer of its own, freed when closed (support page, survey error pages).
THtmlViewerDlg* NewHtmlViewer(const QString& address);
// The viewer the help pages open in, made on first use; kept apart from
// Tools > HTML Viewer's, so help never takes the user's page away.
THtmlViewerDlg* HelpViewer();
// Opens a help page (a local file) in the help viewer and brings it up.
void ShowHelpPage(const QString& page);
void ToolsHtmlViewerExecute();
void HelpSupportExecute();
