// How far a long command has come, and the user's wish to stop it. Widget
// free: the engine's threads write it, the window that shows it reads it.
// parallelRows reports the rows it has done to the progress bound to the
// calling thread and looks for a cancel between its row blocks; a cancel
// ends the loop by throwing Cancelled on the calling thread. The rows a
// body computes never depend on any of this.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

namespace vexm5 {

// Thrown when the user cancelled the command. Not an Exception: no error
// box for it, and no engine's error handler takes it for a failure of its own.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The command was cancelled."; }
};

class Progress {
public:
    // The command's own steps (windows, frames); the row loops inside a step
    // move the fraction within that step.
    void setSteps(int steps) noexcept;
    void setStep(int step) noexcept;
    int steps() const noexcept { return steps_.load(std::memory_order_relaxed); }
    int step() const noexcept { return step_.load(std::memory_order_relaxed); }
    // 0..1 over all steps; never goes back within a step.
    double fraction() const noexcept;

    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // Throws Cancelled once cancel() was called.
    void throwIfCancelled() const;

    // Called by the row loops: a new loop over `rows` rows, then blocks done.
    void beginRows(long long rows) noexcept;
    void rowsDone(long long rows) noexcept;

    // For tests: called on the engine thread after each reported row block,
    // so a test can cancel at a known point.
    std::function<void()> afterBlock;

private:
    std::atomic<int> steps_{1};
    std::atomic<int> step_{0};
    std::atomic<long long> rowsTotal_{0};
    std::atomic<long long> rowsDone_{0};
    std::atomic<int> stepPermille_{0}; // the highest fraction reached in this step
    std::atomic<bool> cancelled_{false};
};

// Binds a progress to the calling thread for the scope's lifetime; scopes nest.
class ProgressScope {
public:
    explicit ProgressScope(Progress* progress) noexcept;
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Progress* previous_;
};

// The progress bound to this thread, or null.
Progress* currentProgress() noexcept;
// For loops of their own (outside parallelRows): throws Cancelled when the
// bound progress was cancelled.
void throwIfCancelled();

} // namespace vexm5
