// The pixel-scale calculator's built-in lists. Only the two "User Defined"
// records change, and they keep what the user typed while the program runs.
#pragma once

#include <QString>

#include <vector>

struct ImagerRecord {
    QString Name;
    QString PixelWidth;  // micrometres
    QString PixelHeight; // micrometres
    QString CCDWidth;    // pixels
    QString CCDHeight;   // pixels
};

struct TelescopeRecord {
    QString Name;
    QString Diameter;   // millimetres
    QString FocalRatio;
};

// Record 0 "All" stands for every camera, record 1 is "User Defined".
std::vector<ImagerRecord>& ImagerTable();
// Record 0 is "User Defined".
std::vector<TelescopeRecord>& TelescopeTable();
