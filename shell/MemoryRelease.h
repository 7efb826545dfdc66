#pragma once
// Gives freed memory back to the system after an image window closes. The C
// library keeps large freed blocks for reuse once its adaptive threshold has
// grown past them, so memory stayed resident (1.5 GB after 120 closed 2048²
// windows) although nothing held it any more.

// Asks, once per turn of the event loop however many windows close, for the
// freed memory to be returned when control is back in the loop (the window's
// document is freed after its destructor body has run).
void ScheduleMemoryRelease();

// Returns the freed memory now.
void ReleaseFreedMemory();
