#include "progress.h"

#include <algorithm>

namespace vexm5 {

namespace {
thread_local Progress* bound = nullptr;
}

void Progress::setSteps(int steps) noexcept {
    steps_.store(std::max(steps, 1), std::memory_order_relaxed);
}

void Progress::setStep(int step) noexcept {
    step_.store(std::max(step, 0), std::memory_order_relaxed);
    stepPermille_.store(0, std::memory_order_relaxed);
    rowsDone_.store(0, std::memory_order_relaxed);
    rowsTotal_.store(0, std::memory_order_relaxed);
}

double Progress::fraction() const noexcept {
    const int n = steps();
    const double within = stepPermille_.load(std::memory_order_relaxed) / 1000.0;
    return std::clamp((std::min(step(), n - 1) + within) / n, 0.0, 1.0);
}

void Progress::throwIfCancelled() const {
    if (cancelled()) throw Cancelled();
}

void Progress::beginRows(long long rows) noexcept {
    rowsDone_.store(0, std::memory_order_relaxed);
    rowsTotal_.store(std::max(rows, 1LL), std::memory_order_relaxed);
}

void Progress::rowsDone(long long rows) noexcept {
    const long long done = rowsDone_.fetch_add(rows, std::memory_order_relaxed) + rows;
    const long long total = std::max(rowsTotal_.load(std::memory_order_relaxed), 1LL);
    const int permille = static_cast<int>(std::min(done, total) * 1000 / total);
    int seen = stepPermille_.load(std::memory_order_relaxed);
    while (permille > seen && !stepPermille_.compare_exchange_weak(seen, permille, std::memory_order_relaxed)) {
    }
    if (afterBlock) afterBlock();
}

ProgressScope::ProgressScope(Progress* progress) noexcept : previous_(bound) {
    bound = progress;
}

ProgressScope::~ProgressScope() {
    bound = previous_;
}

Progress* currentProgress() noexcept {
    return bound;
}

void throwIfCancelled() {
    if (bound) bound->throwIfCancelled();
}

} // namespace vexm5
