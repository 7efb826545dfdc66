// The open images as automation clients see them: a collection filled once
// from the image windows open at that moment, walked by index or by its own
// cursor, and one document object per window that tells its caption.
#pragma once

#include "Exception.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <vector>

class TMDIChild;

// A bad argument of an automation call (the client gets the bus's
// invalid-argument error).
class EInvalidArg : public Exception {
public:
    using Exception::Exception;
};
// A member the objects do not offer.
class ENotImpl : public Exception {
public:
    using Exception::Exception;
};

class TDocumentImpl {
public:
    void SetChild(TMDIChild* child);
    // The window's caption, read now; a closed window raises Exception.
    QString Name() const;

private:
    // Guarded: a window closed after the collection was filled is never read.
    QPointer<TMDIChild> Child;
};

class TDocumentsImpl {
public:
    std::vector<std::shared_ptr<TDocumentImpl>> Items;
    std::size_t Cursor = 0;

    // One document per image window of the main window, in the frame's order.
    void Fill();
    int Count() const { return static_cast<int>(Items.size()); }
    // Index must hold a 16- or 32-bit integer below Count (EInvalidArg);
    // a negative one is the conversion error (Exception).
    std::size_t Item(const QVariant& index) const;
    // At most one element a call: the document's position in Items, or none
    // at the end (the caller answers "no more"). More than one: EInvalidArg.
    std::vector<std::size_t> Next(unsigned count);
    // Moves one element on whatever the count; EInvalidArg when it reaches
    // or stands at the end.
    void Skip(unsigned count);
    void Reset() { Cursor = 0; }
};
