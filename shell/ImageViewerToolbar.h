// The "Image Viewer" toolbar: the display settings of the active gray window
// (screen stretch and its endpoints, transfer function, palette, dither,
// inversion). Its handlers render the window again but take no undo
// snapshot, set no changed flag and report no change.
#pragma once

#include <QString>
#include <QToolBar>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TMDIChild;
struct TSettings;

class TImageViewerToolbar : public QToolBar {
    Q_OBJECT
public:
    QComboBox* Stretch = nullptr;
    QLineEdit* EndpointBlack = nullptr;
    QLineEdit* EndpointWhite = nullptr;
    QComboBox* TransferFunctionList = nullptr;
    QComboBox* ColorPaletteList = nullptr;
    QCheckBox* ImageDither = nullptr;
    QCheckBox* ImageInvert = nullptr;

    // activeChild finds the window the controls act on; adjustDisplay is the
    // View > Adjust Display action placed among the controls.
    TImageViewerToolbar(QWidget* parent, QAction* adjustDisplay, std::function<TMDIChild*()> activeChild);

    // The controls show the window's display settings.
    void Reload(TMDIChild* child);
    // The controls show the stored display defaults (palette, transfer
    // function, dither).
    void ShowDefaults(const TSettings& settings);

    // Handlers, named as the toolbar's events.
    void StretchItemClick();
    void ImageTransferFunctionItemClick();
    void ImageColorPaletteItemClick();
    void ImageInvertPaletteClick();
    void ImageDitheringClick();
    // The endpoint edits' accept-text handlers: *text may be replaced; the
    // result says whether the entry is accepted.
    bool EndpointBlackAcceptText(QString* text);
    bool EndpointWhiteAcceptText(QString* text);

private:
    TMDIChild* activeGray() const;
    bool acceptEndpoint(QString* text, bool black);
    std::function<TMDIChild*()> activeChild_;
};
