// A main window with its command rows and small image windows built in code,
// for driving the processing commands as a user does.
#pragma once

#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileOpen.h"
#include "ImageEvent.h"
#include "ImageWindowFixture.h"
#include "Main.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CommandTest : public ImageWindowFixture<> {
protected:
    // A w x h gray window whose pixel (x, y) holds x + 0.25 * y.
    TMDIChild* grayWindow(int w = 40, int h = 30, const std::string& name = "gray.fit") {
        TMDIChild* c = openGray(name, w, h, [](int x, int y) { return x + 0.25f * y; });
        QApplication::processEvents();
        return c;
    }
    // A w x h colour window: blue = x, green = y, red = 200.
    TMDIChild* colorWindow(int w = 40, int h = 30, const std::string& name = "color.png") {
        TMDIChild* c = openColor(name, w, h, [](int x, int y, uchar* p) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = uchar(200);
        });
        QApplication::processEvents();
        return c;
    }
    static std::vector<float> pixels(const TMDIChild* c) {
        const CCDData& d = *c->File->data;
        return std::vector<float>(d.Pixels(), d.Pixels() + d.count);
    }
    static std::vector<std::string> cards(const TMDIChild* c) {
        std::vector<std::string> out;
        for (const auto& card : c->File->header->cards)
            out.push_back(card->keyword + "=" + card->value);
        return out;
    }
    QString undoText() const { return form->Action(QStringLiteral("EditUndo"))->text(); }
};
