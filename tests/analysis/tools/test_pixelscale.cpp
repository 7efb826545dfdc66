// The pixel-scale calculator and the comma-text export it saves with.
#include "CommaTextExport.h"
#include "FileDialogService.h"
#include "MessageService.h"
#include "PixelScaleDlg.h"
#include "PixelScaleTables.h"
#include "Settings.h"
#include "Exception.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

TEST(CommaText, QuotesWhatWouldSplitAField) {
    struct Case {
        QString field, text;
    };
    const Case cases[] = {
        {"plain", "plain"},         {"0.89\"", "\"0.89\"\"\""}, {"11.38'", "11.38'"},
        {"two words", "\"two words\""}, {"a,b", "\"a,b\""},       {"", ""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : cases) EXPECT_EQ(TCommaTextExport::Quote(c.field), c.text) << c.field.toStdString();
    EXPECT_EQ(TCommaTextExport::CommaText({"1", "x y", "q\""}), QString("1,\"x y\",\"q\"\"\""));
    EXPECT_EQ(TCommaTextExport::CommaText({"", "v", ""}), QString(",v,")) << "empty fields stay empty";
}

TEST(CommaText, LinesEndInCrLfAndSaveInOnePiece) {
    QTemporaryDir dir;
    TCommaTextExport out;
    out.SetCaptionLine("A,B");
    out.AddRow("SBIG ST-7", {"0.89\"", "7.59'"});
    out.AddRow("bad,name", {"1"});
    const QString path = dir.filePath("t.csv");
    out.Save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("A,B\r\nSBIG ST-7,\"0.89\"\"\",7.59'\r\n\"bad,name\",1\r\n"));
    EXPECT_THROW(out.Save(dir.filePath("no/such/dir/t.csv")), Exception);
    // A read-only file is refused with its name, as by every other writer.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    try {
        out.Save(path);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(path.toStdString() + "\": the file is read-only"), std::string::npos) << e.Message();
    }
}

TEST(PixelScale, TablesHoldTheListedInstruments) {
    EXPECT_EQ(ImagerTable().size(), 74u);
    EXPECT_EQ(TelescopeTable().size(), 87u);
    EXPECT_EQ(ImagerTable()[0].Name, "All");
    EXPECT_EQ(ImagerTable()[1].Name, "User Defined");
    EXPECT_EQ(ImagerTable().back().Name, "Starlight Express SXL8");
    EXPECT_EQ(TelescopeTable()[0].Name, "User Defined");
    EXPECT_EQ(TelescopeTable().back().Name, "Vixen VC200L");
}

TEST(PixelScale, Calculation) {
    struct Case {
        double pw, ph, w, h, f;
        double sx, sy, fw, fh; // arc seconds, arc minutes
    };
    const Case cases[] = {
        {9, 9, 765, 510, 2080, 0.8925, 0.8925, 11.38, 7.59},  // ST-7 on a Celestron 8
        {24, 24, 1, 1, 50, 99.007, 99.007, 1.650, 1.650},     // short focal length
        {1, 1, 1, 1, 1, 206.26, 206.26, 3.438, 3.438},        // the user-defined defaults
        {13.75, 16, 192, 165, 1000, 2.836, 3.300, 9.075, 9.075},
    };
    for (const Case& c : cases) {
        const PixelScaleResult r = TPixelScaleDlg::Calculate(c.pw, c.ph, c.w, c.h, c.f);
        EXPECT_NEAR(r.ScaleX, c.sx, 0.005) << c.pw << " um at " << c.f << " mm";
        EXPECT_NEAR(r.ScaleY, c.sy, 0.005);
        EXPECT_NEAR(r.FovWidth, c.fw, 0.005);
        EXPECT_NEAR(r.FovHeight, c.fh, 0.005);
    }
    EXPECT_THROW(TPixelScaleDlg::Calculate(9, 9, 10, 10, 0), Exception);
    EXPECT_THROW(TPixelScaleDlg::Calculate(0, 9, 10, 10, 100), Exception);
}

class PixelScaleDlgTest : public ::testing::Test {
protected:
    int index(QComboBox* list, const QString& name) {
        const int i = list->findText(name);
        EXPECT_GE(i, 0) << name.toStdString();
        return i;
    }
    TSettings settings;
};

