// Analyze > Photometry: differential aperture photometry by hand over the
// open gray images. On each image the user clicks the comparison (C),
// variable (V) and check (K) stars; the results page lists them and the graph
// plots V-C and K-C against frame number or observation date.
#pragma once

#include "ApertureFields.h"

#include "PhotometryCore.h"
#include "ToolForm.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <vector>

class PreviewPane;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TChartPanel;
class TMDIChild;
class TReportPage;

// The 11 x 11 pixels around (x, y) of a picture, each drawn 3 x 3 (outside
// pixels black): the magnifying grid beside the previews.
QImage ZoomGridPicture(const QImage& picture, int x, int y);

class TPhotometryDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1041;
    static constexpr double MarkerSize = 9.0; // graph point markers, pixels

    PreviewPane* Preview = nullptr;
    QLabel* ZoomGrid = nullptr;
    QComboBox* Method = nullptr;
    QToolButton* ComparisonBtn = nullptr;
    QToolButton* VariableBtn = nullptr;
    QToolButton* CheckBtn = nullptr;
    QPushButton* MarkersClearBtn = nullptr;
    QCheckBox* AlignOnCentroid = nullptr;
    TApertureFields Aperture;
    QComboBox* SortBy = nullptr;
    QPushButton* CopyBtn = nullptr;
    QTabWidget* Pages = nullptr;
    TReportPage* Results = nullptr;
    TChartPanel* PhotometryGraph = nullptr;
    QPushButton* GraphOptionsBtn = nullptr;
    QPushButton* GraphCopyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TPhotometryDlg(QWidget* owner = nullptr);
    ~TPhotometryDlg() override;

    // Lists the open gray windows with unmeasured stars, sorted, and shows
    // the first.
    void FormShow();
    void SortByChange();
    // A press on the preview at image pixel (x, y): marks the star whose
    // button is down on the current image.
    void PreviewMouseDown(int x, int y);
    void MarkersClearBtnClick();
    void ResultsPageShow();
    void GraphPageShow();

    const std::vector<Photometry_>& Images() const { return images_; }
    ApertureSettings Settings() const;

private:
    void sortImages();
    void drawMarkers(QPainter& painter, int index);
    std::vector<Photometry_> images_;
    std::vector<QPointer<TMDIChild>> windows_;
};

void AnalyzePhotometryExecute();
