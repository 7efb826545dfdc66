#include "SaneTestBackend.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

// The test backend stops its reader thread with pthread_cancel after making
// the thread asynchronously cancellable, and a cancel that lands inside the
// thread's malloc, free or exit leaves glibc's allocator locked: the scan then
// hangs in sane_cancel. Test processes keep every thread's cancellation
// deferred, so the reader stops at its next write or sleep, holding nothing.
extern "C" int pthread_setcanceltype(int type, int* oldtype) {
    using Real = int (*)(int, int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    (void)type;
    return real(PTHREAD_CANCEL_DEFERRED, oldtype);
}

QString useSaneTestBackend() {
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
