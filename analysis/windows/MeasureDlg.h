// Analyze > Measure: centroids and widths of clicked stars, distances and
// angles of clicked objects from a reference point, or the statistics of
// every whole image, over the open gray images, as a text report.
#pragma once

#include "ApertureFields.h"

#include "PhotometryCore.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class PreviewPane;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TMDIChild;
class TReportPage;

class TMeasureDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1044;

    PreviewPane* Preview = nullptr;
    QLabel* ZoomGrid = nullptr;
    QComboBox* Operation = nullptr;
    QToolButton* RefPointBtn = nullptr;
    QToolButton* ObjectBtn = nullptr;
    QPushButton* ImageRegPointsClearBtn = nullptr;
    QCheckBox* AlignOnCentroid = nullptr;
    QCheckBox* ShowLabels = nullptr;
    TApertureFields Aperture;
    QPushButton* CopyBtn = nullptr;
    QTabWidget* Pages = nullptr;
    TReportPage* Results = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TMeasureDlg(QWidget* owner = nullptr);
    ~TMeasureDlg() override;

    void FormShow();
    void OperationChange();
    // A left press on the preview at image pixel (x, y).
    void PreviewMouseDown(Qt::MouseButton button, int x, int y);
    void ImageRegPointsClearBtnClick();
    void ResultsPageShow();

    const std::vector<Measure_>& Images() const { return images_; }
    ApertureSettings Settings() const;

private:
    void drawMarkers(QPainter& painter, int index);
    void relabel(Measure_& image);
    std::vector<Measure_> images_;
    std::vector<QPointer<TMDIChild>> windows_;
};

void AnalyzeMeasureExecute();
