// File > New: makes one or more new gray images of a chosen kind and size,
// filled with a constant and optionally given noise. Modeless; made once and
// kept in FileNewDlg for the program's life, so it keeps what was typed.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QButtonGroup;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMDIChild;

class TFileNewDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1037;

    QRadioButton* NewFileTypeFits = nullptr;
    QRadioButton* NewFileTypeSbig = nullptr;
    QSpinBox* NewImageWidth = nullptr;
    QSpinBox* NewImageHeight = nullptr;
    QSpinBox* ImageCount = nullptr; // the up-down button with its read-only edit
    QLineEdit* Background = nullptr;
    QRadioButton* NoiseNone = nullptr;
    QRadioButton* NoiseUniform = nullptr;
    QRadioButton* NoiseGaussian = nullptr;
    QLineEdit* MinValue = nullptr;
    QLineEdit* MaxValue = nullptr;
    QLineEdit* Mean = nullptr;
    QLineEdit* StdDev = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    explicit TFileNewDlg(QWidget* owner = nullptr);

    void NoiseClick();
    void ApplyBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

    // Makes ImageCount windows; the windows made, in order.
    QList<TMDIChild*> CreateImages();
    // The fill value and the chosen noise (0 none, 1 uniform a..b, 2
    // Gaussian of mean a and deviation b), read from the fields; throws the
    // conversion error for a field that holds no number.
    struct Fill {
        float value = 0.0f;
        int noise = 0;
        float a = 0.0f, b = 0.0f;
    };
    Fill ReadFill() const;
    // Puts the fill value and the noise into the window's document.
    void FillImage(TMDIChild* child, const Fill& fill);

private:
    void FormCreate();
};

// The one dialog, made by the first File > New.
extern TFileNewDlg* FileNewDlg;
// File > New: makes the dialog when needed and shows it.
void ShowFileNewDlg();
