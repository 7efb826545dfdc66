// The results page of the photometry and measure dialogs: a plain-text
// report without word wrap, saved as a text file, printed under a document
// title through the text report printer, copied and selected.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

class TReportPage : public QWidget {
    Q_OBJECT
public:
    TReportPage(const QString& printTitle, QWidget* parent = nullptr);

    void SetLines(const QStringList& lines);
    QStringList Lines() const;

    // Asks for a file ("ASCII Text(*.txt)", extension txt) and writes the
    // lines; an error is shown and the report stays.
    void SaveBtnClick();
    // Prints every line in "Courier New": the button to the shared printer
    // behind the progress window, Print at once to the printer given.
    void PrintBtnClick();
    void Print(QPrinter& printer) const;
    void CopyBtnClick();
    void SelectAllBtnClick();

    QPlainTextEdit* Results = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* SelectAllBtn = nullptr;

private:
    QString printTitle_;
};
