#include "EmailDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "DialogButtons.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "MailMessage.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "NetworkState.h"
#include "Picture.h"
#include "Settings.h"
#include "Transfer.h"
#include "TransferStatusBar.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

bool (*TEmailDlg::ConnectedState)() = &NetworkIsOnline;

namespace {

// A file base name made from a window caption ("New.fit (2)", "../x"): no
// folders, no extension, nothing odd.
QString safeBaseName(const QString& caption) {
    QString name = QFileInfo(caption).completeBaseName();
    if (name.isEmpty()) name = QFileInfo(caption).fileName();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_')) c = u'_';
    return name.isEmpty() ? QStringLiteral("image") : name;
}

// A window whose name is only a proposal, or names no file that exists, has
// nothing on disk that is its image.
bool neverSaved(const TMDIChild* child) {
    const QString file = QString::fromStdString(child->FileName);
    return file.isEmpty() || child->SaveAsFirst || !QFileInfo(file).isAbsolute() || !QFileInfo(file).isFile();
}

} // namespace

TEmailDlg::TEmailDlg(QWidget* owner, const TSettings& settings, TMDIChild* active)
    : TToolForm<QDialog>(owner), host_(settings.EmailHost), userId_(settings.EmailUserID) {
    setObjectName("EmailDlg");
    setWindowTitle(tr("E-mail"));
    SetHelpContext(HelpContextId);

    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    To = new QLineEdit(this);
    CC = new QLineEdit(this);
    From = new QLineEdit(this);
    BCC = new QLineEdit(this);
    Subject = new QLineEdit(this);
    form->addRow(tr("To:"), To);
    form->addRow(tr("CC:"), CC);
    form->addRow(tr("From:"), From);
    form->addRow(tr("BCC:"), BCC);
    auto* attachRow = new QHBoxLayout();
    Attached = new QListWidget(this);
    Attached->setMaximumHeight(80);
    auto* buttons = new QVBoxLayout();
    auto* add = new QPushButton(tr("Add"), this);
    add->setToolTip(tr("Add File Attachment"));
    auto* remove = new QPushButton(tr("Remove"), this);
    remove->setToolTip(tr("Remove File Attachment"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    attachRow->addWidget(Attached);
    attachRow->addLayout(buttons);
    form->addRow(tr("Attachments:"), attachRow);
    form->addRow(tr("Subject:"), Subject);
    top->addLayout(form);
    Body = new QPlainTextEdit(this);
    top->addWidget(Body);
    auto* help = new QPushButton(tr("Help"), this);
    ConnectSendBtn = new QPushButton(this);
    ConnectSendBtn->setDefault(true);
    ConnectSendBtn->setToolTip(tr("Connect or Send E-mail"));
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setToolTip(tr("Close Dialog"));
    AddButtonRow(top, help, {ConnectSendBtn, CloseBtn});
    StatusBar = MakeTransferStatusBar(this, 80, &ProgressBar);
    ProgressBar->setValue(0);
    top->addWidget(StatusBar);
    resize(480, 460);

    connect(add, &QPushButton::clicked, this, GuardedSlot(this, &TEmailDlg::AddFilesBtnClick));
    connect(remove, &QPushButton::clicked, this, GuardedSlot(this, &TEmailDlg::RemoveFilesBtnClick));
    connect(ConnectSendBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ConnectSendBtnClick(); }); });
    // While a send runs, the button cancels it and the dialog stays.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (Sending())
            CancelSend();
        else
            QDialog::reject();
    });
    transfer_ = std::make_unique<TTransfer>();
    connect(transfer_.get(), &TTransfer::phase, this, &TEmailDlg::transferPhase);
    connect(transfer_.get(), &TTransfer::finished, this, &TEmailDlg::sendFinished);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });

    if (active) {
        QString file = QString::fromStdString(active->FileName);
        if (neverSaved(active)) {
            // Nothing on disk holds this image (a name like "New.fit" would
            // pick up whatever file of that name the working folder has):
            // write it to a file of our own.
            temp_ = std::make_unique<QTemporaryDir>();
            if (!temp_->isValid()) throw Exception("The image could not be saved for sending.");
            if (active->IsGray()) {
                file = temp_->filePath(safeBaseName(active->windowTitle()) + QStringLiteral(".fit"));
                if (!active->File->WriteFITS(file.toStdString(), 4))
                    throw Exception("The image could not be saved for sending.");
            } else {
                file = temp_->filePath(safeBaseName(active->windowTitle()) + QStringLiteral(".png"));
                picture::write(active->Picture(), file, picture::Format::Png);
            }
        }
        Attached->addItem(file);
    }
    From->setText(settings.EmailFrom);
    CC->setText(settings.EmailCC);
    BCC->setText(settings.EmailBCC);
    ConnectSendBtn->setText(ConnectedState() ? tr("Send") : tr("Connect"));
}

