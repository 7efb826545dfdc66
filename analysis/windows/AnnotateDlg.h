// Process > Annotate: lines, shapes, cross hairs, texts, a grid, titles,
// polygons, rings and inlaid pictures drawn onto a copy of the active image
// window's picture, which is copied or saved as a new picture file. The
// image window itself never changes.
#pragma once

#include "Annotation.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class ImageScrollBox;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;
class TMDIChild;

class TAnnotateDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1033;

    ImageScrollBox* Preview = nullptr;
    QLabel* ImagePreviewLabel = nullptr;
    QToolButton* ToolButtons[10] = {}; // by Annotation_t kind
    QToolButton* ZoomOut = nullptr;
    QToolButton* ZoomIn = nullptr;
    QToolButton* ZoomFitBtn = nullptr;
    QLineEdit* Label = nullptr;
    QFontComboBox* LabelFont = nullptr;
    QPushButton* LabelColor = nullptr;
    QPushButton* LineColor = nullptr;
    QSpinBox* LineWidth = nullptr;
    QSpinBox* FontSize = nullptr;
    QComboBox* LineStyle = nullptr;
    QComboBox* FillPattern = nullptr;
    QComboBox* LabelPlacement = nullptr;
    QWidget* CrossHairPanel = nullptr;
    QComboBox* CrossHairQuadrant = nullptr;
    QCheckBox* AlignOnCentroid = nullptr;
    QWidget* TitlesPanel = nullptr;
    QComboBox* LabelAlignment = nullptr;
    QSpinBox* Margins = nullptr;
    QWidget* GridPanel = nullptr;
    QSpinBox* GridVerticalSpacing = nullptr;
    QSpinBox* GridHorizontalSpacing = nullptr;
    QWidget* ConcentricPanel = nullptr;
    QSpinBox* ConcentricRingSpacing = nullptr;
    QSpinBox* ConcentricRingCount = nullptr;
    QWidget* InlayPanel = nullptr;
    QCheckBox* InlayStretch = nullptr;
    QPushButton* ClearAllBtn = nullptr;
    QPushButton* UndoBtn = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* SaveAsBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    int LastIndex = -1;
    std::vector<std::unique_ptr<Annotation_t>> Annotations;
    std::unique_ptr<Annotation_t> PendingItem;

    explicit TAnnotateDlg(QWidget* owner = nullptr);
    ~TAnnotateDlg() override;

    // Takes the window whose picture is annotated (the active one on show).
    void SetChild(TMDIChild* child);
    TMDIChild* Child() const;

    // Chooses a tool: a pending item of that kind with the current options.
    void ChooseTool(int kind);
    void InitPendingItem(int kind);
    // The preview: the picture, every placed annotation and the outline of
    // a polygon being drawn.
    void RedrawPreview();
    // The picture with the placed annotations only: what Copy and Save As give.
    QImage Annotated() const;

    // A press, release or move on the preview at image pixel (x, y).
    void PreviewImageMouseDown(int x, int y, bool shift);
    void PreviewImageMouseUp();
    void PreviewImageMouseMove(int x, int y);

    void UndoBtnClick();
    void ClearAllBtnClick();
    void CopyBtnClick();
    void SaveAsBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();
    void ZoomFitBtnMouseDown(bool shift);
    void ZoomInMouseDown(bool shift);
    void ZoomOutMouseDown(bool shift);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void optionsChanged();
    void completePending();
    void chooseColor(QPushButton* button);
    static QColor buttonColor(const QPushButton* button);
    static void setButtonColor(QPushButton* button, const QColor& colour);

    QPointer<TMDIChild> child_;
    QImage base_;
    bool labelEdited_ = false;
};

// Process > Annotate: the dialog for the active image window, modally.
void ProcessAnnotateExecute();
