// A main window with gray image windows built in code, for the multi-image
// dialog tests.
#pragma once

#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "Main.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A listener that keeps the image events of one code, for tests to read.
struct EventRecorder : TToolFormBase {
    explicit EventRecorder(std::uint16_t kept) : code(kept) {}
    std::uint16_t code;
    QWidget w;
    std::vector<ImageEvent_t> events;
    void ImageNotify(ImageEvent_t e) override {
        if (e.Code == code) events.push_back(e);
    }
    QWidget* FormWidget() override { return &w; }
};

class MultiImageWindows : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    // A w x h gray window named `name` whose pixel (x, y) holds value(x, y).
    TMDIChild* grayWindow(const std::string& name, int w, int h, const std::function<float(int, int)>& value) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, value(x, y));
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, 4, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    TMDIChild* constantWindow(const std::string& name, float v, int w = 8, int h = 6) {
        return grayWindow(name, w, h, [v](int, int) { return v; });
    }

    TMainForm* form = nullptr;
};
