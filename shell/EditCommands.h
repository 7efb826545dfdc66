// The bodies of the Edit menu's image commands; each works on the active
// image window and does nothing without one (Paste makes a new window).
#pragma once

void DoCut();
void DoCopy();
void DoPaste();
void DoCrop();
void DoFlip();
void DoMirror();
