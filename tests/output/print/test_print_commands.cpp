// Every Print command of the program, as the user reaches it, with the
// shared printer as it is made on first use (no Print Setup): on a machine
// without a printer each asks for a PDF file and writes it. Then the jobs'
// failures, cancels and the end of the program while one runs.
#include "Align.h"
#include "ChildWin.h"
#include "FileDialogService.h"
#include "FileViewerDlg.h"
#include "HeaderWin.h"
#include "Main.h"
#include "MeasureDlg.h"
#include "MessageService.h"
#include "ModalService.h"
#include "Exception.h"
#include "MultiImageFixture.h"
#include "PagePrinter.h"
#include "PhotometryDlg.h"
#include "PrintJob.h"
#include "PrintPreviewDlg.h"
#include "ReportPage.h"
#include "ReportPrinting.h"
#include "SharedPrinter.h"
#include "StatisticsDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
    const QRegularExpressionMatch m = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class PrintCommands : public MultiImageWindows {
protected:
    void SetUp() override {
        MultiImageWindows::SetUp();
        ResetSharedPrinter();
        pdf = dir.filePath("out.pdf");
    }
    void TearDown() override {
        ResetSharedPrinter();
        MultiImageWindows::TearDown();
    }
    TMDIChild* ramp() {
        return grayWindow("m31.fit", 64, 48, [](int x, int y) { return float(x * 10 + y); });
    }
    QTemporaryDir dir;
    QString pdf;
};

struct Command {
    const char* name;
    std::function<void(TMainForm*)> run;
    const char* text; // a text the printout holds; empty: the page only
};

// Answers the print dialog of a text window with OK.
int acceptDialog(QDialog*) { return QDialog::Accepted; }

TEST_F(PrintCommands, EachPrintCommandWritesAPdfWithoutPrintSetup) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_FAIL() << "this test needs a machine without printers (the default is then a PDF file)";
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("first line of the notes\nsecond line\n");
    text.close();
    const Command commands[] = {
        {"File > Print",
         [](TMainForm* form) {
             ModalService::TestHook modal;
             modal.queue([](QDialog* d) {
                 d->show();
                 return int(QDialog::Accepted);
             });
             form->Action("FilePrint")->trigger();
         },
         ""},
        {"FITS header Print",
         [](TMainForm* form) {
             THeaderWin win(form);
             win.show();
             ModalService::TestHook modal;
             modal.queue(acceptDialog);
             win.PrintBtn->click();
         },
         "Keyword,Value,Comment"},
        {"Statistics Print",
         [](TMainForm*) {
             ModalService::TestHook modal;
             modal.queue(acceptDialog);
             StatisticsDlg()->PrintAction->trigger();
         },
         "Image,Region of Interest"},
        {"Photometry results Print",
         [](TMainForm* form) {
             TPhotometryDlg dlg(form);
             dlg.FormShow();
             dlg.Pages->setCurrentIndex(1);
             dlg.Results->PrintBtn->click();
         },
         "m31.fit"},
        {"Measure results Print",
         [](TMainForm* form) {
             TMeasureDlg dlg(form);
             dlg.FormShow();
             dlg.Pages->setCurrentIndex(1);
             dlg.Results->PrintBtn->click();
         },
         "Measured"},
        {"Align results Print",
         [](TMainForm* form) {
             TAlignDlg dlg(form);
             dlg.FormShow();
             dlg.ResultsPrintBtn->click();
         },
         ""},
        {"File viewer Print",
         [&text](TMainForm* form) {
             TFileViewerDlg viewer(form);
             viewer.OpenFile(text.fileName());
             viewer.TextMode->click();
             ModalService::TestHook modal;
             modal.queue(acceptDialog);
             viewer.PrintAction->trigger();
         },
         "second line"},
    };
    ramp();
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        ResetSharedPrinter();
        QFile::remove(pdf);
        MessageService::TestHook boxes;
        FileDialogService::TestHook files;
        files.queueFiles({pdf});
        c.run(form);
        ASSERT_EQ(files.requests().size(), 1u) << "the PDF file is asked for";
        EXPECT_EQ(files.requests()[0].defaultSuffix, "pdf");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(pdf));
        EXPECT_GE(pdfPages(pdf), 1);
        if (*c.text) {
            EXPECT_TRUE(run("pdftotext", {pdf, "-"}).contains(c.text));
        }
    }
}

