// The resource identifier: names one resource of the library's resource file
// by number, bound to the resource manager that was current when it was
// made. A plain record, copied by value; loaders take it by reference.
#pragma once

#include <cstdint>
#include <span>

#include "platform/binding/ustring.h"
#include "platform/tools/resource_manager.h"
#include "platform/tools/string.h"

struct TwResId {
    // Either type word: the loader's own type applies.
    static constexpr uint16_t kTypeNotGiven = tools::kResourceTypeNotGiven;

    // Fields in record order; pointers at the machine's width.
    const void* resource = nullptr;  // record data, or null to look it up by number
    uint16_t number = 0;
    uint16_t classType = kTypeNotGiven;
    tools::ResourceManager* manager = nullptr;  // not owned; null before CreateResourceManager
    uint16_t type = kTypeNotGiven;

    // The resource of that number in the process-wide manager as it is now.
    explicit TwResId(uint16_t number);

    // The text of the string resource named; empty without a manager, when
    // the file has no such string, or when type names another record type.
    tools::String LoadString() const;
    // The body of the record named, with type 256 read as ownType; empty
    // without a manager or record.
    std::span<const uint8_t> FindBody(uint16_t ownType) const;
    binding::UString LoadUString() const;
};
