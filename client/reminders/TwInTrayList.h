// The receiver's in-trays, in the order they were made.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "client/reminders/TwInTray.h"

class TwInTrayList {
public:
    size_t GetCount() const { return trays_.size(); }
    TwInTray* At(size_t index) const { return index < trays_.size() ? trays_[index].get() : nullptr; }
    void Append(std::unique_ptr<TwInTray> tray) { trays_.push_back(std::move(tray)); }
    // Deletes the in-trays of the slots [start, start + count) that exist
    // and removes the slots.
    void Remove(size_t start, size_t count);

private:
    std::vector<std::unique_ptr<TwInTray>> trays_;
};