TEST_F(PrintCommands, CancelledFileQuestionPrintsNothing) {
    ramp();
    FileDialogService::TestHook files;
    files.queueCancel();
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        d->show();
        return int(QDialog::Accepted);
    });
    form->Action("FilePrint")->trigger();
    EXPECT_EQ(files.requests().size(), 1u);
    EXPECT_FALSE(PrintJobRunning());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintCommands, FailedJobLeavesThePrinterReadyForTheNext) {
    ramp();
    QPrinter& shared = SharedPrinter();
    shared.setOutputFormat(QPrinter::PdfFormat);
    auto print = [&] {
        MessageService::TestHook boxes;
        ModalService::TestHook modal;
        modal.queue([](QDialog* d) {
            d->show();
            return int(QDialog::Accepted);
        });
        form->Action("FilePrint")->trigger();
        return boxes.shown();
    };
    shared.setOutputFileName(dir.filePath("missing/out.pdf"));
    const auto failed = print();
    ASSERT_EQ(failed.size(), 1u) << "a failed job is reported";
    EXPECT_EQ(failed[0].caption, "Error");
    EXPECT_TRUE(failed[0].text.startsWith("Printing failed")) << failed[0].text.toStdString();
    EXPECT_EQ(shared.printerState(), QPrinter::Idle);

    shared.setOutputFileName(pdf); // the shared printer takes a new file
    EXPECT_EQ(shared.outputFileName(), pdf);
    EXPECT_TRUE(print().empty());
    EXPECT_EQ(pdfPages(pdf), 1);

    // The text windows' path too: a failure, then a good report.
    shared.setOutputFileName(dir.filePath("missing/report.pdf"));
    EXPECT_THROW(PrintTextReportJob(form, "t", QStringList{"a"}, false), Exception);
    shared.setOutputFileName(dir.filePath("report.pdf"));
    EXPECT_TRUE(PrintTextReportJob(form, "t", QStringList{"a line"}, false));
    EXPECT_TRUE(run("pdftotext", {dir.filePath("report.pdf"), "-"}).contains("a line"));
}

TEST_F(PrintCommands, AlignPrintFailureIsShown) {
    ramp();
    SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter().setOutputFileName(dir.filePath("missing/align.pdf"));
    TAlignDlg dlg(form);
    dlg.FormShow();
    MessageService::TestHook boxes;
    dlg.ResultsPrintBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains("missing/align.pdf")) << boxes.shown()[0].text.toStdString();
}

// A long file prints in steps behind the progress window; its Cancel ends
// the job and leaves no half-written file.
TEST_F(PrintCommands, LargeFileShowsProgressAndCancels) {
    QFile text(dir.filePath("long.log"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20000; ++i) text.write(QByteArray("log line ") + QByteArray::number(i) + '\n');
    text.close();
    SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter().setOutputFileName(pdf);
    TFileViewerDlg viewer(form);
    viewer.OpenFile(text.fileName());
    viewer.TextMode->click();
    QString label;
    int steps = 0;
    QTimer user; // plays the user: waits for a few steps, then presses Cancel
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* progress = qApp->activeModalWidget();
        if (!progress || progress->objectName() != "PrintProgressDlg") return;
        label = progress->findChild<QLabel*>("lblPageNumber")->text();
        if (++steps < 5) return;
        progress->findChild<QPushButton*>()->click();
        user.stop();
    });
    user.start();
    ModalService::TestHook modal;
    modal.queue(acceptDialog);
    MessageService::TestHook boxes;
    viewer.PrintAction->trigger();
    EXPECT_GE(steps, 5);
    EXPECT_TRUE(label.startsWith("Line ")) << label.toStdString();
    EXPECT_TRUE(label.endsWith(" of 20000")) << label.toStdString();
    EXPECT_FALSE(PrintJobRunning());
    EXPECT_TRUE(boxes.shown().empty()) << "a cancel is no error";
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "the aborted job leaves no file";
}

// Closing the main window while pages go out ends the job after the sheet
// in hand; run in a child process too, where any abort shows as its exit.
TEST_F(PrintCommands, ClosingTheMainWindowEndsTheJob) {
    ramp()->SetModified(false);
    // As the program's main window: closing deletes it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TMainForm> closing = form;
    SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter().setOutputFileName(pdf);
    int sheets = 0;
    ModalService::TestHook modal;
    modal.queue([&](QDialog* d) {
        auto* dlg = static_cast<TPrintPreviewDlg*>(d);
        dlg->show();
        dlg->Copies->setValue(6);
        dlg->PagePrinter->OnSheet = [&](int, int) {
            if (++sheets == 2) form->close();
        };
        return int(QDialog::Accepted);
    });
    form->Action("FilePrint")->trigger();
    EXPECT_EQ(sheets, 2);
    EXPECT_FALSE(PrintJobRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "the main window is gone";
    EXPECT_EQ(pdfPages(pdf), 2) << "the sheets sent are kept";
    if (closing.isNull()) { // a window for the fixture to close
        form = new TMainForm();
        InstallCommands(*form);
    } else {
        form->setAttribute(Qt::WA_DeleteOnClose, false);
    }
}

TEST(PrintJobChild, ClosingTheMainWindowEndsTheProcessCleanly) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXI_PRINT_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PrintCommands.ClosingTheMainWindowEndsTheJob"});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

} // namespace
