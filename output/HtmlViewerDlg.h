// A small browser window: address box, back, forward, stop, refresh and a
// file button for local pages. Pages are shown as rich text, never run; only
// http, https and file addresses are followed, network pages through libcurl
// with a size cap and a timeout.
#pragma once

#include "ToolForm.h"

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStatusBar;
class QToolBar;

// The page view: loads http(s) resources itself and refuses other schemes.
class TWebBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    static bool Allowed(const QUrl& url);
    // Set when the last page could not be fetched.
    QString LastError() const { return lastError_; }

signals:
    void progressChanged(int progress, int maximum);

private:
    QString lastError_;
};

class THtmlViewerDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1069;
    // The maker's support page.
    static constexpr const char* SupportAddress = "https://www.morvane.com/vexi-image/support/";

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
void ToolsHtmlViewerExecute();
void HelpSupportExecute();
