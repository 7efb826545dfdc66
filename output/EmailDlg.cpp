#include "EmailDlg.h"

#include "BusyCursor.h"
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
#include "TransferStatusBar.h"

#include <QApplication>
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

// A file name made from a window caption: no folders, nothing odd.
QString safeName(QString caption) {
    caption = QFileInfo(caption).fileName();
    for (QChar& c : caption)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_')) c = u'_';
    return caption.isEmpty() ? QStringLiteral("image") : caption;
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
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });

    if (active) {
        QString file = QString::fromStdString(active->FileName);
        if (file.isEmpty()) {
            // A window never saved has no file to attach: write one.
            temp_ = std::make_unique<QTemporaryDir>();
            if (active->IsGray()) {
                file = temp_->filePath(safeName(active->windowTitle()) + QStringLiteral(".fit"));
                if (!active->File->WriteFITS(file.toStdString(), 4))
                    throw Exception("The image could not be saved for sending.");
            } else {
                file = temp_->filePath(safeName(active->windowTitle()) + QStringLiteral(".png"));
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

TEmailDlg::~TEmailDlg() = default;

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

void TEmailDlg::setStatus(const QString& text) {
    StatusBar->showMessage(text);
    if (text == QLatin1String("Sending message"))
        ProgressBar->setValue(ProgressBar->value() >= 100 ? 0 : ProgressBar->value() + 1);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
    const BusyCursor busy;
    const MailMessage message = Message();
    const TSmtpClient::Result result =
        TSmtpClient::Send(host_, userId_, message, [this](const QString& text) { setStatus(text); });
    ProgressBar->setValue(0);
    // The server's reason goes beside the status; it never holds a password.
    StatusBar->showMessage(result.Detail.isEmpty() || result.What == TSmtpClient::Outcome::Sent
                               ? result.Status
                               : result.Status + QStringLiteral(": ") + result.Detail);
}

void SendToEmailExecute() {
    TEmailDlg dialog(MainForm, MainForm->Settings, MainForm->ActiveChild());
    ModalService::exec(&dialog);
}
