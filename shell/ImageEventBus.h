// The listener list: tool windows and the main window register with a mask
// of event codes, and every image event reaches each listener whose mask
// shares a bit with the code, in registration order.
#pragma once

#include "ImageEvent.h"

#include <cstdint>
#include <vector>

class TToolFormBase;

struct ToolFormEntry {
    TToolFormBase* Form = nullptr;
    std::uint32_t Mask = 0;
};

class TImageEventBus {
public:
    // Adds the form, changes its mask, or (mask 0) removes it.
    void Register(TToolFormBase* form, std::uint32_t mask);
    void Notify(ImageEvent_t event);
    const std::vector<ToolFormEntry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<ToolFormEntry> entries_;
};
