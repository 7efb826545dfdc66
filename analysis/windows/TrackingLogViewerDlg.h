// Shows a guiding log's text and plots its X and Y errors per frame.
#pragma once

#include "ToolForm.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class TChartPanel;

class TTrackingLogViewerDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1031;

    explicit TTrackingLogViewerDlg(QWidget* owner = nullptr);

    // Shows the file and plots it; a failure is shown in the "Error" box,
    // leaves the points read so far and keeps the chart's title.
    void LoadLog(const QString& fileName);
    void OpenFileExecute();
    void FontSizeItemClick(int index);
    void LegendClick();

    TChartPanel* TrackingGraph = nullptr;
    QPlainTextEdit* Viewer = nullptr;
    QToolBar* ToolBar = nullptr;
    QComboBox* FontSize = nullptr;
    QCheckBox* Legend = nullptr;
    QLabel* Skipped = nullptr;
    QAction* OpenAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* OptionsAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;
};

// The one viewer window, made on first use.
TTrackingLogViewerDlg* TrackingLogViewerDlg();
// Tools > Tracking Log Viewer.
void ToolsTrackingLogViewerExecute();
