// A machine without any scanner. SANE reads its configuration folder once per
// process, so this runs in a binary of its own.
#include "ScanSourceDlg.h"
#include "Scanner.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST(NoScanner, NothingIsConfiguredAndNothingCanBeSelected) {
    QTemporaryDir empty; // no dll.conf: no backend at all
    ASSERT_TRUE(empty.isValid());
    qputenv("SANE_CONFIG_DIR", empty.path().toLocal8Bit());

    TScanner scanner;
    EXPECT_TRUE(scanner.Devices().empty());
    EXPECT_FALSE(scanner.IsConfigured());
    EXPECT_TRUE(scanner.Acquire().isNull());
    EXPECT_FALSE(scanner.LastError().isEmpty());
    EXPECT_FALSE(scanner.LastScanCancelled());

    TScanSourceDlg dlg(scanner);
    EXPECT_EQ(dlg.SourceList->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg.SelectBtn->isEnabled());
    dlg.SelectBtnClick();
    EXPECT_TRUE(scanner.Source().isEmpty());
}
