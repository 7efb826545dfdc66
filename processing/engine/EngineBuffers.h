// The pixel buffers of the engines' whole-image operations: the document's
// old pixels become the source and the document gets a buffer of the result
// size, one that an earlier operation left behind when the size matches, so
// repeated commands on large frames rewrite touched memory instead of
// faulting in fresh pages.
//
// Every buffer the engines keep between commands (this spare, the filters'
// scratch images) holds at most KeepLimitBytes, as the command frame's spare
// copy does, and all of them are given back by ReleaseAll when the last
// image window closes.
#pragma once

#include <cstddef>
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
// Keeps a source that is no longer needed for the next operation (up to
// KeepLimitBytes; larger ones are freed at once).
void Release(std::unique_ptr<vexm5::Image> source);

// The most one kept buffer may hold: 256 MB.
constexpr std::size_t KeepLimitBytes = std::size_t{256} << 20;
// Registers a function that frees a buffer kept between commands.
void AddKeeper(void (*release)());
// Frees every kept buffer (this unit's spare and each registered keeper's).
void ReleaseAll();
// Bytes held by the kept buffers right now (for tests and benchmarks).
std::size_t KeptBytes();
// Registers a function that tells how many bytes a keeper holds.
void AddKeptBytes(std::size_t (*held)());

} // namespace enginebuffers
