#include "EditPixelsDlg.h"
#include "MessageService.h"
#include "ModalService.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace {

void select(QTableWidget* g, int top, int left, int bottom, int right) {
    g->clearSelection();
    g->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
}

// Answers the value query with text.
void answer(ModalService::TestHook& hook, const QString& text) {
    hook.queue([text](QDialog* d) {
        static_cast<QInputDialog*>(d)->setTextValue(text);
        return int(QDialog::Accepted);
    });
}

} // namespace

TEST_F(AnalysisWindowTest, EditPixelsGray) {
    TMDIChild* g = grayWindow("/data/g.fit", 30, 40, [](int x, int y) { return x + 100.0f * y + 0.34f; });
    form->Action("EditPixels")->trigger();
    TEditPixelsDlg* dlg = EditPixelsDlg();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "Edit Pixels - " + g->windowTitle());
    QTableWidget* grid = dlg->GrayGrid;
    EXPECT_EQ(grid->item(8, 5)->text(), "805.3") << "every showing starts at (5, 8)";
    EXPECT_EQ(grid->item(0, 1)->text(), "1");
    EXPECT_EQ(grid->item(15, 0)->text(), "15");

    g->Notify(ieLeftButtonDown, 0, 0);
    EXPECT_EQ(grid->item(1, 1)->text(), "0.0") << "left of and above the image";
    EXPECT_EQ(grid->item(8, 5)->text(), "0.3");

    ModalService::TestHook dialogs;
    select(grid, 8, 5, 8, 6);
    answer(dialogs, "7.26");
    dlg->SetValue->trigger();
    EXPECT_EQ(grid->item(8, 5)->text(), "7.3");
    EXPECT_EQ(grid->item(8, 6)->text(), "7.3");

    // Mean with radius 1: the 2 x 2 pixels whose lower-right one is the cell's.
    dlg->Radius->setText("1");
    select(grid, 9, 9, 9, 9); // pixel (4, 1)
    dlg->Mean->trigger();
    EXPECT_EQ(grid->item(9, 9)->text(), "53.8"); // (3+4+103+104)/4 + 0.34

    dlg->ApplyBtn->click();
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(0, 0), 7.26f) << "typed values at full precision";
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(4, 1), 53.84f);
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(2, 0), 2.34f) << "untouched cells are not rewritten";
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Edit Pixels");
    form->Action("EditUndo")->trigger();
    EXPECT_FLOAT_EQ(g->File->data->GetPixel(0, 0), 0.34f);

    // Set Value with text that is no number changes nothing.
    MessageService::TestHook boxes;
    answer(dialogs, "abc");
    select(grid, 2, 2, 2, 2);
    const QString before = grid->item(2, 2)->text();
    dlg->SetValue->trigger();
    EXPECT_EQ(grid->item(2, 2)->text(), before);
    EXPECT_EQ(boxes.shown().size(), 1u);

    // Page down moves the centre 16 rows; line right one column.
    dlg->VertScrollScroll(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dlg->CentreY, 16);
    dlg->HorzScrollScroll(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dlg->CentreX, 1);
    EXPECT_EQ(grid->item(8, 5)->text(), "1601.3");
}

TEST_F(AnalysisWindowTest, EditPixelsRadiusField) {
    grayWindow("/data/g.fit", 20, 20);
    EditPixelsDlg()->show();
    QLineEdit* r = EditPixelsDlg()->Radius;
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"40", "32"}, {"0", "1"}, {"5", "5"}, {"x", "5"}, {"nan", "5"}, {"1e10", "32"}};
    for (const auto& c : cases) {
        r->setText(c.typed);
        EditPixelsDlg()->RadiusAcceptText();
        EXPECT_EQ(r->text(), c.kept) << c.typed;
    }
}

// Mean and Median read the Radius field through its own check, also when the
// typed text was never committed (no Enter, no focus change).
TEST_F(AnalysisWindowTest, EditPixelsMeanReadsAnUncommittedRadiusInRange) {
    grayWindow("/data/g.fit", 30, 40, [](int x, int y) { return x + 100.0f * y; });
    EditPixelsDlg()->show();
    TEditPixelsDlg* dlg = EditPixelsDlg();
    const struct {
        const char* typed;
        const char* used;
    } cases[] = {{"1e10", "32"}, {"-4", "1"}, {"nan", "1"}, {"2.7", "2.7"}};
    for (const auto& c : cases) {
        select(dlg->GrayGrid, 9, 9, 9, 9);
        dlg->Radius->setText(c.used);
        dlg->RadiusAcceptText();
        dlg->Mean->trigger();
        const QString expected = dlg->GrayGrid->item(9, 9)->text();
        dlg->ResetBtn->click();
        select(dlg->GrayGrid, 9, 9, 9, 9);
        dlg->Radius->setText(c.typed);
        dlg->Mean->trigger();
        EXPECT_EQ(dlg->Radius->text(), c.used) << c.typed;
        EXPECT_EQ(dlg->GrayGrid->item(9, 9)->text(), expected) << c.typed;
        dlg->ResetBtn->click();
    }
}

TEST_F(AnalysisWindowTest, EditPixelsColorAndClosing) {
    TMDIChild* c = colorWindow("/data/c.png", 40, 30);
    EditPixelsDlg()->show();
    TEditPixelsDlg* dlg = EditPixelsDlg();
    c->Notify(ieLeftButtonDown, 38, 10); // near the right edge
    EXPECT_EQ(dlg->RedGrid->item(8, 5)->text(), "200");
    EXPECT_EQ(dlg->BlueGrid->item(8, 5)->text(), "38");
    EXPECT_EQ(dlg->RedGrid->item(8, 7)->text(), "") << "past the edge";
    EXPECT_FALSE(dlg->Mean->isEnabled());

    ModalService::TestHook dialogs;
    dlg->GreenChannel->setChecked(false);
    select(dlg->RedGrid, 8, 4, 8, 7);
    answer(dialogs, "300");
    dlg->SetValue->trigger();
    EXPECT_EQ(dlg->RedGrid->item(8, 4)->text(), "255");
    EXPECT_EQ(dlg->BlueGrid->item(8, 5)->text(), "255");
    EXPECT_EQ(dlg->GreenGrid->item(8, 5)->text(), "10") << "an unchecked channel stays";
    dlg->ApplyBtn->click();
    const uchar* p = c->Picture().constScanLine(10) + 3 * 38;
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[0], 255);

    // Closing the edited window while the editor is hidden lets it go.
    dlg->hide();
    closeWindow(c);
    EXPECT_EQ(dlg->Child, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Edit Pixels");
    EXPECT_EQ(dlg->RedGrid->item(8, 5)->text(), "");
    dlg->ApplyBtnClick(); // nothing to write to
}
