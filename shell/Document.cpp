#include "Document.h"

#include "ChildWin.h"
#include "Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaType>

#include <algorithm>

void TDocumentImpl::SetChild(TMDIChild* child) { Child = child; }

QString TDocumentImpl::Name() const {
    if (!Child) throw Exception("The image window of this document was closed.");
    return Child->windowTitle();
}

void TDocumentsImpl::Fill() {
    Items.clear();
    Cursor = 0;
    if (!MainForm) return;
    // The frame's own order: the window on top first.
    for (TMDIChild* c : MainForm->ChildrenInWindowOrder()) {
        auto doc = std::make_shared<TDocumentImpl>();
        doc->SetChild(c);
        Items.push_back(std::move(doc));
    }
}

std::size_t TDocumentsImpl::Item(const QVariant& index) const {
    const int type = index.metaType().id();
    if (type != QMetaType::Short && type != QMetaType::Int)
        throw EInvalidArg("The index must be a 16- or 32-bit integer.");
    const int value = index.toInt();
    if (value < 0) throw Exception("Invalid variant type conversion");
    if (value >= Count()) throw EInvalidArg("The index is out of range.");
    return static_cast<std::size_t>(value);
}

std::vector<std::size_t> TDocumentsImpl::Next(unsigned count) {
    if (count > 1) throw EInvalidArg("At most one element can be fetched at a time.");
    if (count == 0 || Cursor >= Items.size()) return {};
    return {Cursor++};
}

void TDocumentsImpl::Skip(unsigned) {
    if (Cursor < Items.size()) ++Cursor;
    if (Cursor >= Items.size()) throw EInvalidArg("The end of the collection was reached.");
}
