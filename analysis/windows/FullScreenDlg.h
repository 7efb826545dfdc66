// The active image's displayed picture alone on the whole screen, on black,
// until any key is pressed or Close is chosen.
#pragma once

#include <QDialog>

class ImageScrollBox;
class QColor;
class QMenu;

class TFullScreenDlg : public QDialog {
    Q_OBJECT
public:
    enum FitMode { OriginalSize, FitWhole, FitWidth, FitHeight };

    explicit TFullScreenDlg(QWidget* owner = nullptr);

    void Or1Click() { SetFit(OriginalSize); }
    void FullScreen1Click() { SetFit(FitWhole); }
    void FitWidth1Click() { SetFit(FitWidth); }
    void FitHeight1Click() { SetFit(FitHeight); }
    void Backgroundcolor1Click();
    void SetFit(FitMode mode);
    FitMode Fit() const { return fit_; }
    // The colour around the picture: the window's own and the view's.
    void SetBackground(const QColor& colour);
    QColor Background() const;

    ImageScrollBox* Image = nullptr;
    QMenu* Popup = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormShow();
    void applyFit();
    FitMode fit_ = FitWhole;
};

// View > Full Screen.
void ViewFullScreenExecute();
