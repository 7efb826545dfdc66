// Row-parallel loops for the hot paths. Each body call gets a half-open row
// range and must write only those rows, so results never depend on the
// number of threads.
#pragma once

#include <functional>

namespace vexm5 {

// Calls body(begin, end) over [0, rows) split into ranges of at least
// minRows rows; runs inline when the work is too small to share.
void parallelRows(int rows, const std::function<void(int begin, int end)>& body, int minRows = 16);

} // namespace vexm5
