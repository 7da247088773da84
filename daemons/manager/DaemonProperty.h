// One typed property of a daemon, as property requests and replies carry
// them in arrays: a boolean, a number or a text, or a list of one of them.
// A list's elements live in numbers (types 3, 4) or texts (type 5).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DaemonProperty {
    static constexpr uint32_t kSize = 80;
    static constexpr size_t kMaxName = 63;

    enum Type : uint32_t {
        kBoolean = 0,
        kInteger = 1,
        kText = 2,
        kBooleanList = 3,
        kIntegerList = 4,
        kTextList = 5,
    };

    uint32_t size = kSize;
    uint32_t type = kBoolean;
    char name[kMaxName + 1] = {};
    uint32_t value = 0;                 // types 0 and 1
    std::string text;                   // type 2
    std::vector<uint32_t> numbers;      // types 3 and 4
    std::vector<std::string> texts;     // type 5

    bool IsList() const { return type == kBooleanList || type == kIntegerList || type == kTextList; }
    // The number of elements of a list; 0 for the other types.
    uint32_t ElementCount() const;
};

// n zero-filled properties.
std::vector<DaemonProperty> NewDaemonProperties(size_t count);
// Sets type and name and, for the list types, count zero-filled elements.
// False (nothing changed) for a name longer than DaemonProperty::kMaxName
// or holding NUL: a cut name could be another property's.
bool SetDaemonProperty(DaemonProperty& property, uint32_t type, std::string_view name, uint32_t count = 0);
