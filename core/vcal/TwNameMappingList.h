// A growable list of name mappings that grows and shrinks in steps. Entries
// move as objects (their strings keep their own storage), never as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vcal/TwNameMapping.h"

class TwNameMappingList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;

    // Room for size entries; growth 0 means size.
    void Init(uint8_t size, uint8_t growth);
    // Copies entry in at index (clamped to the count); false when full.
    bool Insert(const TwNameMapping& entry, uint16_t index);
    bool InsertRange(const TwNameMapping* entries, uint16_t count, uint16_t index);
    // Removes count entries from index (as many as there are).
    void RemoveRange(uint16_t index, uint16_t count);
    // Destroys the contents and takes over entries.
    void Adopt(std::vector<TwNameMapping> entries);
    void destroy() noexcept { entries_.clear(); entries_.shrink_to_fit(); }
    // Calls function on entries first .. end - 1 while it returns true;
    // nothing when first >= end or end > count.
    template <class F>
    void ForEach(uint16_t first, uint16_t end, F&& function) {
        if (first >= end || end > Count()) return;
        for (uint16_t i = first; i < end; ++i) {
            if (!function(entries_[i])) return;
        }
    }

    uint16_t Count() const noexcept { return static_cast<uint16_t>(entries_.size()); }
    size_t Capacity() const noexcept { return entries_.capacity(); }
    TwNameMapping& operator[](uint16_t index) { return entries_[index]; }
    const TwNameMapping& operator[](uint16_t index) const { return entries_[index]; }

private:
    // Capacity for count entries, rounded up to the growth step.
    void Reserve(size_t count);

    std::vector<TwNameMapping> entries_;
    uint8_t growth_ = 1;
};
