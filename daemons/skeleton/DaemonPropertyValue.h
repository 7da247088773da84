// A typed property value of a daemon: a name, a type code (0 boolean, 1
// unsigned 32-bit number, 2 string) and a value of that type. Requests and
// property lists are arrays of them; on the pipe they travel as
// DaemonProperty elements.
#pragma once

#include "daemons/manager/DaemonProperty.h"

#include <cstdint>
#include <string>
#include <string_view>

struct DaemonPropertyValue {
    std::string name;
    uint32_t type = DaemonProperty::kBoolean;
    uint32_t number = 0;  // boolean (0 or 1) and number
    std::string text;     // string

    static DaemonPropertyValue Boolean(std::string_view name, bool value);
    static DaemonPropertyValue Number(std::string_view name, uint32_t value);
    static DaemonPropertyValue String(std::string_view name, std::string_view value);

    bool GetBoolean() const { return number != 0; }
    // The pipe form; false for a name the pipe cannot carry.
    bool ToProperty(DaemonProperty& out) const;
    static DaemonPropertyValue FromProperty(const DaemonProperty& property);
};
