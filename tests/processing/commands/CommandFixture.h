// A main window with its command rows and small image windows built in code,
// for driving the processing commands as a user does.
#pragma once

#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileOpen.h"
#include "ImageEvent.h"
#include "Main.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children())
            c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    // A w x h gray window whose pixel (x, y) holds x + 0.25 * y.
    TMDIChild* grayWindow(int w = 40, int h = 30, const std::string& name = "gray.fit") {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                doc->data->SetPixel(x, y, x + 0.25f * y);
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        QApplication::processEvents();
        return c;
    }
    // A w x h colour window: blue = x, green = y, red = 200.
    TMDIChild* colorWindow(int w = 40, int h = 30, const std::string& name = "color.png") {
        QImage pic(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar* p = pic.scanLine(y) + 3 * x;
                p[0] = uchar(x);
                p[1] = uchar(y);
                p[2] = uchar(200);
            }
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", name, "");
        auto* c = new TMDIChild(form, std::move(doc), &pic, dtPNG, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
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

    TMainForm* form = nullptr;
};
