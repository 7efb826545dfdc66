// The window of one image inside the main window's multiple-document area. It
// owns the image's document and undo store, shows the picture in an
// ImageScrollBox, keeps the selection and the last left click, and reports
// what happens to it to the main window.
#pragma once

#include "MessageService.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QImage>
#include <QMdiSubWindow>

#include <cstdint>
#include <memory>
#include <string>

class CCDFile;
class CCDHistory;
class ImageScrollBox;

class TMDIChild : public TToolForm<QMdiSubWindow> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1036;

    ImageScrollBox* Image = nullptr;
    std::string FileName;
    // A window a command made ("New.bmp", "m42-R.fit"): the name is only a
    // proposal, so its first Save goes through Save As.
    bool SaveAsFirst = false;
    std::unique_ptr<CCDHistory> History;
    double LastClickX = -1.0;
    double LastClickY = -1.0;
    char ImageType = 0;
    TRect Selection;
    std::unique_ptr<CCDFile> File;

    // An empty window to be filled by CopyFrom.
    TMDIChild(QWidget* owner, char imageType, bool showView);
    // A window for a loaded document; a picture is copied (colour types only)
    // and brought to 24-bit colour.
    TMDIChild(QWidget* owner, std::unique_ptr<CCDFile> document, const QImage* picture, char imageType,
              bool refresh);
    ~TMDIChild() override;

    static bool IsGrayType(char type) { return type == 4 || type == 7; }
    bool IsGray() const { return IsGrayType(ImageType); }
    // The colour picture (colour windows) or the rendering (gray windows).
    QImage& Picture();
    // Image size: the pixel store's for gray windows, the picture's otherwise.
    QSize ImageSize() const;

    void CopyFrom(TMDIChild* source);
    void SaveUndoState(const QString& caption);
    void Undo();
    void Redo();
    void RefreshImage(bool visible);
    void Notify(std::uint16_t code, int x, int y);
    void FitToImage();
    // Widens the window, within the room the workspace has to its right, so
    // that its caption is not cut.
    void WidenForCaption();
    void SetZoom(float percent);
    void ToggleDragCursor();
    // Displayed pixels to image pixels at the current zoom.
    void ViewToImage(double x, double y, int* column, int* row) const;

    // Sets the changed flag of the document header.
    void SetModified(bool modified);
    bool Modified() const;

    // Activation by the frame: sets the mouse mode and reports code 16.
    void FormActivate();
    // The question "Save changes to" this window; one of a series offers
    // "Yes to All" and "No to All" beside Yes, No and Cancel.
    enum class Series { Alone, OneOfMany };
    MessageService::Answer AskSaveChanges(Series series);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init(bool showView);
    void ImageImageMouseDown(Qt::MouseButton button, double x, double y);
    void ImageImageMouseMove(double x, double y);
    void ImageImageMouseUp();
    void ImageRubberbandChange(const QRect& band);
    bool FormCloseQuery();
    void FormClose();
    void updateUndoActions();
    bool closed_ = false;
};
