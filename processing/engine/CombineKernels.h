// The per-pixel pieces of combining, kept apart from the document so tests and
// benchmarks can reach them: the median selection network and the sigma
// rejection of one pixel's stack of values.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace combine {

// Compare-exchange pairs (lower index gets the smaller value) that bring the
// value of rank `rank` (0 = smallest) of `count` values into that position.
// A sorting network pruned to what that one position depends on; the same
// pairs for the same count every time, so results never depend on threads.
std::vector<std::pair<std::uint8_t, std::uint8_t>> SelectionNetwork(int count, int rank);

// The rank the program's median takes for count values: the middle one for an
// odd count, the lower of the two middle ones for an even count.
inline int MedianRank(int count) { return count % 2 ? count / 2 : count / 2 - 1; }

// The largest stack (images plus the master) the median takes through a
// selection network; the networks index values with bytes. Larger stacks
// select pixel by pixel.
constexpr int MaxNetworkStack = 256;

// One-sided sigma rejection over values[0..count-1], whose last entry is the
// master's value and is never replaced: each pass takes the mean and the
// sample standard deviation of all values, then replaces every other value
// lying more than sigma deviations above the mean by the mean (as float).
// Passes repeat until one changes no stored value, at most maxPasses times.
// Returns the passes run. The values keep their places.
int SigmaRejectStack(float* values, int count, double sigma, int maxPasses);

constexpr int MaxRejectionPasses = 1000;

} // namespace combine
