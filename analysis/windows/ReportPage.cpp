#include "ReportPage.h"
#include "AtomicFile.h"

#include "CommandGuard.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "Main.h"
#include "ReportPrinting.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QFile>
#include <QVBoxLayout>

TReportPage::TReportPage(const QString& printTitle, QWidget* parent) : QWidget(parent), printTitle_(printTitle) {
    Results = new QPlainTextEdit(this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setReadOnly(true);
    Results->setLineWrapMode(QPlainTextEdit::NoWrap);
    Results->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SaveBtn = new QPushButton(QStringLiteral("Save"), this);
    PrintBtn = new QPushButton(QStringLiteral("Print"), this);
    CopyBtn = new QPushButton(QStringLiteral("Copy"), this);
    SelectAllBtn = new QPushButton(QStringLiteral("Select All"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {SaveBtn, PrintBtn, CopyBtn, SelectAllBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Results, 1);
    layout->addLayout(buttons);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveBtnClick(); }); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { PrintBtnClick(); }); });
    connect(CopyBtn, &QPushButton::clicked, this, GuardedSlot(this, &TReportPage::CopyBtnClick));
    connect(SelectAllBtn, &QPushButton::clicked, this, GuardedSlot(this, &TReportPage::SelectAllBtnClick));
}

void TReportPage::SetLines(const QStringList& lines) { Results->setPlainText(lines.join(QLatin1Char('\n'))); }

QStringList TReportPage::Lines() const { return Results->toPlainText().split(QLatin1Char('\n')); }

void TReportPage::SaveBtnClick() {
    FileDialogService::Request request;
    request.kind = FileDialogService::Kind::SaveFile;
    request.caption = QStringLiteral("Save As");
    request.directory = MainForm ? MainForm->Settings.ImagePath : QString();
    request.filters = {QStringLiteral("ASCII Text (*.txt)")};
    request.defaultSuffix = QStringLiteral("txt");
    const FileDialogService::Result answer = FileDialogService::run(this, request);
    if (!answer.accepted || answer.file().isEmpty()) return;
    QByteArray text;
    for (const QString& line : Lines()) text += line.toUtf8() + '\n';
    AtomicFile::WriteAll(QFile::encodeName(answer.file()).toStdString(), text.constData(),
                         static_cast<std::size_t>(text.size()));
}

void TReportPage::Print(QPrinter& printer) const { PrintTextReport(printer, printTitle_, Lines()); }

void TReportPage::PrintBtnClick() { PrintTextReportJob(this, printTitle_, Lines(), false); }

void TReportPage::CopyBtnClick() { Results->copy(); }

void TReportPage::SelectAllBtnClick() { Results->selectAll(); }
