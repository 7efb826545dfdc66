// The pseudo file "Scan" opened through the open service, from SANE's test backend.
#include "CCDFile.h"
#include "CCDHeader.h"
#include "ChildWin.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "SaneTestBackend.h"
#include "ScanService.h"
#include "Scanner.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

class ScanOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        useSaneTestBackend();
        form = new TMainForm();
        form->show();
        QApplication::processEvents();
        // The main window makes the scanner once it is wired to; until then the test does.
        if (!Scanner) {
            ownScanner = std::make_unique<TScanner>();
            Scanner = ownScanner.get();
        }
        Scanner->Resolution = 25;
        Scanner->SetSource(QStringLiteral("test:0"));
        Scanner->Options = {{"test-picture", "Solid white"}};
        TFileOpen::SetScanFunction(ScanWithGlobalScanner);
    }
    void TearDown() override {
        TFileOpen::SetScanFunction(nullptr);
        for (TMDIChild* c : form->Children())
            c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
        if (ownScanner) {
            Scanner = nullptr;
            ownScanner.reset();
        }
    }

    TMainForm* form = nullptr;
    std::unique_ptr<TScanner> ownScanner;
};

TEST_F(ScanOpenTest, ScanOpensAChangedColourWindowOfTheScannedPicture) {
    MessageService::TestHook hook;
    TFileOpen open;
    TMDIChild* child = open.Open("Scan");
    ASSERT_NE(child, nullptr) << Scanner->LastError().toStdString();
    EXPECT_TRUE(hook.shown().empty());
    EXPECT_EQ(form->Children().size(), 1);
    EXPECT_EQ(child->ImageType, dtScan);
    EXPECT_EQ(child->FileName, "Scan");
    EXPECT_TRUE(child->Modified()) << "a scan exists in no file";
    EXPECT_EQ(child->File->header->GetString("FILENAME", "none"), "New.bmp");

    const QImage& pic = child->Picture();
    EXPECT_NEAR(pic.width(), 80 / 25.4 * 25, 1.0);
    EXPECT_NEAR(pic.height(), 100 / 25.4 * 25, 1.0);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            ASSERT_EQ(pic.pixel(x, y), qRgb(255, 255, 255)) << "at (" << x << ", " << y << ")";
}

struct FailedScan {
    const char* name;
    const char* source;
    const char* readStatus;
};

void PrintTo(const FailedScan& c, std::ostream* os) {
    *os << c.name;
}

class ScanOpenFailure : public ScanOpenTest, public ::testing::WithParamInterface<FailedScan> {};

TEST_P(ScanOpenFailure, LeavesNoWindowAndShowsTheOpenError) {
    Scanner->SetSource(QString::fromUtf8(GetParam().source));
    Scanner->Options.push_back({"read-return-value", GetParam().readStatus});
    MessageService::TestHook hook;
    TFileOpen open;
    EXPECT_EQ(open.Open("Scan"), nullptr);
    EXPECT_TRUE(form->Children().empty());
    ASSERT_EQ(hook.shown().size(), 1u);
    EXPECT_EQ(hook.shown()[0].text, "Unrecognized type or other error opening file.");
    EXPECT_EQ(hook.shown()[0].caption, "Error");
    EXPECT_EQ(hook.shown()[0].icon, MessageService::Icon::Error);
}

INSTANTIATE_TEST_SUITE_P(Faults, ScanOpenFailure,
                         ::testing::Values(FailedScan{"DeviceThatDoesNotExist", "nosuch:0", "Default"},
                                           FailedScan{"ReadError", "test:0", "SANE_STATUS_IO_ERROR"},
                                           FailedScan{"CancelledScan", "test:0", "SANE_STATUS_CANCELLED"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
