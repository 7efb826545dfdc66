// Multi-Image > Align: registration points on every gray image (one, or two
// for shift, scale and rotation, optionally snapped to the star centroid),
// then each selected image resampled into the master's frame; a Results page
// lists what was found.
#pragma once

#include "ToolForm.h"
#include "VexiImage.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class PreviewPane;
class QCheckBox;
class QComboBox;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TBorderFillBox;
class TMDIChild;

// One image of the list: its points and the last results.
struct Alignment_ {
    QPointer<TMDIChild> window;
    VexiImage::RegistrationPoint point1, point2;
    // The points the last Apply aligned from (the Results list them); after
    // it, point1 and point2 are where those stars now lie.
    VexiImage::RegistrationPoint used1, used2;
    bool applied = false;
    double shiftX = 0, shiftY = 0, scale = 0, rotation = 0; // rotation in degrees
    float fill = 0.0f;
    int fillRule = 4;
    bool fillTaken = false; // the fill was set by showing the image or typing
};

class TAlignDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1018;

    QTabWidget* Pages = nullptr;
    PreviewPane* Preview = nullptr;
    QComboBox* MasterImage = nullptr;
    QComboBox* AlignMethod = nullptr;
    QComboBox* Interpolation = nullptr;
    QToolButton* RefPoint1Btn = nullptr;
    QToolButton* RefPoint2Btn = nullptr;
    QPushButton* ImageRegPointsClearBtn = nullptr;
    QCheckBox* AlignOnCentroid = nullptr;
    QSpinBox* DiskRadius = nullptr;
    QSpinBox* RingInsideRadius = nullptr;
    QSpinBox* RingOutsideRadius = nullptr;
    QComboBox* BackgroundMethod = nullptr;
    TBorderFillBox* Fill = nullptr;
    QPlainTextEdit* Results = nullptr;
    QPushButton* SaveResultsBtn = nullptr;
    QPushButton* ResultsCopyBtn = nullptr;
    QPushButton* SelectAllBtn = nullptr;
    QPushButton* ResultsPrintBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TAlignDlg(QWidget* owner = nullptr);
    ~TAlignDlg() override;

    void FormShow();
    void ApplyBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();
    void ResultsPageShow();
    // A press on the preview at image pixel (x, y).
    void PreviewImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void AlignMethodChange();
    void ImageRegPointsClearBtnClick();
    void BorderFillChange();
    void SaveResultsBtnClick();
    void ResultsCopyBtnClick();
    void SelectAllBtnClick();
    void ResultsPrintBtnClick();

    std::vector<Alignment_>& Entries() { return entries_; }

private:
    void drawPoints(QPainter& p, int index);
    void currentChanged(int index);
    Alignment_* current();

    std::vector<Alignment_> entries_;
};

void MultipleImageAlignExecute();
