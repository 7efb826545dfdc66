// View > Preferences: the display defaults, the tool windows opened at
// start-up, the FITS and SBIG header defaults and the e-mail defaults, copied
// from the main window's settings when shown and back into them on OK.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
struct TSettings;

class TPreferencesDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1014;

    QTabWidget* Options = nullptr;
    // Display
    QComboBox* DisplayColorPalette = nullptr;
    QCheckBox* DisplayDithering = nullptr;
    QRadioButton* DisplayTransferFunction[6] = {};
    QComboBox* DisplayStretch = nullptr;
    // Tools
    QCheckBox* StartupMagnifier = nullptr;
    QCheckBox* StartupLineProfile = nullptr;
    QCheckBox* StartupRadialProfile = nullptr;
    QCheckBox* StartupSurfacePlot = nullptr;
    QCheckBox* StartupHistogram = nullptr;
    QCheckBox* StartupStatistics = nullptr;
    // FITS
    QLineEdit* FitsOriginEdit = nullptr;
    QLineEdit* FitsObserverEdit = nullptr;
    QLineEdit* FitsInstrumentEdit = nullptr;
    QLineEdit* FitsTelescopeEdit = nullptr;
    QLineEdit* FitsAuthorEdit = nullptr;
    QLineEdit* FitsReferenceEdit = nullptr;
    // SBIG
    QLineEdit* SbigObserverEdit = nullptr;
    QLineEdit* SbigNoteEdit = nullptr;
    QLineEdit* SbigUser1Edit = nullptr;
    QLineEdit* SbigUser2Edit = nullptr;
    QLineEdit* SbigUser3Edit = nullptr;
    QLineEdit* SbigUser4Edit = nullptr;
    // E-mail
    QLineEdit* EmailHostEdit = nullptr;
    QLineEdit* EmailUserIDEdit = nullptr;
    QLineEdit* EmailFromEdit = nullptr;
    QLineEdit* EmailCCEdit = nullptr;
    QLineEdit* EmailBCCEdit = nullptr;

    QPushButton* HelpBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The settings edited; the main window's when none is given.
    explicit TPreferencesDlg(QWidget* owner = nullptr, TSettings* settings = nullptr);

    void LoadControls();
    void StoreControls();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    TSettings* settings_;
};

// View > Preferences: shows the dialog modally.
void ShowPreferencesDlg();
