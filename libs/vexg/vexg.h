// vexg: geometry helpers with plain C linkage (rectangle clipping, regions of
// interest, rotated bounding boxes, transformed corners, profile widths).
#pragma once

#include "vexm5.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXG_API __attribute__((visibility("default")))
#else
#define VEXG_API
#endif

// left, top, right, bottom; image rectangles have right and bottom exclusive.
typedef struct VexgRect {
    int left, top, right, bottom;
} VexgRect;

typedef struct VexgPoint {
    double x, y;
} VexgPoint;

// Corners in the order top-left, top-right, bottom-right, bottom-left.
typedef struct VexgQuad {
    VexgPoint p[4];
} VexgQuad;

typedef struct RectTransform_t {
    double centerX, centerY;
    double shiftX, shiftY;
    double scale;
    double angle; // radians
    VexgQuad quad; // written by _TransformRect
} RectTransform_t;

VEXG_API int _imstat_x_for_y_between_2_points(int x1, float y1, int x2, float y2, float y, float* x);
VEXG_API float _get_fullwidth_on_y_linear(float* a, int n, int i0, float level);
VEXG_API VexgRect _AdjustRectBounds(const VexgRect* bounds, const VexgRect* rect);
VEXG_API VexgRect _PointsToRect(VexgPoint p1, VexgPoint p2);
VEXG_API VexgQuad _PointsToQuad(VexgPoint p1, VexgPoint p2);
// The caller owns the region and releases it with _FreeROI.
VEXG_API vexm5::ROI* _RectToROI(VexgRect rect);
VEXG_API void _FreeROI(vexm5::ROI* roi);
VEXG_API VexgRect _BoundingRect(VexgRect rect, double angle, int* dx, int* dy);
VEXG_API void _TransformRect(VexgRect rect, RectTransform_t* t);

#ifdef __cplusplus
}
#endif
