// File > Print: the active image window's displayed picture on a preview
// page, with copies, scale, orientation and margins; OK prints it.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QRect>

class QDoubleSpinBox;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TPagePrinter;

class TPrintPreviewDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    TPrintPreviewDlg(QWidget* owner, QPrinter& printer);

    // Records the one page again from the active image window.
    void RenderPreview();
    // Where a picture of that size lands on the page, in printer pixels
    // from the printable area's corner.
    static QRect Destination(QPoint origin, QSize picture, double scale);

    TPagePrinter* PagePrinter = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* PrinterBtn = nullptr;
    QSpinBox* Copies = nullptr;
    QDoubleSpinBox* Magnify = nullptr;
    QRadioButton* Landscape = nullptr;
    QRadioButton* Portrait = nullptr;
    QDoubleSpinBox* LeftMargin = nullptr;
    QDoubleSpinBox* RightMargin = nullptr;
    QDoubleSpinBox* TopMargin = nullptr;
    QDoubleSpinBox* BottomMargin = nullptr;
    int Renders = 0; // pages recorded so far

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MarginChanged(const QDoubleSpinBox* field, double value);
    void FormShow();
    void PrinterBtnClick();
    QPrinter& printer_;
    bool showing_ = false;
};

// The shared printer: the one Print Setup chose, else the system's default
// printer, else a PDF file.
QPrinter& OutputPrinter();
void FilePrintExecute();
