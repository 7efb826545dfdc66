// Pieces the display adjustment shares with the colour dialogs: the 106 x 106
// patch of the image window around its last click that their two previews
// show, and the hit tests of the endpoint sliders and curve points.
#pragma once

#include "TRect.h"

#include <QImage>
#include <QPoint>

class ImageScrollBox;
class TMDIChild;

constexpr int PreviewPatchSize = 106;

// True when (x, y) lies within 8 pixels (bounds included) of the slider point.
bool SliderHitTest(QPoint slider, int x, int y);
// The same test with 5 pixels, for the control points of a curve.
bool CurvePointHitTest(QPoint point, int x, int y);

// The patch's top-left corner in a picture of width x height: centred without
// a click (click -1), else around the click and flush with an edge it comes
// near.
QPoint PreviewPatchOrigin(double clickX, double clickY, int width, int height);

// Copies the patch of the window's displayed picture (exactly as the window
// shows it now) into both views, sets *sourceRect to its place in the picture
// and *patchRect to (0, 0, 106, 106), and returns the patch. Either view may
// be null; without a window nothing changes and a null picture is returned.
QImage GrabPreviewPatch(TMDIChild* child, ImageScrollBox* original, ImageScrollBox* preview,
                        TRect* sourceRect, TRect* patchRect);
