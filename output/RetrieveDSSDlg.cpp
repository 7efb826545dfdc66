#include "RetrieveDSSDlg.h"
#include "AtomicFile.h"

#include "CommandGuard.h"
#include "DialogButtons.h"
#include "EmailDlg.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "HtmlViewerDlg.h"
#include "HttpClient.h"
#include "Main.h"
#include "MessageService.h"
#include "TransferStatusBar.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QString encodeCoordinate(const QString& text, bool dec) {
    QString out;
    for (QChar c : text.trimmed()) {
        if (c == u' ')
            out += u'+';
        else if (dec && c == u'+')
            out += QStringLiteral("%2B");
        else if (dec && c == QChar(0x00B0))
            out += u'd';
        else if ((c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("-._~':").contains(c))
            out += c;
        else
            out += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
    }
    return out;
}

// The name with its extension (in the file-name part only) replaced.
QString withExtension(const QString& name, const QString& ext) {
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > slash ? name.left(dot) : name) + ext;
}

void writeFile(const QString& name, const QByteArray& data) {
    AtomicFile::WriteAll(QFile::encodeName(name).toStdString(), data.constData(), static_cast<std::size_t>(data.size()));
}

} // namespace

QString TRetrieveDSSDlg::EncodeRA(const QString& text) { return encodeCoordinate(text, false); }
QString TRetrieveDSSDlg::EncodeDec(const QString& text) { return encodeCoordinate(text, true); }

QString TRetrieveDSSDlg::ExtensionFor(const QByteArray& body) {
    if (body.startsWith("SIMPLE  =")) return QStringLiteral(".fts");
    if (body.size() >= 2 && uchar(body[0]) == 0x1f && uchar(body[1]) == 0x8b) return QStringLiteral(".gz");
    if (body.startsWith("GIF87a") || body.startsWith("GIF89a")) return QStringLiteral(".gif");
    return {};
}

TRetrieveDSSDlg::TRetrieveDSSDlg(QWidget* owner)
    : TToolForm<QDialog>(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
    setObjectName("RetrieveDSSDlg");
    setWindowTitle(tr("Retrieve DSS Image"));
    SetHelpContext(HelpContextId);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    Version = new QComboBox(this);
    Version->addItems({tr("First Generation Survey"), tr("Second Generation Survey"),
                       tr("Try Second Generation, then First")});
    RA = new QLineEdit(this);
    Dec = new QLineEdit(this);
    Equinox = new QComboBox(this);
    Equinox->addItems({"2000", "1950"});
    Format = new QComboBox(this);
    Format->addItems({"FITS", "GIF"});
    Compression = new QComboBox(this);
    Compression->addItems({"None", "GZIP"});
    Width = new QSpinBox(this);
    Height = new QSpinBox(this);
    for (QSpinBox* s : {Width, Height}) {
        s->setRange(1, 120);
        s->setSuffix(QStringLiteral(" '"));
    }
    form->addRow(tr("Version:"), Version);
    form->addRow(tr("RA:"), RA);
    form->addRow(tr("Dec:"), Dec);
    form->addRow(tr("Equinox:"), Equinox);
    form->addRow(tr("Format:"), Format);
    form->addRow(tr("Compression:"), Compression);
    form->addRow(tr("Width:"), Width);
    form->addRow(tr("Height:"), Height);
    top->addLayout(form);
    auto* help = new QPushButton(tr("Help"), this);
    ConnectRetrieveBtn = new QPushButton(this);
    ConnectRetrieveBtn->setDefault(true);
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setToolTip(tr("Close Dialog"));
    AddButtonRow(top, help, {ConnectRetrieveBtn, CloseBtn});
    StatusBar = MakeTransferStatusBar(this, 60, &ProgressBar);
    ProgressBar->setToolTip(tr("Download Active"));
    top->addWidget(StatusBar);

    connect(Format, &QComboBox::currentIndexChanged, this, &TRetrieveDSSDlg::FormatChange);
    connect(ConnectRetrieveBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { ConnectRetrieveBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        cancelRequested_ = true;
        hide();
    });
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
    ResetFields();
    ConnectRetrieveBtn->setText(TEmailDlg::ConnectedState() ? tr("Retrieve") : tr("Connect"));
}

void TRetrieveDSSDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    ConnectRetrieveBtn->setText(TEmailDlg::ConnectedState() ? tr("Retrieve") : tr("Connect"));
    ResetFields();
}

void TRetrieveDSSDlg::ResetFields() {
    {
        // The reset leaves the compression box's enabled state alone.
        const QSignalBlocker block(Format);
        Format->setCurrentIndex(0);
    }
    Version->setCurrentIndex(0);
    RA->clear();
    Dec->clear();
    Equinox->setCurrentIndex(0);
    Compression->setCurrentIndex(0);
    Width->setValue(15);
    Height->setValue(15);
    ProgressBar->setValue(0);
}

