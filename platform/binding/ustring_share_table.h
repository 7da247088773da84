// Texts that repeat across the objects of one load (the calendar owner's
// name and address on every item, a time zone, a location) kept once and
// shared. A text is shared from the second time it is met: the table then
// holds a copy in a block of its own and hands that out, so a shared text
// never keeps another object's block alive. The table is a fixed array of
// slots chosen by a hash of the text, so its memory is bounded whatever the
// load holds; a slot that holds a shared text keeps it for the table's life,
// and a text whose slot is taken is simply not shared. A table belongs to
// one thread; the texts it hands out, like all texts, may cross threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/binding/ustring.h"

namespace binding {

class UStringShareTable {
public:
    static constexpr size_t kDefaultSlots = 4096;

    // slots is rounded up to a power of two.
    explicit UStringShareTable(size_t slots = kDefaultSlots);
    UStringShareTable(const UStringShareTable&) = delete;
    UStringShareTable& operator=(const UStringShareTable&) = delete;
    ~UStringShareTable();

    // True, with out set to the shared text equal to units, when units were
    // met before; otherwise notes them and returns false. Only texts longer
    // than the inline limit are worth it; shorter ones are never shared.
    bool Find(std::u16string_view units, UString& out);
    // Texts the table holds.
    size_t SharedCount() const { return shared_; }

private:
    struct Slot {
        uint64_t hash = 0;  // 0: never used
        UString text;       // empty until the second meeting
    };

    std::unique_ptr<Slot[]> slots_;
    size_t mask_;
    size_t shared_ = 0;
};

}  // namespace binding
