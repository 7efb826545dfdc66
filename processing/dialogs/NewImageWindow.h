// Windows that a colour command makes for its result (Blend, Combine Colors,
// Separate Colors).
#pragma once

#include <memory>
#include <string>

class CCDFile;
class QImage;
class TMDIChild;

// A new image window over doc (and a copy of picture, for the colour kinds)
// named `name` in the folder of `source` (no folder when the source has
// none). Its name is only a proposal: the document is flagged as changed and
// its first Save goes through Save As, so an existing file of that name is
// never overwritten unasked. Not yet drawn or reported.
TMDIChild* MakeResultWindow(std::unique_ptr<CCDFile> doc, const QImage* picture, char type, const std::string& name,
                            const TMDIChild* source);

// The folder part of a window's file name, with its final "/" ("" for none).
std::string FolderOf(const TMDIChild* window);
