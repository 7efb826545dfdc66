// Tools > File Viewer: any file read-only, as a hex dump or as text, copied
// and printed line by line through the report printer.
#pragma once

#include "ToolForm.h"

#include <QWidget>

class QAction;
class QComboBox;
class QPrinter;
class QRadioButton;
class QToolBar;
class TFileViewControl;

class TFileViewerDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1032;

    explicit TFileViewerDlg(QWidget* owner = nullptr);

    void OpenFile(const QString& fileName);
    void FileOpenExecute();
    void PrintExecute();
    // Prints what is shown on the printer (no dialog); throws Exception.
    void PrintTo(QPrinter& printer);
    void FontSizeItemClick(int index);

    TFileViewControl* OvcFileViewer = nullptr;
    QToolBar* ToolBar = nullptr;
    QComboBox* FontSize = nullptr;
    QRadioButton* BinaryMode = nullptr;
    QRadioButton* TextMode = nullptr;
    QAction* OpenAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* HelpAction = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

TFileViewerDlg* FileViewerDlg();
void ToolsFileViewerExecute();
