// Analyze > Blink: the open images shown one after another in one view at a
// steady rate, in the chosen order, so that whatever moved catches the eye.
// No image is changed: each frame is the window's displayed picture, shared,
// not copied.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class PreviewPane;
class QComboBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TMDIChild;

struct Blink_ {
    QPointer<TMDIChild> window;
    bool selected = true;
};

class TBlinkDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1024;

    PreviewPane* Preview = nullptr;
    QToolButton* PlayBtn = nullptr;
    QToolButton* StopBtn = nullptr;
    QListWidget* ImageListBox = nullptr;
    QPushButton* SelectBtn = nullptr;
    QPushButton* BitBtn1 = nullptr; // Select All
    QPushButton* BitBtn2 = nullptr; // Unselect All
    QComboBox* SortBy = nullptr;
    QGroupBox* BlinkRateGrp = nullptr;
    QSpinBox* FrameRate = nullptr;
    QTimer* Timer = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TBlinkDlg(QWidget* owner = nullptr);
    ~TBlinkDlg() override;

    void FormShow();
    void CloseBtnClick();
    void HelpBtnClick();
    void PlayBtnClick();
    void StopBtnClick();
    void TimerTimer();
    void SelectBtnClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void ImageListBoxClick(QListWidgetItem* item);
    void SortByChange();
    void FrameRateValueChanged();

    const std::vector<Blink_>& Images() const { return images_; }
    int CurrentIndex() const;
    bool Playing() const;
    // The window whose picture the view shows; null when none.
    TMDIChild* ShownWindow() const;
    // trunc(1000 / frames per second).
    static int IntervalFor(int framesPerSecond) { return 1000 / framesPerSecond; }
    // The three orders: 0 caption (byte order), 1 file time, 2 observation time.
    static void SortImages(std::vector<Blink_>& images, int key);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillListBox();
    void showFrame();
    void showWindow(TMDIChild* window);
    void previewMouseMove(double x, double y);

    std::vector<Blink_> images_;
    std::vector<QPointer<TMDIChild>> playList_;
    int playPosition_ = 0;
    int lastPlayed_ = -1;
    QPointer<TMDIChild> shown_;
};

void AnalyzeBlinkExecute();
