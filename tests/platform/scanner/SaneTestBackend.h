// Points SANE at its test backend alone: a folder of this process whose
// dll.conf names only "test", with a test.conf of known starting values.
// Call before the first TScanner of the process exists.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QString useSaneTestBackend() {
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        EXPECT_TRUE(dir.isValid());
        QFile dll(dir.filePath(QStringLiteral("dll.conf")));
        EXPECT_TRUE(dll.open(QIODevice::WriteOnly));
        dll.write("test\n");
        dll.close();
        QFile conf(dir.filePath(QStringLiteral("test.conf")));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("number_of_devices 2\n"
                   "mode Gray\n"
                   "depth 8\n"
                   "resolution_min 1.0\n"
                   "resolution_max 1200.0\n"
                   "resolution_quant 1.0\n"
                   "resolution 50.0\n"
                   "test-picture \"Solid black\"\n"
                   "geometry_min 0.0\n"
                   "geometry_max 200.0\n"
                   "geometry_quant 1.0\n"
                   "tl_x 0.0\n"
                   "tl_y 0.0\n"
                   "br_x 80.0\n"
                   "br_y 100.0\n");
        conf.close();
        written = true;
    }
    qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
    return dir.path();
}
