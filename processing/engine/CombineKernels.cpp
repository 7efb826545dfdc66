#include "CombineKernels.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace combine {

std::vector<std::pair<std::uint8_t, std::uint8_t>> SelectionNetwork(int count, int rank) {
    std::vector<std::pair<int, int>> full;
    // Batcher's odd-even merge sort for any count (the pairs of the next
    // power of two that stay inside the count).
    for (int p = 1; p < count; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < count; j += 2 * k)
                for (int i = 0; i < std::min(k, count - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) full.emplace_back(i + j, i + j + k);
    // Walking back from the wanted position keeps only the pairs it depends on.
    std::vector<bool> needed(static_cast<std::size_t>(count), false);
    if (rank >= 0 && rank < count) needed[static_cast<std::size_t>(rank)] = true;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> kept;
    for (auto it = full.rbegin(); it != full.rend(); ++it) {
        const auto a = static_cast<std::size_t>(it->first), b = static_cast<std::size_t>(it->second);
        if (needed[a] || needed[b]) {
            needed[a] = needed[b] = true;
            kept.emplace_back(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

int SigmaRejectStack(float* values, int count, double sigma, int maxPasses) {
    if (count < 2) return 0;
    int passes = 0;
    while (passes < maxPasses) {
        ++passes;
        double sum = 0.0;
        for (int j = 0; j < count; ++j) sum += values[j];
        const double mean = sum / count;
        double sq = 0.0;
        for (int j = 0; j < count; ++j) {
            const double d = values[j] - mean;
            sq += d * d;
        }
        const double limit = sigma * std::sqrt(sq / (count - 1));
        const float replacement = static_cast<float>(mean);
        bool changed = false;
        for (int i = 0; i + 1 < count; ++i) {
            if (values[i] - mean > limit) {
                // A replacement that rounds back to the value it replaces
                // changes nothing; counting it would never end the loop.
                if (values[i] != replacement) changed = true;
                values[i] = replacement;
            }
        }
        if (!changed) break;
    }
    return passes;
}

} // namespace combine
