// The program's toolbar pictograms: small SVG drawings in the resources,
// drawn by our own reader of the few SVG elements they use (path with
// M/L/H/V/C/Q/Z, line, polyline, polygon, rect, circle, ellipse, g; fill,
// stroke, stroke-width, stroke-linecap and stroke-linejoin), so no SVG
// module is needed at run time.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The drawing at side x side pixels; a null image when the file is missing
// or not an SVG drawing.
QImage RenderPictogram(const QString& path, int side);
// An icon of the drawing at the toolbar sizes.
QIcon PictogramIcon(const QString& path);
