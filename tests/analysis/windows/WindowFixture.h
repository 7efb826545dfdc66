// A main window with the command table and small gray and colour image
// windows made in code, for the analysis windows' tests.
#pragma once

#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileOpen.h"
#include "Main.h"

#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class AnalysisWindowTest : public ::testing::Test {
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
    // A w x h gray window with pixel (x, y) = value(x, y), reported opened.
    TMDIChild* grayWindow(
        const std::string& name, int w, int h,
        const std::function<float(int, int)>& value = [](int x, int y) { return x + 0.25f * y; }) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                doc->data->SetPixel(x, y, value(x, y));
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        return add(c, name);
    }
    // A w x h picture: blue x, green y, red 200.
    TMDIChild* colorWindow(const std::string& name, int w = 40, int h = 30) {
        QImage pic(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar* p = pic.scanLine(y) + 3 * x;
                p[0] = uchar(x);
                p[1] = uchar(y);
                p[2] = 200;
            }
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", name, "");
        return add(new TMDIChild(form, std::move(doc), &pic, dtPNG, false), name);
    }
    TMDIChild* add(TMDIChild* c, const std::string& name) {
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        form->MdiArea->setActiveSubWindow(c);
        c->Notify(ieFileOpened, 0, 0);
        QApplication::processEvents();
        form->UpdateActions();
        return c;
    }
    void closeWindow(TMDIChild* c) {
        c->SetModified(false);
        c->close();
        QApplication::processEvents();
    }

    TMainForm* form = nullptr;
};
