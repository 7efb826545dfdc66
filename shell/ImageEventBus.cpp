#include "ImageEventBus.h"

#include "ToolForm.h"

void TImageEventBus::Register(TToolFormBase* form, std::uint32_t mask) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->Form != form) continue;
        if (mask != 0)
            it->Mask = mask;
        else
            entries_.erase(it);
        return;
    }
    if (mask != 0) entries_.push_back(ToolFormEntry{form, mask});
}

void TImageEventBus::Notify(ImageEvent_t event) {
    // The count is read again at every step: a listener may register or
    // unregister from inside its own handler.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ToolFormEntry e = entries_[i];
        if (e.Mask & event.Code) e.Form->ImageNotify(event);
    }
}
