// The program's commands as data: name, caption, category, shortcut and the
// tag that drives the idle enabling (-1 not managed, 0 always on, otherwise on
// when the tag shares a bit with the state: 1 any gray image open, 2 any colour
// image open, 4 active image gray, 8 active image colour).
#pragma once

#include <span>

struct ActionSpec {
    const char* name;
    const char* caption;
    const char* category;
    const char* shortcut; // QKeySequence text, empty for none
    int tag;
    const char* hint; // empty: the caption without "&" and "..."
};

// The main list and the fixed-filter list, in the order the idle pass visits them.
std::span<const ActionSpec> MainActionSpecs();
std::span<const ActionSpec> FilterActionSpecs();

// Fixed filter code of a filter action (its index in FilterActionSpecs order
// is not the code), or -1.
int FixedFilterCode(const char* actionName);