void TRetrieveDSSDlg::FormatChange() {
    const bool gif = Format->currentIndex() == 1;
    if (gif) Compression->setCurrentIndex(0);
    Compression->setEnabled(!gif);
}

QString TRetrieveDSSDlg::Query() const {
    auto item = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    // Joined piece by piece: a value may itself hold "%2B", which a chain of
    // arg() calls would take for a placeholder.
    return QStringLiteral("v=") + QString::number(Version->currentIndex() + 1) + QStringLiteral("&r=") +
           EncodeRA(RA->text()) + QStringLiteral("&d=") + EncodeDec(Dec->text()) + QStringLiteral("&e=") +
           item(Equinox->currentText()) + QStringLiteral("&h=") + QString::number(Height->value()) +
           QStringLiteral("&w=") + QString::number(Width->value()) + QStringLiteral("&f=") +
           item(Format->currentText()) + QStringLiteral("&c=") + item(Compression->currentText()) +
           QStringLiteral("&s=ON&fov=NONE&v3=");
}

void TRetrieveDSSDlg::setStatus(const QString& text) { StatusBar->showMessage(text); }
QString TRetrieveDSSDlg::StatusText() const { return StatusBar->currentMessage(); }

void TRetrieveDSSDlg::ConnectRetrieveBtnClick() {
    if (!TEmailDlg::ConnectedState()) {
        setStatus(tr("Connecting to Internet"));
        if (TEmailDlg::ConnectedState())
            ConnectRetrieveBtn->setText(tr("Retrieve"));
        else
            MessageService::error(this, tr("Unable to establish connection to network."));
        return;
    }
    // Cancelling the save dialog cancels the download: nothing is fetched and
    // the earlier file stays.
    const QString chosen = FileDialogService::saveFile(this, tr("Save As"), QString(), bodyName_,
                                                       {tr("Flexible Image Transport System (*.fts) (*.fts)")});
    if (chosen.isEmpty()) {
        setStatus(tr("Image retrieval cancelled"));
        return;
    }
    bodyName_ = withExtension(chosen, Compression->currentIndex() == 1 ? QStringLiteral(".gz") : QStringLiteral(".fts"));
    headerName_ = withExtension(chosen, QStringLiteral(".txt"));

    const QString url = Server + QStringLiteral("/cgi-bin/dss_search?") + Query();
    setStatus(tr("Connected to HTTP server"));
    cancelRequested_ = false;
    THttpClient::Options options;
    options.MaxBytes = MaxBytes;
    options.TimeoutSeconds = TimeoutSeconds;
    options.Progress = [this](std::int64_t) {
        setStatus(tr("Retrieving image data"));
        ProgressBar->setValue(ProgressBar->value() >= 100 ? 0 : ProgressBar->value() + 1);
        QApplication::processEvents();
        return !cancelRequested_;
    };
    const THttpClient::Result result = THttpClient::Get(url, options);
    ProgressBar->setValue(0);
    if (!result.Ok()) {
        setStatus(tr("Image retrieval failed: %1").arg(result.Message));
        ResetFields();
        return;
    }
    const HttpReply& reply = result.Reply;
    writeFile(headerName_, reply.Header);
    const QString kind = ExtensionFor(reply.Body);
    if (reply.Status >= 400 || kind.isEmpty()) {
        // The server's error page, kept beside the image name and shown.
        const QString page = withExtension(bodyName_, QStringLiteral(".htm"));
        writeFile(page, reply.Body);
        setStatus(reply.Status >= 400 ? tr("Image retrieval failed: HTTP %1").arg(reply.Status)
                                      : tr("Image retrieval failed: the server sent no image"));
        ResetFields();
        NewHtmlViewer(page);
        return;
    }
    // The name follows what came: a GIF is not saved as ".fts".
    if (kind != QFileInfo(bodyName_).suffix().prepend(u'.')) bodyName_ = withExtension(bodyName_, kind);
    writeFile(bodyName_, reply.Body);
    setStatus(tr("Image retrieval completed"));
    ResetFields();
    if (MessageService::question(this, tr("Display image?"), tr("Download Complete"), MessageService::Buttons::YesNo) ==
        MessageService::Answer::Yes) {
        TFileOpen open;
        open.Open(bodyName_.toStdString());
    }
}

TRetrieveDSSDlg* RetrieveDSSDlg() {
    static QPointer<TRetrieveDSSDlg> form;
    if (!form) form = new TRetrieveDSSDlg(MainForm);
    return form;
}

void FileRetrieveDSSImageExecute() {
    TRetrieveDSSDlg* form = RetrieveDSSDlg();
    form->show();
    form->raise();
}
