// The Filter menu's nineteen fixed filters: one routine for all of them.
#pragma once

class TMDIChild;

// Runs fixed filter `code` (FixedFilterCode 0..18) on the window (the active
// image window when null) under the undo caption "Fixed Filter". A code out
// of range, or despeckle (18) on a colour picture, does nothing at all.
// Returns true when the image was changed.
bool ApplyFixedFilter(int code, TMDIChild* child = nullptr);
