// File > Retrieve DSS Image: asks a digitized-sky-survey server for an image
// of a sky region, saves it and offers to open it; an error answer is shown
// in a new HTML viewer.
#pragma once

#include "ToolForm.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class TTransfer;

class TRetrieveDSSDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1046;
    static constexpr const char* DefaultServer = "https://archive.stsci.edu";

    explicit TRetrieveDSSDlg(QWidget* owner = nullptr);
    ~TRetrieveDSSDlg() override;

    // The query after "dss_search?" for the fields as they stand.
    QString Query() const;
    // A right ascension or declination as the query carries it: trimmed,
    // blanks as "+", "+" as "%2B", the degree sign as "d", and everything
    // else outside letters, digits and -._~':, percent-encoded.
    static QString EncodeRA(const QString& text);
    static QString EncodeDec(const QString& text);
    // What a received body is, by its first bytes: ".fts", ".gz", ".gif" or
    // "" for anything else.
    static QString ExtensionFor(const QByteArray& body);

    // Whether a right ascension (hours, minutes, seconds: "05 35 17.3",
    // "5h35m17s", "5:35.3", "5.59") or a declination (degrees, minutes,
    // seconds with an optional sign: "-05 23 28", "+41° 16' 09") reads as a
    // place on the sky.
    static bool ValidRA(const QString& text);
    static bool ValidDec(const QString& text);

    // Online: checks RA and Dec, asks for the file name and starts the
    // download on a worker thread; Retrieve is disabled and Close reads
    // "Cancel" until it has ended. Refused while a download runs.
    void ConnectRetrieveBtnClick();
    void CancelRetrieve();
    bool Retrieving() const;
    void ResetFields();
    void FormatChange();
    QString StatusText() const;

    QComboBox* Version = nullptr;
    QLineEdit* RA = nullptr;
    QLineEdit* Dec = nullptr;
    QComboBox* Equinox = nullptr;
    QComboBox* Format = nullptr;
    QComboBox* Compression = nullptr;
    QSpinBox* Width = nullptr;
    QSpinBox* Height = nullptr;
    QPushButton* ConnectRetrieveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;

    QString Server = QString::fromLatin1(DefaultServer);
    qint64 MaxBytes = 100 << 20;
    int TimeoutSeconds = 180;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing or hiding the window ends a download in progress.
    void hideEvent(QHideEvent* event) override;

private:
    void setStatus(const QString& text);
    void transferPhase(int phase, qint64 amount);
    void retrieveFinished();
    QString bodyName_ = QStringLiteral("image.fts");
    QString headerName_ = QStringLiteral("image.txt");
    struct Outcome;
    std::shared_ptr<Outcome> outcome_;
    // Last member: destroyed first, so the worker has ended before anything
    // it reports to goes.
    std::unique_ptr<TTransfer> transfer_;
};

TRetrieveDSSDlg* RetrieveDSSDlg();
void FileRetrieveDSSImageExecute();
