// Multi-Image > Blend: two open images combined pixel by pixel into a new
// colour window; the dialog stays open for more.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QComboBox;
class QPushButton;
class QSpinBox;
class TMDIChild;

class TBlendDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1068;

    explicit TBlendDlg(QWidget* parent = nullptr);

    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QComboBox* Image1 = nullptr;
    QComboBox* Image2 = nullptr;
    QSpinBox* Image1Amount = nullptr;
    QSpinBox* Image2Amount = nullptr;
    QComboBox* BlendMode = nullptr;

    void FormShow();
    void Image1AmountValueChanged();
    // The blended window, or none when refused (the reason is shown).
    TMDIChild* ApplyBtnClick();

private:
    // The windows behind the list items, in list order.
    QList<QPointer<TMDIChild>> windows_;
};

void MultipleImageBlendExecute();
