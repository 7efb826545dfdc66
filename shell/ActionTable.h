// The program's commands as data: name, caption, category, shortcut and the
// tag that drives the idle enabling (-1 not managed, 0 always on, otherwise on
// when the tag shares a bit with the state: 1 any gray image open, 2 any colour
// image open, 4 active image gray, 8 active image colour).
#pragma once

#include <span>

struct ActionDef {
    const char* name;
    const char* caption;
    const char* category;
    const char* shortcut; // QKeySequence text, empty for none
    int tag;
    const char* hint; // empty: the caption without "&" and "..."
};

// The main list and the fixed-filter list, in the order the idle pass visits them.
std::span<const ActionDef> MainActionDefs();
std::span<const ActionDef> FilterActionDefs();

// Fixed filter code of a filter action (its index in FilterActionDefs order
// is not the code), or -1.
int FixedFilterCode(const char* actionName);

// Where the actions appear. A layout is a list of entries: an action name,
// "|" a separator, ">Caption" opens a submenu whose entries follow up to
// "<", and "#Slot" a place the frame fills itself (the recent files, the
// window list, the status bar switch, the toolbar list, the custom filter
// item, the zoom button, the help item of the popup).
struct LayoutDef {
    const char* caption;    // the menu's or toolbar's caption
    const char* objectName; // empty: none
    std::span<const char* const> entries;
};

// The menu bar's menus, in order.
std::span<const LayoutDef> MenuBarLayout();
// The toolbars, in order.
std::span<const LayoutDef> ToolbarLayout();
// The zoom level popup (toolbar button) and an image window's popup menu.
const LayoutDef& ZoomPopupLayout();
const LayoutDef& ImagePopupLayout();
