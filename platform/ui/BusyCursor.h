// Shows the program's busy cursor for the guard's lifetime. Guards nest: the
// cursor comes back only when the outermost one ends, also when an exception
// passes through.
#pragma once

class QCursor;

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // The program's own hourglass, drawn once per call (it is tiny).
    static QCursor cursor();
};
