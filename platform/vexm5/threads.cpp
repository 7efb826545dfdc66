#include "threads.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vexm5 {

int threadSetting() {
    const char* text = std::getenv("VEXI_THREADS");
    if (!text || !*text) return 0;
    int n = 0;
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, n);
    if (ec != std::errc() || at != end || n < 1) return 0;
    return std::min(n, 1024);
}

int applyThreadSetting() {
    if (const int n = threadSetting(); n > 0) setThreadCount(n);
    return threadCount();
}

int threadCount() { return std::max(1, cv::getNumThreads()); }

void setThreadCount(int threads) { cv::setNumThreads(std::max(1, threads)); }

} // namespace vexm5
