// The six panels of the main window's status bar: messages, cursor X and Y,
// the value under the cursor, the zoom and the region of interest.
#pragma once

#include "TRect.h"

#include <QString>

class QLabel;
class QStatusBar;

class TStatusPanels {
public:
    static constexpr int Count = 6;

    explicit TStatusPanels(QStatusBar* bar);

    QLabel* Panel(int i) const { return panels_[i]; }
    void ShowGray(int x, int y, float value, double zoom, const TRect& selection);
    void ShowColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection);
    // Only the region (after a crop or a new selection).
    void ShowRegion(const TRect& selection);
    // Empties the cursor, value, zoom and region panels (no window left).
    void Clear();
    static QString RegionText(const TRect& selection);

private:
    void showCursor(int x, int y, double zoom, const TRect& selection);
    QLabel* panels_[Count] = {};
};
