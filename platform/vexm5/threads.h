// How many threads the kit's loops and the file readers use. The number can
// be set for the whole program with VEXI_THREADS (a whole number from 1), so
// a shared machine can be held to a few cores without taskset.
#pragma once

namespace vexm5 {

// VEXI_THREADS when it holds a whole number from 1 (at most 1024), else 0.
int threadSetting();

// Applies VEXI_THREADS to the kit's pool, once at start-up; without it the
// pool keeps its own count. Returns threadCount().
int applyThreadSetting();

// The threads a parallel loop of the kit runs on (at least 1).
int threadCount();

// Sets that count (at least 1); tests put back what they found with it.
void setThreadCount(int threads);

} // namespace vexm5
