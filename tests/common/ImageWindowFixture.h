// A main window with the command table, and small gray and colour image
// windows made in code. Base is the fixture below it (::testing::Test, or
// RawSettingsTest for tests that plant settings).
#pragma once

#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "DocumentFiles.h"
#include "FileOpen.h"
#include "Main.h"

#include <QApplication>
#include <QImage>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

template <class Base = ::testing::Test> class ImageWindowFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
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
        form = nullptr;
        QApplication::processEvents();
        Base::TearDown();
    }
    void idle() {
        QApplication::processEvents();
        form->UpdateActions();
    }

    // A w x h gray window named name with pixel (x, y) = value(x, y); cards
    // may add header cards before the header is brought up to date.
    TMDIChild* openGray(const std::string& name, int w, int h, const std::function<float(int, int)>& value,
                        const std::function<void(CCDFile&)>& cards = nullptr) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                doc->data->SetPixel(x, y, value(x, y));
        if (cards) cards(*doc);
        doc->UpdateHeader(false);
        return open(new TMDIChild(form, std::move(doc), nullptr, dtFITS, false), name);
    }
    // A w x h picture of type kind whose pixel (x, y) is set by bgr(x, y, p)
    // (p[0] blue, p[1] green, p[2] red).
    TMDIChild* openColor(const std::string& name, int w, int h,
                         const std::function<void(int, int, uchar*)>& bgr, signed char kind = dtPNG) {
        QImage pic(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bgr(x, y, pic.scanLine(y) + 3 * x);
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", name, "");
        return open(new TMDIChild(form, std::move(doc), &pic, kind, false), name);
    }
    // Adds the window under name, active, and reports it opened. Events are
    // left to the caller (idle()).
    TMDIChild* open(TMDIChild* c, const std::string& name) {
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        form->MdiArea->setActiveSubWindow(c);
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    void closeWindow(TMDIChild* c) {
        c->SetModified(false);
        c->close();
        QApplication::processEvents();
    }

    TMainForm* form = nullptr;
};
