// The FITS header window as a user drives it: protected cards, edits that
// reach the saved file, Save As text and the printed list.
#include "CCDFile.h"
#include "CCDHeader.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "HeaderWin.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "ReportPrinting.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class HeaderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("m42.fit", 20, 10);
        doc->header->AddString("OBJECT", "M 42", "target");
        doc->header->AddString("FILTER", "R", "");
        doc->header->AddString("FILTER", "R", "second");
        doc->UpdateHeader(false);
        child = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(child);
        child->RefreshImage(true);
        child->FileName = "m42.fit";
        child->Notify(ieFileOpened, 0, 0);
        QApplication::processEvents();
        win = new THeaderWin(form);
        win->show();
        header = child->File->header.get();
    }
    void TearDown() override {
        delete win;
        child->SetModified(false);
        form->close();
        delete form;
    }
    QTreeWidgetItem* row(const QString& keyword) {
        for (int i = 0; i < win->HeaderList->topLevelItemCount(); ++i)
            if (win->HeaderList->topLevelItem(i)->text(0) == keyword) return win->HeaderList->topLevelItem(i);
        return nullptr;
    }
    void select(const QString& keyword) {
        QTreeWidgetItem* r = row(keyword);
        ASSERT_NE(r, nullptr) << keyword.toStdString();
        win->HeaderList->setCurrentItem(r);
        r->setSelected(true);
    }
    void fill(const char* keyword, const char* value, const char* comment, int type) {
        win->KeywordEdit->setText(keyword);
        win->ValueEdit->setText(value);
        win->CommentEdit->setText(comment);
        win->TypeList->setCurrentIndex(type);
    }
    int count(const char* keyword) const {
        int n = 0;
        for (const auto& c : header->cards) n += c->keyword == keyword;
        return n;
    }

    TMainForm* form = nullptr;
    TMDIChild* child = nullptr;
    THeaderWin* win = nullptr;
    CCDHeader* header = nullptr;
    MessageService::TestHook boxes;
};

TEST_F(HeaderWindowTest, ListsTheCardsUnderTheWindowCaption) {
    EXPECT_EQ(win->windowTitle(), "FITS Header - m42.fit");
    EXPECT_EQ(win->HeaderList->topLevelItemCount(), static_cast<int>(header->cards.size()));
    ASSERT_NE(row("OBJECT"), nullptr);
    EXPECT_EQ(row("OBJECT")->text(1), "M 42");
    EXPECT_EQ(row("OBJECT")->text(2), "target");
}

TEST_F(HeaderWindowTest, ProtectedCardsDisableTheirFields) {
    struct Case {
        const char* keyword;
        bool open;
    } cases[] = {{"NAXIS1", false}, {"OBJECT", true}, {"BITPIX", false}, {"FILTER", true}, {"DATAMAX", false}};
    for (const Case& k : cases) {
        if (!row(k.keyword)) header->SetReal(k.keyword, 1.0, ""), win->Update();
        select(k.keyword);
        EXPECT_EQ(win->KeywordEdit->isEnabled(), k.open) << k.keyword;
        EXPECT_EQ(win->ValueEdit->isEnabled(), k.open) << k.keyword;
        EXPECT_EQ(win->TypeList->isEnabled(), k.open) << k.keyword;
        EXPECT_EQ(win->RemoveBtn->isEnabled(), k.open) << k.keyword;
        EXPECT_TRUE(win->CommentEdit->isEnabled());
        EXPECT_TRUE(win->UpdateBtn->isEnabled());
    }
}

