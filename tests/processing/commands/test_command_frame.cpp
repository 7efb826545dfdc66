// The command frame: the one path of every image-changing command.
#include "CommandFixture.h"

#include "CommandFrame.h"
#include "Exception.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QCursor>

namespace {

void addWCS(CCDFile& doc) {
    doc.header->SetReal("CRVAL1", 150.25, "");
    doc.header->SetReal("CRPIX1", 20.0, "");
    doc.header->SetReal("CDELT1", -0.0003, "");
    doc.wcs.xrefval = 150.25;
    doc.wcs.xrefpix = 20.0;
}

} // namespace

TEST_F(CommandTest, GrayCommandTakesTheSnapshotFlagsAndUndoes) {
    TMDIChild* c = grayWindow();
    const std::vector<float> before = pixels(c);
    bool colorCalled = false;
    ASSERT_TRUE(
        RunImageCommand({UndoCaption::PixelMath, false, [](CCDFile& d) { GrayEngine->AddScalar(&d, 5.0f); },
                         [&](QImage&) { colorCalled = true; }},
                        c));
    EXPECT_FALSE(colorCalled);
    EXPECT_TRUE(c->Modified());
    EXPECT_EQ(c->File->data->GetPixel(3, 2), 3.5f + 5.0f);
    EXPECT_EQ(undoText(), "Undo Pixel Math");
    EXPECT_TRUE(form->Action("EditUndo")->isEnabled());
    c->Undo();
    EXPECT_EQ(pixels(c), before);
}

TEST_F(CommandTest, GeometricCommandDropsTheWCSAndUndoBringsItBack) {
    TMDIChild* c = grayWindow();
    addWCS(*c->File);
    ASSERT_TRUE(RunImageCommand(
        {UndoCaption::Shift, true, [](CCDFile& d) { GrayEngine->FlipLeftRight(&d); }, {}}, c));
    EXPECT_EQ(c->File->header->Find("CRVAL1"), nullptr);
    EXPECT_EQ(c->File->header->Find("CDELT1"), nullptr);
    EXPECT_EQ(c->File->wcs.xrefval, 0.0);
    c->Undo();
    EXPECT_NE(c->File->header->Find("CRVAL1"), nullptr) << "the snapshot holds the cards";
    EXPECT_DOUBLE_EQ(c->File->header->GetReal("CRPIX1", 0), 20.0);
    EXPECT_DOUBLE_EQ(c->File->wcs.xrefval, 150.25);
    c->Redo();
    EXPECT_EQ(c->File->header->Find("CRVAL1"), nullptr) << "and redo drops them again";
}

// An engine that changes part of the image and its cards, then throws.
TEST_F(CommandTest, FailingEngineLeavesImageCardsAndUndoAsTheyWere) {
    struct Case {
        const char* name;
        bool geometric;
        std::function<void(CCDFile&)> engine;
    } cases[] = {
        {"throws after changing pixels", false,
         [](CCDFile& d) {
             d.data->SetPixel(1, 1, -99.0f);
             d.header->SetString("HISTORY", "half done", "");
             throw Exception("The engine gave up.");
         }},
        {"throws after reallocating", true,
         [](CCDFile& d) {
             TRect r{0, 0, 5, 5};
             GrayEngine->CropImage(&d, &r);
             throw Exception("The engine gave up.");
         }},
        {"divide by zero", false, [](CCDFile& d) { GrayEngine->DivideScalar(&d, 0.0f); }},
    };
    for (const Case& k : cases) {
        TMDIChild* c = grayWindow();
        addWCS(*c->File);
        ASSERT_TRUE(RunImageCommand(
            {UndoCaption::Stretch, false, [](CCDFile& d) { GrayEngine->AddScalar(&d, 1.0f); }, {}}, c));
        c->SetModified(false);
        const std::vector<float> before = pixels(c);
        const std::vector<std::string> beforeCards = cards(c);
        MessageService::TestHook hook;
        EXPECT_FALSE(RunImageCommand({UndoCaption::Rotate, k.geometric, k.engine, {}}, c)) << k.name;
        ASSERT_EQ(hook.shown().size(), 1u) << k.name;
        EXPECT_EQ(hook.shown()[0].caption, "Error");
        EXPECT_EQ(hook.shown()[0].icon, MessageService::Icon::Error);
        EXPECT_EQ(pixels(c), before) << k.name;
        EXPECT_EQ(c->File->data->Width(), 40) << k.name;
        EXPECT_EQ(cards(c), beforeCards) << k.name << ": the cards, WCS included, stay";
        EXPECT_DOUBLE_EQ(c->File->wcs.xrefval, 150.25) << k.name;
        EXPECT_FALSE(c->Modified()) << k.name;
        EXPECT_EQ(c->History->undoCaption, "Stretch") << k.name << ": the undo level is the one before";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << k.name << ": the busy cursor is gone";
        c->Undo();
        EXPECT_EQ(c->File->data->GetPixel(3, 2), 3.5f)
            << k.name << ": undo still reverts the earlier command";
    }
    MessageService::TestHook hook;
    RunImageCommand({UndoCaption::Rotate, false, [](CCDFile& d) { GrayEngine->DivideScalar(&d, 0.0f); }, {}});
    ASSERT_FALSE(hook.shown().empty());
    EXPECT_EQ(hook.shown()[0].text, "Floating point division by zero");
}

TEST_F(CommandTest, ColorCommandCallsOnlyTheColourEngine) {
    TMDIChild* c = colorWindow();
    bool grayCalled = false;
    ASSERT_TRUE(RunImageCommand({UndoCaption::Threshold, true, [&](CCDFile&) { grayCalled = true; },
                                 [](QImage& p) { ColorEngine->Invert(&p); }},
                                c));
    EXPECT_FALSE(grayCalled);
    EXPECT_EQ(c->Picture().constScanLine(0)[2], 55);
    EXPECT_TRUE(c->Modified());
    EXPECT_EQ(undoText(), "Undo Threshold");

    const QImage before = c->Picture().copy();
    MessageService::TestHook hook;
    EXPECT_FALSE(RunImageCommand({UndoCaption::Rotate,
                                  false,
                                  {},
                                  [](QImage& p) {
                                      p.bits()[0] = 1;
                                      throw Exception("no");
                                  }},
                                 c));
    EXPECT_EQ(c->Picture(), before);
    EXPECT_EQ(c->History->undoCaption, "Threshold");
    c->Undo();
    EXPECT_EQ(c->Picture().constScanLine(0)[2], 200);
}

TEST_F(CommandTest, NoActiveWindowOrKindDoesNothing) {
    EXPECT_FALSE(RunImageCommand({UndoCaption::PixelMath, false, [](CCDFile&) {}, [](QImage&) {}}));
    TMDIChild* c = colorWindow();
    EXPECT_FALSE(RunImageCommand({UndoCaption::Stretch, false, [](CCDFile&) {}, {}}, c))
        << "a gray-only command on a colour window";
    EXPECT_FALSE(c->Modified());
    EXPECT_FALSE(c->History->canUndo);
}
