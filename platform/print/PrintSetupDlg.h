// File > Print Setup and the preview's "Printer...": which printer (the
// system's printers, or a PDF file), its resolution, and the paper (size,
// orientation). OK writes the choice into the printer it was given.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

class TPrintSetupDlg : public QDialog {
    Q_OBJECT
public:
    TPrintSetupDlg(QWidget* owner, QPrinter& printer);

    // The choice in the fields, set on the printer (what OK does).
    void Apply();

    // The entry of the printer list that prints to a PDF file.
    static QString PdfEntry() { return QStringLiteral("Print to PDF file"); }

    QComboBox* PrinterName = nullptr;
    QLineEdit* FileName = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QComboBox* Resolution = nullptr;
    QComboBox* PaperSize = nullptr;
    QRadioButton* Portrait = nullptr;
    QRadioButton* Landscape = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void PrinterNameChange();
    void BrowseBtnClick();
    void fillResolutions(int current);
    bool pdfChosen() const;
    QPrinter& printer_;
};
