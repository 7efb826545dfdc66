// The pixel values around the last click as a grid (one for a gray image,
// red, green and blue for colour), changed by Set Value, Set Color, Mean,
// Median and Paste and written back by Apply as one undoable step. Only
// the cells changed in the grid are written, at the precision they were
// computed or typed with.
#pragma once

#include "ToolForm.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TMDIChild;

class TEditPixelsDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1021;
    static constexpr std::uint32_t Mask = 292; // closing, left button down, refreshed
    static constexpr int Cols = 10, Rows = 16; // header column and row included

    explicit TEditPixelsDlg(QWidget* owner = nullptr);
    ~TEditPixelsDlg() override;

    void ImageNotify(ImageEvent_t event) override;
    void FormShow();
    void ApplyBtnClick();
    void ResetBtnClick();
    void SetValueExecute();
    void SetColorExecute();
    void MeanExecute();
    void MedianExecute();
    void CopyExecute();
    void PasteExecute();
    void RadiusAcceptText();
    // The Radius field's number after the field's own check (1 to 32): the
    // field may not have been committed when Mean or Median reads it.
    int RadiusValue();
    // A scroll bar action (QAbstractSlider::SliderAction) moving the centre.
    void HorzScrollScroll(int action);
    void VertScrollScroll(int action);
    // The pointer over cell (column, row) of a grid: reported to Child as a
    // mouse move at that image position.
    void GridMouseMove(QTableWidget* grid, int row, int column);

    int OriginX = 0, OriginY = 0;
    int HalfCols = Cols / 2, HalfRows = Rows / 2;
    int CentreX = 0, CentreY = 0;
    QPointer<TMDIChild> Child;
    std::array<int, 3> CopiedColor{}; // red, green, blue
    double CopiedValue = 0.0;

    QTabWidget* PageControl = nullptr;
    QWidget *GrayPage = nullptr, *RedPage = nullptr, *GreenPage = nullptr, *BluePage = nullptr;
    QTableWidget *GrayGrid = nullptr, *RedGrid = nullptr, *GreenGrid = nullptr, *BlueGrid = nullptr;
    QScrollBar *HorzScroll = nullptr, *VertScroll = nullptr;
    QLineEdit* Radius = nullptr;
    QCheckBox *RedChannel = nullptr, *GreenChannel = nullptr, *BlueChannel = nullptr;
    QAction *SetValue = nullptr, *SetColor = nullptr, *Mean = nullptr, *Median = nullptr, *Copy = nullptr,
            *Paste = nullptr;
    QPushButton *ApplyBtn = nullptr, *CloseBtn = nullptr, *ResetBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Cell {
        double value = 0.0; // gray value, or the colour channel's 0..255
        bool present = false;
        bool edited = false;
    };
    // [grid][row][column]: 0 gray, 1 red, 2 green, 3 blue.
    using Grid = std::array<std::array<Cell, Cols>, Rows>;

    void load(int x, int y);
    void clearGrids();
    void showCell(int grid, int row, int column);
    void setCell(int grid, int row, int column, double value);
    QTableWidget* gridOf(int grid) const;
    int visibleGrid() const;
    QList<QPoint> selectedCells(int grid) const; // (column, row) data cells
    std::array<bool, 3> checkedChannels() const;
    void meanOrMedian(bool median);

    std::array<Grid, 4> cells_{};
    QString lastRadius_ = QStringLiteral("3");
};

TEditPixelsDlg* EditPixelsDlg();
// Edit > Edit Pixels: shows the editor at pixel (5, 8) of the active window.
void EditPixelsExecute();
