// Multi-Image > Combine: a master image and the images selected in the
// preview are combined pixel by pixel into the master or into a new window
// that starts as a copy of it.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class PreviewPane;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QToolButton;
class TMDIChild;

class TCombineDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1049;

    PreviewPane* Preview = nullptr;
    QComboBox* MasterImage = nullptr;
    QComboBox* Operation = nullptr; // "Add" .. "Median", the engine's codes 0..5
    QCheckBox* CreateNewImage = nullptr;
    QCheckBox* NormalizeBackground = nullptr;
    QCheckBox* NormalizeRange = nullptr;
    QCheckBox* ApplySigmaRejection = nullptr;
    QDoubleSpinBox* Sigma = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TCombineDlg(QWidget* owner = nullptr);
    ~TCombineDlg() override;

    // Lists the open gray windows sorted by caption, in the master list and
    // in the preview, and chooses the first as the master.
    void FormShow();
    void ApplyBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

    // The window the last Apply combined into (the master or the new one).
    TMDIChild* LastTarget() const { return lastTarget_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TMDIChild* lastTarget_ = nullptr;
};

void MultipleImageCombineExecute();
