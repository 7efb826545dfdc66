// Edit > FITS Header: the cards of the active image as a keyword, value and
// comment list, with Add, Update and Remove, sorting, Save As text and Print.
// The keywords the program keeps itself are protected.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QStringList>

struct Attribute_t;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMDIChild;

class THeaderWin : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1029;
    // Long enough for a HIERARCH keyword ("ESO DET DIT"): what is left of
    // an 80-character card after "HIERARCH " and a short value.
    static constexpr int KeywordMaxLength = 66;
    // Shown with their fields disabled.
    static const QStringList ProtectedKeywords;
    // Kept by the writers from the pixels: never added, changed or removed.
    static bool IsWriterKeyword(const QString& keyword);

    QTreeWidget* HeaderList = nullptr;
    QLineEdit* KeywordEdit = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QLineEdit* CommentEdit = nullptr;
    QComboBox* TypeList = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* UpdateBtn = nullptr;
    QPushButton* SaveAsBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    explicit THeaderWin(QWidget* owner = nullptr);

    // Fills the list from the active image window's cards.
    void Update();
    void HeaderListSelectItem();
    void HeaderListColumnClick(int column);
    void AddBtnClick();
    void UpdateBtnClick();
    void RemoveBtnClick();
    void SaveAsBtnClick();
    void PrintBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

    // The list's lines as they are saved and printed ("%s,%s" of the
    // keyword and the comma text of value and comment), in list order.
    QStringList Lines() const;
    Attribute_t* SelectedCard() const { return selected_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The card the fields describe; refuses a value that does not fit its
    // type or a keyword the writers keep (Exception with the message).
    Attribute_t cardFromFields() const;

    Attribute_t* selected_ = nullptr;
    int sortColumn_ = 0;
};

// Edit > FITS Header: shows the window modally.
void EditFITSHeaderExecute();
