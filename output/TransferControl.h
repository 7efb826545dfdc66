// What a transfer running on a worker thread shares with the window that
// started it: a cancel flag the window sets, and a report the worker calls
// as the transfer moves on (from the worker thread, so it must only post).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct TransferControl {
    enum class Phase : std::uint8_t { Resolved, Connected, Packet };

    std::atomic<bool> Cancelled{false};
    // amount: bytes moved so far for Packet, 0 otherwise.
    std::function<void(Phase, std::int64_t amount)> Report;

    void report(Phase phase, std::int64_t amount = 0) const {
        if (Report) Report(phase, amount);
    }
};
