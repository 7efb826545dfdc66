// A test fixture over the program's settings store as QSettings sees it, to
// plant stored text and inspect what was written. Every test starts empty.
#pragma once

#include "SettingsStore.h"

#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

class RawSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { raw().clear(); }
    static QSettings& raw() {
        static QSettings s(SettingsStore::Organization, SettingsStore::Application);
        s.sync();
        return s;
    }
    static void plant(const QString& key, const QString& text) {
        raw().setValue(key, text);
        raw().sync();
    }
    static QVariant stored(const QString& key) {
        raw().sync();
        return raw().value(key);
    }
};