struct TEmailDlg::Outcome {
    TSmtpClient::Result Result;
    QString Error; // an exception's message (an attachment that cannot be read)
};

TEmailDlg::~TEmailDlg() { transfer_.reset(); }

bool TEmailDlg::Sending() const { return transfer_->Running(); }

void TEmailDlg::CancelSend() {
    if (Sending()) transfer_->Cancel();
}

void TEmailDlg::reject() {
    // Closing the window (Esc, the title bar) ends a send in progress.
    transfer_->Cancel();
    QDialog::reject();
}

void TEmailDlg::AddFilesBtnClick() {
    const QStringList files = FileDialogService::openFiles(
        this, tr("Open"), QString(),
        {tr("All files (*.*) (*)"), tr("Flexible Image Transport System (*.fits, *.fts, *.fit) (*.fits *.fts *.fit)"),
         tr("JPEG (*.jpeg, *.jpg) (*.jpeg *.jpg)"), tr("Portable Network Graphics (*.png) (*.png)"),
         tr("SBIG Image File (*.255, *.237, *.st?) (*.255 *.237 *.st?)"),
         tr("Tagged Image File Format (*.tiff, *.tif) (*.tiff *.tif)"),
         tr("Truevision Targa (*.tga, *.vst, *.afi) (*.tga *.vst *.afi)"), tr("Windows Bitmap (*.bmp) (*.bmp)"),
         tr("Zsoft Paintbrush (*.pcx, *.pcc) (*.pcx *.pcc)"), tr("Zsoft Multipage Paintbrush (*.dcx) (*.dcx)")});
    Attached->addItems(files);
}

void TEmailDlg::RemoveFilesBtnClick() { delete Attached->currentItem(); }

MailMessage TEmailDlg::Message() const {
    MailMessage m;
    m.From = From->text();
    m.To = To->text();
    m.Cc = CC->text();
    m.Bcc = BCC->text();
    m.Subject = Subject->text();
    m.Body = Body->toPlainText();
    for (int i = 0; i < Attached->count(); ++i) m.Attachments << Attached->item(i)->text();
    return m;
}

void TEmailDlg::setStatus(const QString& text) { StatusBar->showMessage(text); }

void TEmailDlg::transferPhase(int phase, qint64) {
    switch (TransferControl::Phase(phase)) {
    case TransferControl::Phase::Resolved:
        setStatus(tr("SMTP server resolved"));
        break;
    case TransferControl::Phase::Connected:
        setStatus(tr("Connected to SMTP server"));
        break;
    case TransferControl::Phase::Packet:
        setStatus(tr("Sending message"));
        ProgressBar->setValue(ProgressBar->value() >= 100 ? 0 : ProgressBar->value() + 1);
        break;
    }
}

QString TEmailDlg::StatusText() const { return StatusBar->currentMessage(); }

void TEmailDlg::ConnectSendBtnClick() {
    if (!ConnectedState()) {
        setStatus(tr("Connecting to Internet"));
        if (ConnectedState())
            ConnectSendBtn->setText(tr("Send"));
        else
            MessageService::error(this, tr("Unable to establish connection to network."));
        return;
    }
    if (Sending()) return;
    // The worker gets copies only; it never sees a widget.
    auto outcome = std::make_shared<Outcome>();
    const QString host = host_, helo = userId_;
    const MailMessage message = Message();
    if (!transfer_->Start([outcome, host, helo, message](const TransferControl& control) {
            try {
                outcome->Result = TSmtpClient::Send(host, helo, message, &control);
            } catch (const std::exception& e) {
                outcome->Error = QString::fromUtf8(e.what());
            }
        }))
        return;
    outcome_ = outcome;
    ProgressBar->setValue(0);
    ConnectSendBtn->setEnabled(false);
    CloseBtn->setText(tr("Cancel"));
    CloseBtn->setToolTip(tr("Cancel Sending"));
    // The dialog shows it is busy; the rest of the program is not.
    setCursor(Qt::BusyCursor);
}

void TEmailDlg::sendFinished() {
    unsetCursor();
    ConnectSendBtn->setEnabled(true);
    CloseBtn->setText(tr("Close"));
    CloseBtn->setToolTip(tr("Close Dialog"));
    ProgressBar->setValue(0);
    const std::shared_ptr<Outcome> outcome = std::move(outcome_);
    if (!outcome) return;
    if (!outcome->Error.isEmpty()) {
        setStatus(tr("Unable to send e-mail message"));
        MessageService::error(this, outcome->Error);
        return;
    }
    const TSmtpClient::Result& result = outcome->Result;
    // The server's reason goes beside the status; it never holds a password.
    setStatus(result.Detail.isEmpty() || result.What == TSmtpClient::Outcome::Sent
                  ? result.Status
                  : result.Status + QStringLiteral(": ") + result.Detail);
}

void SendToEmailExecute() {
    TEmailDlg dialog(MainForm, MainForm->Settings, MainForm->ActiveChild());
    ModalService::exec(&dialog);
}
