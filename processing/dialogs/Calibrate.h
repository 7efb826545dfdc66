// Multi-Image > Calibrate: the ticked gray windows are calibrated in place
// with the bias, dark and flat frames named by file, each with its own undo
// snapshot. The dialog lives for the whole session, so the frame names and
// their histories stay from one use to the next.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QToolButton;
class TMDIChild;

class TCalibrateDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1017;
    static constexpr int HistoryLength = 10;

    QListWidget* CalibrationImageList = nullptr;
    QComboBox* BiasFrame = nullptr;
    QComboBox* DarkFrame = nullptr;
    QComboBox* FlatFrame = nullptr;
    QToolButton* BiasFileBtn = nullptr;
    QToolButton* DarkFileBtn = nullptr;
    QToolButton* FlatFileBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TCalibrateDlg(QWidget* owner = nullptr);

    // Lists the open gray windows, none ticked.
    void FormShow();
    void BiasFileBtnClick();
    void DarkFileBtnClick();
    void FlatFileBtnClick();
    void ApplyBtnClick();
    void ResetBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

private:
    std::vector<QPointer<TMDIChild>> windows_; // the window of each line
    void chooseFrame(QComboBox* box, const QString& caption);
};

// The action's handler: creates the dialog on first use and shows it modally.
void MultipleImageCalibrateExecute();
// The session's dialog (null before the first use).
TCalibrateDlg* CalibrateDlg();
