// One row of region statistics per open image window: caption, region,
// Min, Max, Mean, Median, StdDev. Follows the image windows as a listener;
// sorts by any column, saves comma text and prints.
#pragma once

#include "TRect.h"
#include "ToolForm.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QPrinter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TMDIChild;

class TStatisticsDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1030;
    static constexpr std::uint32_t Mask = 527; // new, opened, closing, changed, button up

    explicit TStatisticsDlg(QWidget* owner = nullptr);
    ~TStatisticsDlg() override;

    void ImageNotify(ImageEvent_t event) override;
    void UpdateExecute();
    void SaveExecute();
    void PrintExecute();
    // The report on a printer set up by the caller (a PDF file in tests).
    void PrintTo(QPrinter& printer);
    void ImageStatsTableColumnClick(int column);

    // "(l,t) to (r-1,b-1) = (w x h)".
    static QString RegionText(const TRect& r);
    // The window a row describes (null once that window has gone).
    TMDIChild* RowChild(const QTreeWidgetItem* item) const;

    QTreeWidget* ImageStatsTable = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* UpdateAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;
    QCheckBox* UserROI = nullptr;
    int SortColumn = 0;
    struct Figures; // one row's numbers, computed off the GUI thread

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addRow(TMDIChild* child, const TRect& region);
    void addRow(TMDIChild* child, const TRect& region, const Figures& figures);
    void removeRows(TMDIChild* child);
    QStringList lines() const;
};

// The one statistics window, made on first use.
TStatisticsDlg* StatisticsDlg();
// Analyze > Statistics, and the start-up preference: shows the window.
void AnalyzeStatisticsExecute();