TEST_F(PixelScaleDlgTest, St7WithCelestron8) {
    TPixelScaleDlg dlg(nullptr, settings);
    dlg.ImagerType->setCurrentIndex(index(dlg.ImagerType, "SBIG ST-7"));
    dlg.TelescopeType->setCurrentIndex(index(dlg.TelescopeType, "Celestron 8"));
    EXPECT_EQ(dlg.TelescopeFocalLength->text(), "2080");
    EXPECT_TRUE(dlg.TelescopeDiameter->isReadOnly());
    EXPECT_TRUE(dlg.ImagerPixelWidth->isReadOnly());
    dlg.Compute();
    ASSERT_EQ(dlg.Results->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = dlg.Results->topLevelItem(0);
    EXPECT_EQ(row->text(0), "SBIG ST-7");
    EXPECT_EQ(row->text(1), "0.89\"");
    EXPECT_EQ(row->text(2), "0.89\"");
    EXPECT_EQ(row->text(3), "11.38'");
    EXPECT_EQ(row->text(4), "7.59'");

    QTemporaryDir dir;
    const QString path = dir.filePath("scale.csv");
    FileDialogService::TestHook files;
    files.queueFiles({path});
    dlg.SaveAsBtnClick();
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].filters, QStringList{"Comma Delimited (*.csv)"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Camera,Pixel Scale X,Pixel Scale Y,FOV Width,FOV Height\r\n"
                                      "SBIG ST-7,\"0.89\"\"\",\"0.89\"\"\",11.38',7.59'\r\n"));
}

TEST_F(PixelScaleDlgTest, AllListsEveryCameraFromUserDefined) {
    TPixelScaleDlg dlg(nullptr, settings);
    dlg.ImagerType->setCurrentIndex(0);
    dlg.Compute();
    ASSERT_EQ(dlg.Results->topLevelItemCount(), 73);
    EXPECT_EQ(dlg.Results->topLevelItem(0)->text(0), "User Defined");
    // The defaults: 1 um pixels at 1 mm.
    EXPECT_EQ(dlg.Results->topLevelItem(0)->text(1), "206.26\"");
    EXPECT_EQ(dlg.Results->topLevelItem(0)->text(3), "3.44'");
}

// A user-defined size that does not compute, stored from an earlier run:
// "All" still lists every other camera and marks that one.
TEST_F(PixelScaleDlgTest, AllListsEveryOtherCameraWhenTheUserDefinedOneIsBad) {
    for (const char* width : {"0", "-3", "x"}) {
        settings.CameraPixelWidth = width;
        settings.CameraType = 0;
        MessageService::TestHook boxes;
        TPixelScaleDlg dlg(nullptr, settings);
        dlg.Compute();
        ASSERT_EQ(dlg.Results->topLevelItemCount(), 73) << width;
        const QTreeWidgetItem* bad = dlg.Results->topLevelItem(0);
        EXPECT_EQ(bad->text(0), "User Defined");
        EXPECT_TRUE(bad->text(1).isEmpty()) << width;
        EXPECT_EQ(bad->foreground(0).color(), QColor(Qt::red)) << width;
        EXPECT_FALSE(bad->toolTip(0).isEmpty()) << width;
        EXPECT_EQ(dlg.Results->topLevelItem(1)->text(0), "Apogee AP1E");
        EXPECT_FALSE(dlg.Results->topLevelItem(1)->text(1).isEmpty()) << width;
        EXPECT_EQ(boxes.shown().size(), 1u) << width << ": one message for the list";
    }
}

TEST_F(PixelScaleDlgTest, UserValuesComeBackThroughTheSettings) {
    {
        TPixelScaleDlg dlg(nullptr, settings);
        dlg.ImagerType->setCurrentIndex(1);
        EXPECT_FALSE(dlg.ImagerPixelWidth->isReadOnly());
        dlg.ImagerPixelWidth->setText("5.4");
        dlg.ImagerCCDWidth->setText("3000");
        dlg.TelescopeType->setCurrentIndex(0);
        EXPECT_FALSE(dlg.TelescopeDiameter->isReadOnly());
        dlg.TelescopeDiameter->setText("100");
        dlg.TelescopeFocalRatio->setText("5");
        EXPECT_EQ(dlg.TelescopeFocalLength->text(), "500");
        dlg.TelescopeType->setCurrentIndex(index(dlg.TelescopeType, "Celestron 8"));
        EXPECT_TRUE(dlg.TelescopeDiameter->isReadOnly());
        dlg.TelescopeType->setCurrentIndex(0);
    }
    EXPECT_EQ(settings.CameraType, 1);
    EXPECT_EQ(settings.CameraPixelWidth, "5.4");
    EXPECT_EQ(settings.CameraCCDWidth, "3000");
    EXPECT_EQ(settings.TelescopeDiameter, "100");
    EXPECT_EQ(settings.TelescopeFocalRatio, "5");
    TPixelScaleDlg again(nullptr, settings);
    EXPECT_EQ(again.ImagerPixelWidth->text(), "5.4");
    EXPECT_EQ(again.TelescopeDiameter->text(), "100");
}

TEST_F(PixelScaleDlgTest, ZeroFocalLengthIsRefused) {
    settings.TelescopeDiameter = "0";
    TPixelScaleDlg dlg(nullptr, settings);
    MessageService::TestHook boxes;
    dlg.Compute();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(dlg.Results->topLevelItemCount(), 0);
}

} // namespace
