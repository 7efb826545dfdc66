// Color > Combine Colors: three open gray images, one per channel of a
// colour model, composed into a new colour window; the dialog stays open.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TMDIChild;

class TCombineColorDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1020;

    explicit TCombineColorDlg(QWidget* parent = nullptr);

    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QLabel* Image1Label = nullptr;
    QLabel* Image2Label = nullptr;
    QLabel* Image3Label = nullptr;
    QComboBox* Image1 = nullptr;
    QComboBox* Image2 = nullptr;
    QComboBox* Image3 = nullptr;
    // "Color Model": RGB, CMY, HLS, HSV (ids 0..3).
    QButtonGroup* ColorModel = nullptr;
    QDoubleSpinBox* Image1Weight = nullptr;
    QDoubleSpinBox* Image2Weight = nullptr;
    QDoubleSpinBox* Image3Weight = nullptr;

    void FormShow();
    void ColorModelClick();
    // The composed window, or none when refused (the reason is shown).
    TMDIChild* ApplyBtnClick();

private:
    QList<QPointer<TMDIChild>> windows_;
};

void ColorCombineExecute();
