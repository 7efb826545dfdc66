// The pixel buffers of the engines' whole-image operations: the document's
// old pixels become the source and the document gets a buffer of the result
// size, one that an earlier operation left behind when the size matches, so
// repeated commands on large frames rewrite touched memory instead of
// faulting in fresh pages.
#pragma once

#include <memory>

class CCDFile;
namespace vexm5 {
class Image;
}

namespace enginebuffers {

// Gives doc a width x height image (contents undefined) and returns its old
// pixels. Refuses sizes outside the program's limits with its Exception; on
// any failure doc keeps its old pixels.
std::unique_ptr<vexm5::Image> TakeSource(CCDFile* doc, int width, int height);
// Keeps a source that is no longer needed for the next operation (frames up
// to 4096 x 4096; larger ones are freed at once).
void Release(std::unique_ptr<vexm5::Image> source);

} // namespace enginebuffers
