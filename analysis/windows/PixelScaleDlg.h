// Pixel scale and field of view of a camera (or every camera) behind a
// telescope, from the built-in lists or the user's own values.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct TSettings;

// Angular size of one pixel in arc seconds and the field in arc minutes.
struct PixelScaleResult {
    double ScaleX = 0, ScaleY = 0; // arc seconds per pixel
    double FovWidth = 0, FovHeight = 0; // arc minutes
};

class TPixelScaleDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1015;

    // Reads the user's records from the settings; stores them back when
    // destroyed.
    TPixelScaleDlg(QWidget* owner, TSettings& settings);
    ~TPixelScaleDlg() override;

    // Pixel sizes in micrometres, sensor sizes in pixels, focal length in
    // millimetres; throws Exception when a size or the focal length is not
    // greater than 0.
    static PixelScaleResult Calculate(double pixelWidth, double pixelHeight, double ccdWidth, double ccdHeight,
                                      double focalLength);

    void Compute();
    void SaveAsBtnClick();

    QComboBox* ImagerType = nullptr;
    QComboBox* TelescopeType = nullptr;
    QLineEdit* ImagerPixelWidth = nullptr;
    QLineEdit* ImagerPixelHeight = nullptr;
    QLineEdit* ImagerCCDWidth = nullptr;
    QLineEdit* ImagerCCDHeight = nullptr;
    QLineEdit* TelescopeDiameter = nullptr;
    QLineEdit* TelescopeFocalRatio = nullptr;
    QLineEdit* TelescopeFocalLength = nullptr;
    QTreeWidget* Results = nullptr;
    QPushButton* ComputeBtn = nullptr;
    QPushButton* SaveAsBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void ImagerTypeChange();
    void TelescopeTypeChange();
    void imagerFieldChanged();
    void telescopeFieldChanged();
    void addRow(int record, float focalLength);
    // A row for a record whose numbers do not compute: its name, empty
    // cells, red, the reason as its tooltip.
    void addBadRow(int record, const QString& reason);

    TSettings& settings_;
    bool loading_ = false;
};

// Tools > Pixel Scale and FOV.
void ToolsPixelScaleExecute();
