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
#include "Transfer.h"
#include "TransferStatusBar.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QRegularExpression>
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

// Hours or degrees, minutes and seconds as typed, into one value; false when
// the text is not one to three numbers with minutes and seconds under 60.
bool sexagesimal(const QString& typed, bool signedValue, double* value) {
    QString text = typed.trimmed();
    bool negative = false;
    if (signedValue && (text.startsWith(u'+') || text.startsWith(u'-'))) {
        negative = text.startsWith(u'-');
        text = text.mid(1).trimmed();
    }
    // Hours take h, m, s; degrees d, the degree sign, ' and "; both take ":".
    static const QRegularExpression hourMarks(QStringLiteral("[hHmMsS:]"));
    static const QRegularExpression degreeMarks(QStringLiteral("[dD:'\"\\x{00B0}]"));
    const QRegularExpression& separators = signedValue ? degreeMarks : hourMarks;
    const bool lettered = text.contains(separators);
    text.replace(separators, QStringLiteral(" "));
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3 || (lettered && text.trimmed().isEmpty())) return false;
    double total = 0.0, scale = 1.0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = QLocale::c().toDouble(parts[i], &ok);
        if (!ok || v < 0.0 || !(v < 1e6)) return false;
        // Only the last number may carry a fraction; minutes and seconds stay under 60.
        if (i + 1 < parts.size() && parts[i].contains(u'.')) return false;
        if (i > 0 && v >= 60.0) return false;
        total += v * scale;
        scale /= 60.0;
    }
    *value = negative ? -total : total;
    return true;
}

void writeFile(const QString& name, const QByteArray& data) {
    AtomicFile::WriteAll(QFile::encodeName(name).toStdString(), data.constData(), static_cast<std::size_t>(data.size()));
}

} // namespace

QString TRetrieveDSSDlg::EncodeRA(const QString& text) { return encodeCoordinate(text, false); }
QString TRetrieveDSSDlg::EncodeDec(const QString& text) { return encodeCoordinate(text, true); }

bool TRetrieveDSSDlg::ValidRA(const QString& text) {
    double hours = 0.0;
    return sexagesimal(text, false, &hours) && hours < 24.0;
}

bool TRetrieveDSSDlg::ValidDec(const QString& text) {
    double degrees = 0.0;
    return sexagesimal(text, true, &degrees) && degrees >= -90.0 && degrees <= 90.0;
}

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
    // While a download runs, the button cancels it and the window stays.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (Retrieving())
            CancelRetrieve();
        else
            hide();
    });
    transfer_ = std::make_unique<TTransfer>();
    connect(transfer_.get(), &TTransfer::phase, this, &TRetrieveDSSDlg::transferPhase);
    connect(transfer_.get(), &TTransfer::finished, this, GuardedSlot(this, &TRetrieveDSSDlg::retrieveFinished));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
    ResetFields();
    ConnectRetrieveBtn->setText(TEmailDlg::ConnectedState() ? tr("Retrieve") : tr("Connect"));
}

TRetrieveDSSDlg::~TRetrieveDSSDlg() { transfer_.reset(); }

void TRetrieveDSSDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    // A download still ending from the last showing keeps its fields.
    if (Retrieving()) return;
    ConnectRetrieveBtn->setText(TEmailDlg::ConnectedState() ? tr("Retrieve") : tr("Connect"));
    ResetFields();
}

void TRetrieveDSSDlg::hideEvent(QHideEvent* event) {
    TToolForm<QDialog>::hideEvent(event);
    CancelRetrieve();
}

bool TRetrieveDSSDlg::Retrieving() const { return transfer_->Running(); }