TEST_F(HeaderWindowTest, AddUpdateAndRemoveEditTheDocumentsCards) {
    fill("exptime", "120", "seconds", atInteger);
    win->AddBtn->click();
    ASSERT_NE(row("EXPTIME"), nullptr) << "typed in lower case, stored in upper case";
    EXPECT_EQ(header->GetInteger("EXPTIME", 0), 120);

    fill("FILTER", "V", "changed", atString);
    win->UpdateBtn->click();
    EXPECT_EQ(count("FILTER"), 2);
    for (const auto& c : header->cards)
        if (c->keyword == "FILTER") {
            EXPECT_EQ(c->value, "V") << "every card with the keyword";
        }

    fill("OBSERVER", "Ann", "", atString);
    win->UpdateBtn->click();
    EXPECT_EQ(count("OBSERVER"), 1) << "an unknown keyword is appended";

    // Remove with nothing selected since the window opened removes nothing.
    const size_t before = header->cards.size();
    win->RemoveBtn->click();
    EXPECT_EQ(header->cards.size(), before);
    EXPECT_TRUE(win->KeywordEdit->text().isEmpty());

    select("OBJECT");
    win->RemoveBtn->click();
    EXPECT_EQ(count("OBJECT"), 0);
    EXPECT_EQ(win->SelectedCard(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HeaderWindowTest, WriterKeywordsAndValuesOfTheWrongTypeAreRefused) {
    struct Case {
        const char* keyword;
        const char* value;
        int type;
        const char* message;
    } cases[] = {
        {"NAXIS1", "5", atInteger, "The keyword NAXIS1 follows the image itself and cannot be changed."},
        {"bitpix", "8", atInteger, "The keyword BITPIX follows the image itself and cannot be changed."},
        {"NAXIS3", "2", atInteger, "The keyword NAXIS3 follows the image itself and cannot be changed."},
        {"EXPTIME", "12.5", atInteger, "'12.5' is not a valid integer value."},
        {"CCD-TEMP", "cold", atReal, "'cold' is not a valid floating point value."},
        {"DARK", "maybe", atBoolean, "'maybe' is not a valid boolean value (T or F)."},
    };
    const auto cards = header->cards.size();
    for (const Case& k : cases) {
        fill(k.keyword, k.value, "", k.type);
        for (QPushButton* b : {win->AddBtn, win->UpdateBtn}) {
            const size_t shown = boxes.shown().size();
            b->click();
            ASSERT_EQ(boxes.shown().size(), shown + 1) << k.keyword;
            EXPECT_EQ(boxes.shown().back().text, k.message);
            EXPECT_EQ(boxes.shown().back().caption, "Error");
        }
    }
    EXPECT_EQ(header->cards.size(), cards);
    EXPECT_EQ(header->GetInteger("NAXIS1", 0), 20);
    // A protected card's comment can still change.
    select("DATAMAX");
    win->CommentEdit->setText("largest pixel");
    const QString value = win->ValueEdit->text();
    win->UpdateBtn->click();
    EXPECT_EQ(header->GetComment("DATAMAX", ""), "largest pixel");
    EXPECT_EQ(QString::fromStdString(header->Find("DATAMAX")->value), value);
}

TEST_F(HeaderWindowTest, SavedAndPrintedLinesQuoteFieldsWithCommas) {
    fill("HISTORY", "dark, flat", "a \"quoted\" note", atString);
    win->AddBtn->click();
    QTemporaryDir dir;
    FileDialogService::TestHook files;
    files.queueFiles({dir.path() + "/header.txt"});
    win->SaveAsBtn->click();
    QFile f(dir.path() + "/header.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("SIMPLE,")) << "no caption line";
    EXPECT_TRUE(text.contains("HISTORY,\"dark, flat\",\"a \"\"quoted\"\" note\"\r\n"));
    EXPECT_TRUE(text.contains("OBJECT,\"M 42\",target\r\n"));
    EXPECT_TRUE(text.contains("\r\nFILTER,R,\r\n")) << "an empty comment stays empty";

    // Printed to a PDF: the first line is the column captions.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/header.pdf");
    QStringList lines{"Keyword,Value,Comment"};
    lines << win->Lines();
    PrintTextReport(printer, "m42.fit", lines);
    QProcess p;
    p.start("pdftotext", {"-layout", dir.path() + "/header.pdf", "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString pdf = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(pdf.trimmed().startsWith("Keyword,Value,Comment")) << pdf.left(200).toStdString();
    EXPECT_TRUE(pdf.contains("OBJECT,\"M 42\",target"));
}

// Keywords longer than eight characters (HIERARCH cards) are shown whole
// and Update rewrites the card that was selected.
TEST_F(HeaderWindowTest, HierarchKeywordsAreShownWholeAndUpdatedInPlace) {
    const struct {
        const char* keyword;
        const char* typed; // what the Keyword field holds at Update
    } cases[] = {{"ESO DET DIT", "ESO DET DIT"},
                 {"ESO INS Filt Name", "ESO INS Filt Name"},
                 {"ESO TEL ALT", "eso tel alt"}};
    for (const auto& c : cases) {
        header->AddString(c.keyword, "old", "before");
        win->Update();
        const size_t cards = header->cards.size();
        select(c.keyword);
        EXPECT_EQ(win->KeywordEdit->text(), c.keyword);
        win->KeywordEdit->setText(c.typed);
        win->ValueEdit->setText("new");
        win->CommentEdit->setText("after");
        win->UpdateBtn->click();
        EXPECT_EQ(header->cards.size(), cards) << c.keyword << ": no card appended";
        EXPECT_EQ(count(c.keyword), 1) << c.keyword;
        EXPECT_EQ(header->GetString(c.keyword, ""), "new") << c.keyword;
        EXPECT_EQ(header->GetComment(c.keyword, ""), "after") << c.keyword;
        ASSERT_NE(row(c.keyword), nullptr) << c.keyword;
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HeaderWindowTest, SortingIsByTextWithoutCaseAndLeavesTheCardOrder) {
    fill("aaa", "1", "", atInteger);
    win->AddBtn->click();
    const std::string first = header->cards.front()->keyword;
    win->HeaderListColumnClick(0);
    EXPECT_EQ(win->HeaderList->topLevelItem(0)->text(0), "AAA");
    EXPECT_EQ(header->cards.front()->keyword, first);
}

TEST_F(HeaderWindowTest, EditsReachTheSavedFile) {
    fill("OBSERVER", "Ann, Bo", "who", atString);
    win->AddBtn->click();
    fill("EXPTIME", "300", "s", atInteger);
    win->AddBtn->click();
    fill("CCD-TEMP", "-20.5", "C", atReal);
    win->AddBtn->click();
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/edited.fit").toStdString();
    ASSERT_TRUE(child->File->WriteFITS(path, PixelTypeFloat));
    const QString script = "from astropy.io import fits; h = fits.getheader('" + QString::fromStdString(path) +
                           "'); print(repr(h['OBSERVER']), repr(h['EXPTIME']), repr(h['CCD-TEMP']))";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), "'Ann, Bo' 300 -20.5")
        << py.readAllStandardError().toStdString();
}

TEST_F(HeaderWindowTest, TheEditMenuOpensItModally) {
    ModalService::TestHook modal;
    modal.queue([](QDialog* d) {
        EXPECT_NE(qobject_cast<THeaderWin*>(d), nullptr);
        return int(QDialog::Accepted);
    });
    form->UpdateActions();
    form->Action("EditFITSHeader")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
}

} // namespace
