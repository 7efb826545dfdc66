#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace {
bool pending = false;
} // namespace

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void ScheduleMemoryRelease() {
    if (pending || !QCoreApplication::instance()) return;
    pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        ReleaseFreedMemory();
    });
}
