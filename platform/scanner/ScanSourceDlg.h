// Select Source: the scanners SANE finds, by vendor, model and device name;
// Select makes the chosen one the scanner's source.
#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TScanner;

class TScanSourceDlg : public QDialog {
    Q_OBJECT
public:
    explicit TScanSourceDlg(TScanner& scanner, QWidget* parent = nullptr);

    // Shows the list modally; true when a source was chosen.
    static bool Execute(TScanner& scanner, QWidget* parent);

    QTreeWidget* SourceList = nullptr;
    QPushButton* SelectBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void SelectBtnClick();

private:
    void SourceListSelectionChange();

    TScanner& scanner_;
};
