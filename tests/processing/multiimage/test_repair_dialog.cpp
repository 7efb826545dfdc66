// The repair dialog on real windows: the map list, its files and Apply.
#include "FileDialogService.h"
#include "MessageService.h"
#include "MultiImageFixture.h"
#include "Repair.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

class RepairDialog : public MultiImageWindows {
protected:
    TRepairDlg* open() {
        form->Action("MultipleImageRepair")->trigger();
        TRepairDlg* d = ::RepairDialog();
        EXPECT_NE(d, nullptr);
        return d;
    }
    static float hotSky(int x, int y) { return x == 3 && y == 2 ? 60000.0f : 100.0f; }
};

} // namespace

TEST_F(RepairDialog, RepairsTheTickedImagesWithOneSnapshotEach) {
    TMDIChild* a = grayWindow("a.fit", 8, 6, hotSky);
    TMDIChild* b = grayWindow("b.fit", 8, 6, hotSky);
    TMDIChild* c = grayWindow("c.fit", 8, 6, hotSky);
    TRepairDlg* d = open();
    EXPECT_TRUE(d->isVisible()) << "modeless";
    ASSERT_EQ(d->ImageListBox->count(), 3);
    EXPECT_EQ(d->Type->currentText(), "Column");
    d->Type->setCurrentText("Point");
    d->X->setValue(3);
    d->Y->setValue(2);
    d->AddBtnClick();
    d->Type->setCurrentText("Column");
    d->X->setValue(7);
    d->Begin->setValue(4);
    d->End->setValue(4);
    d->AddBtnClick();
    ASSERT_EQ(d->Entries().size(), 2u);
    EXPECT_EQ(d->Entries()[0], (BadPixelEntry{"Point", "3", "2", "0", "0"}));
    for (int i = 0; i < 3; ++i)
        if (d->ImageWindow(i) != b) d->ImageListBox->item(i)->setCheckState(Qt::Checked);
    d->ApplyBtnClick();
    EXPECT_EQ(a->File->data->GetPixel(3, 2), 100.0f);
    EXPECT_EQ(c->File->data->GetPixel(3, 2), 100.0f);
    EXPECT_EQ(b->File->data->GetPixel(3, 2), 60000.0f) << "not ticked";
    EXPECT_TRUE(a->Modified());
    EXPECT_FALSE(b->Modified());
    a->Undo();
    EXPECT_EQ(a->File->data->GetPixel(3, 2), 60000.0f) << "one snapshot for the whole map";
    EXPECT_TRUE(d->isVisible()) << "stays open";
}

TEST_F(RepairDialog, ClosedWindowsAreSkipped) {
    TMDIChild* a = grayWindow("a.fit", 8, 6, hotSky);
    TMDIChild* b = grayWindow("b.fit", 8, 6, hotSky);
    TRepairDlg* d = open();
    d->SetEntries({{"Point", "3", "2", "0", "0"}});
    d->SelectAllBtnClick();
    a->SetModified(false);
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d->ApplyBtnClick();
    EXPECT_EQ(b->File->data->GetPixel(3, 2), 100.0f);
}

TEST_F(RepairDialog, AnEntryThatIsNotANumberChangesNothing) {
    TMDIChild* a = grayWindow("a.fit", 8, 6, hotSky);
    TRepairDlg* d = open();
    d->SetEntries({{"Point", "3", "2", "0", "0"}, {"Column", "12.5", "0", "0", "6"}});
    d->SelectAllBtnClick();
    MessageService::TestHook boxes;
    d->ApplyBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(a->File->data->GetPixel(3, 2), 60000.0f) << "checked before the first pixel";
    EXPECT_FALSE(a->Modified());
}

TEST_F(RepairDialog, MapFilesOpenAndSave) {
    grayWindow("a.fit", 8, 6, hotSky);
    TRepairDlg* d = open();
    QTemporaryDir dir;
    const QString good = dir.filePath("good.map"), bad = dir.filePath("bad.map"), saved = dir.filePath("out.map");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Column 512 0 0 1024\r\nRow 0 7 1 5");
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("Point 1 1 0 0\r\nPoint 2\r\n");
    }
    FileDialogService::TestHook files;
    MessageService::TestHook boxes;
    files.queueFiles({good});
    d->OpenBtn->click();
    ASSERT_EQ(d->Entries().size(), 2u);
    EXPECT_EQ(d->Entries()[1], (BadPixelEntry{"Row", "0", "7", "1", "5"}));
    EXPECT_EQ(d->Name->text(), "good.map");
    EXPECT_EQ(form->Settings.BadPixelMapsPath, dir.path() + "/");
    ASSERT_FALSE(files.requests().empty());
    EXPECT_EQ(files.requests().back().filters.front(), "Bad Pixel Map (*.map)");

    files.queueFiles({bad});
    d->OpenBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Line 2 of the bad pixel map does not hold the five fields Type, X, Y, Begin, End.");
    EXPECT_EQ(d->Entries().size(), 2u) << "a bad file leaves the current map";
    EXPECT_EQ(d->Name->text(), "good.map");

    files.queueFiles({dir.filePath("missing.map")});
    d->OpenBtn->click();
    EXPECT_EQ(boxes.shown().size(), 2u) << "a file that cannot be read is reported";

    files.queueFiles({saved});
    d->SaveBtn->click();
    QFile out(saved);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("Column 512 0 0 1024\r\nRow 0 7 1 5\r\n"));
    EXPECT_EQ(d->Name->text(), "out.map");
}

TEST_F(RepairDialog, EditingAndSortingTheList) {
    grayWindow("a.fit", 8, 6, hotSky);
    TRepairDlg* d = open();
    d->SetEntries({{"Column", "20", "0", "0", "5"}, {"Point", "100", "3", "0", "0"}, {"Row", "9", "4", "1", "2"}});
    d->MapListColumnClick(1);
    EXPECT_EQ(d->Entries()[0][1], "100") << "sorted as text";
    EXPECT_EQ(d->Entries()[1][1], "20");
    EXPECT_EQ(d->Entries()[2][1], "9");

    d->MapList->setCurrentItem(d->MapList->topLevelItem(0));
    EXPECT_EQ(d->Type->currentText(), "Point");
    EXPECT_EQ(d->X->value(), 100);
    EXPECT_EQ(d->Y->value(), 3);
    d->Y->setValue(44);
    d->UpdateBtnClick();
    EXPECT_EQ(d->Entries()[0][2], "44");
    d->RemoveBtnClick();
    EXPECT_EQ(d->Entries().size(), 2u);

    MessageService::TestHook boxes;
    boxes.queueAnswer(MessageService::Answer::No);
    d->ClearBtnClick();
    EXPECT_EQ(d->Entries().size(), 2u);
    boxes.queueAnswer(MessageService::Answer::Yes);
    d->ClearBtnClick();
    EXPECT_TRUE(d->Entries().empty());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Clear bad pixel map?");
    EXPECT_EQ(boxes.shown()[0].defaultButton, MessageService::Answer::Yes);
}
