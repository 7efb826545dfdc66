// Multi-Image > Repair: the bad-pixel map (columns, points and rows), its map
// files, and the repair of every ticked gray image. Modeless: one dialog for
// the program's run, the map kept between showings.
#pragma once

#include "BadPixelMap.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class TMDIChild;

class TRepairDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1048;

    QComboBox* Type = nullptr;
    QSpinBox* X = nullptr;
    QSpinBox* Y = nullptr;
    QSpinBox* Begin = nullptr;
    QSpinBox* End = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* UpdateBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QTreeWidget* MapList = nullptr;
    QLineEdit* Name = nullptr;
    QPushButton* OpenBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    QListWidget* ImageListBox = nullptr;
    QPushButton* SelectAllBtn = nullptr;
    QPushButton* UnselectAllBtn = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TRepairDlg(QWidget* owner = nullptr);

    void FormShow();
    void ApplyBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void ClearBtnClick();
    void AddBtnClick();
    void UpdateBtnClick();
    void RemoveBtnClick();
    void MapListSelectItem();
    void MapListColumnClick(int column);
    void RefreshBtnClick();
    void SelectAllBtnClick();
    void UnselectAllBtnClick();

    // The map as listed, top to bottom.
    std::vector<BadPixelEntry> Entries() const;
    void SetEntries(const std::vector<BadPixelEntry>& entries);
    // The window of a line of the image list; null once it has closed.
    TMDIChild* ImageWindow(int line) const;

private:
    void addEntry(const BadPixelEntry& e);
    BadPixelEntry fieldEntry() const;

    int sortColumn_ = 0;
    std::vector<QPointer<TMDIChild>> windows_;
};

void MultipleImageRepairExecute();
// The dialog of this run, or null before the first use.
TRepairDlg* RepairDialog();
