// The analysis windows' tests over the shared main window fixture.
#pragma once

#include "ImageWindowFixture.h"

class AnalysisWindowTest : public ImageWindowFixture<> {
protected:
    // A w x h gray window with pixel (x, y) = value(x, y), reported opened.
    TMDIChild* grayWindow(
        const std::string& name, int w, int h,
        const std::function<float(int, int)>& value = [](int x, int y) { return x + 0.25f * y; }) {
        return settled(openGray(name, w, h, value));
    }
    // A w x h picture: blue x, green y, red 200.
    TMDIChild* colorWindow(const std::string& name, int w = 40, int h = 30) {
        return settled(openColor(name, w, h, [](int x, int y, uchar* p) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 200;
        }));
    }
    TMDIChild* settled(TMDIChild* c) {
        idle();
        return c;
    }
};
