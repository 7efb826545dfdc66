// File > Retrieve DSS Image: asks a digitized-sky-survey server for an image
// of a sky region, saves it and offers to open it; an error answer is shown
// in a new HTML viewer.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;

class TRetrieveDSSDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1046;
    static constexpr const char* DefaultServer = "https://archive.stsci.edu";

    explicit TRetrieveDSSDlg(QWidget* owner = nullptr);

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

    void ConnectRetrieveBtnClick();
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

private:
    void setStatus(const QString& text);
    QString bodyName_ = QStringLiteral("image.fts");
    QString headerName_ = QStringLiteral("image.txt");
    bool cancelRequested_ = false;
};

TRetrieveDSSDlg* RetrieveDSSDlg();
void FileRetrieveDSSImageExecute();