void TRetrieveDSSDlg::CancelRetrieve() {
    if (Retrieving()) transfer_->Cancel();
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

struct TRetrieveDSSDlg::Outcome {
    THttpClient::Result Http;
    QString Error;    // a file that could not be written
    QString Image;    // the image file written
    QString Page;     // the error page written
};

void TRetrieveDSSDlg::ConnectRetrieveBtnClick() {
    if (Retrieving()) return;
    if (!TEmailDlg::ConnectedState()) {
        setStatus(tr("Connecting to Internet"));
        if (TEmailDlg::ConnectedState())
            ConnectRetrieveBtn->setText(tr("Retrieve"));
        else
            MessageService::error(this, tr("Unable to establish connection to network."));
        return;
    }
    // A query the server cannot place would come back as an error page.
    if (!ValidRA(RA->text())) {
        MessageService::error(
            this, tr("\"%1\" is not a valid right ascension. Give hours, minutes and seconds, as 05 35 17.3.")
                      .arg(RA->text()));
        RA->setFocus();
        return;
    }
    if (!ValidDec(Dec->text())) {
        MessageService::error(this, tr("\"%1\" is not a valid declination. Give degrees, minutes and seconds from "
                                       "-90 to +90, as -05 23 28.")
                                        .arg(Dec->text()));
        Dec->setFocus();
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

    // The worker gets copies only; it never sees a widget. Files are written
    // only from a complete answer, each through a temporary file renamed
    // over the old one, so a cancelled or failed download keeps the earlier
    // file.
    auto outcome = std::make_shared<Outcome>();
    THttpClient::Options options;
    options.MaxBytes = MaxBytes;
    options.TimeoutSeconds = TimeoutSeconds;
    const QString url = Server + QStringLiteral("/cgi-bin/dss_search?") + Query();
    const QString bodyName = bodyName_, headerName = headerName_;
    const bool started = transfer_->Start([outcome, options, url, bodyName, headerName](const TransferControl& control) {
        THttpClient::Options o = options;
        o.Control = &control;
        outcome->Http = THttpClient::Get(url, o);
        if (!outcome->Http.Ok()) return;
        const HttpReply& reply = outcome->Http.Reply;
        try {
            writeFile(headerName, reply.Header);
            const QString kind = ExtensionFor(reply.Body);
            if (reply.Status >= 400 || kind.isEmpty()) {
                // The server's error page, kept beside the image name.
                outcome->Page = withExtension(bodyName, QStringLiteral(".htm"));
                writeFile(outcome->Page, reply.Body);
                return;
            }
            // The name follows what came: a GIF is not saved as ".fts".
            QString name = bodyName;
            if (kind != QFileInfo(name).suffix().prepend(u'.')) name = withExtension(name, kind);
            writeFile(name, reply.Body);
            outcome->Image = name;
        } catch (const std::exception& e) {
            outcome->Error = QString::fromUtf8(e.what());
        }
    });
    if (!started) return;
    outcome_ = outcome;
    ProgressBar->setValue(0);
    ConnectRetrieveBtn->setEnabled(false);
    CloseBtn->setText(tr("Cancel"));
    CloseBtn->setToolTip(tr("Cancel Download"));
}

void TRetrieveDSSDlg::transferPhase(int phase, qint64) {
    switch (TransferControl::Phase(phase)) {
    case TransferControl::Phase::Resolved:
        setStatus(tr("HTTP server resolved"));
        break;
    case TransferControl::Phase::Connected:
        setStatus(tr("Connected to HTTP server"));
        break;
    case TransferControl::Phase::Packet:
        setStatus(tr("Retrieving image data"));
        ProgressBar->setValue(ProgressBar->value() >= 100 ? 0 : ProgressBar->value() + 1);
        break;
    }
}

void TRetrieveDSSDlg::retrieveFinished() {
    ConnectRetrieveBtn->setEnabled(true);
    CloseBtn->setText(tr("Close"));
    CloseBtn->setToolTip(tr("Close Dialog"));
    ProgressBar->setValue(0);
    const std::shared_ptr<Outcome> outcome = std::move(outcome_);
    if (!outcome) return;
    const THttpClient::Result& http = outcome->Http;
    if (http.Error == THttpClient::Failure::Cancelled) {
        setStatus(tr("Image retrieval cancelled"));
        return;
    }
    if (!http.Ok()) {
        setStatus(http.Error == THttpClient::Failure::Connect ? tr("Connection to server failed")
                                                              : tr("Image retrieval failed: %1").arg(http.Message));
        ResetFields();
        return;
    }
    if (!outcome->Error.isEmpty()) {
        setStatus(tr("Image retrieval failed"));
        ResetFields();
        MessageService::error(this, outcome->Error);
        return;
    }
    if (!outcome->Page.isEmpty()) {
        setStatus(http.Reply.Status >= 400 ? tr("Image retrieval failed: HTTP %1").arg(http.Reply.Status)
                                           : tr("Image retrieval failed: the server sent no image"));
        ResetFields();
        NewHtmlViewer(outcome->Page);
        return;
    }
    bodyName_ = outcome->Image;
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
