// Select Source over the test backend's devices.
#include "SaneTestBackend.h"
#include "ScanSourceDlg.h"
#include "Scanner.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ScanSourceDlgTest : public ::testing::Test {
protected:
    void SetUp() override { useSaneTestBackend(); }
};

TEST_F(ScanSourceDlgTest, ListsEveryDeviceByVendorModelAndName) {
    TScanner scanner;
    TScanSourceDlg dlg(scanner);
    EXPECT_EQ(dlg.windowTitle(), "Select Source");
    ASSERT_EQ(dlg.SourceList->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem* item = dlg.SourceList->topLevelItem(i);
        EXPECT_EQ(item->text(0), "Noname");
        EXPECT_EQ(item->text(1), "frontend-tester");
        EXPECT_EQ(item->text(2), QStringLiteral("test:%1").arg(i));
    }
}

TEST_F(ScanSourceDlgTest, OffersTheCurrentSourceAndSelectMakesTheChoiceTheSource) {
    TScanner scanner;
    scanner.SetSource(QStringLiteral("test:1"));
    TScanSourceDlg dlg(scanner);
    ASSERT_EQ(dlg.SourceList->selectedItems().size(), 1);
    EXPECT_EQ(dlg.SourceList->selectedItems().front()->text(2), "test:1");

    dlg.SourceList->setCurrentItem(dlg.SourceList->topLevelItem(0));
    QTest::mouseClick(dlg.SelectBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(scanner.Source(), "test:0");
}

TEST_F(ScanSourceDlgTest, CancelKeepsTheSource) {
    TScanner scanner;
    scanner.SetSource(QStringLiteral("test:1"));
    TScanSourceDlg dlg(scanner);
    dlg.SourceList->setCurrentItem(dlg.SourceList->topLevelItem(0));
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(scanner.Source(), "test:1");
}

} // namespace
