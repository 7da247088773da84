// Interface ids and keys. An interface is named by a 16-byte id, written as
// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; objects are asked for an
// interface by a 32-bit key that the binding hands out for an id. The
// binding's own interfaces have fixed small keys; every other id gets the
// next free key on first use and keeps it for the life of the process.
#pragma once

#include "platform/binding/ustring.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace binding {

using InterfaceKey = uint32_t;

struct InterfaceId {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};  // in text order

    // Exactly the braced GUID form; hex digits in either case. Anything else
    // (missing brace or dash, wrong group length, a non-hex digit, trailing
    // text) gives nothing.
    static std::optional<InterfaceId> Parse(std::string_view text);
    static std::optional<InterfaceId> Parse(const UString& text);
    // Upper-case braced form.
    std::string ToText() const;

    friend bool operator==(const InterfaceId&, const InterfaceId&) = default;
    friend auto operator<=>(const InterfaceId&, const InterfaceId&) = default;
};

// Fixed keys of the binding's own interfaces.
namespace keys {
constexpr InterfaceKey kXInterface = 1;
constexpr InterfaceKey kXComponent = 2;
constexpr InterfaceKey kXClassTable = 3;
constexpr InterfaceKey kXPropertyBatch = 4;  // the multi-property-set interface
constexpr InterfaceKey kXElementAccess = 5;  // the element class and whether there are any
constexpr InterfaceKey kXEventListener = 12;
constexpr InterfaceKey kXPropertyChangeListener = 13;
constexpr InterfaceKey kXVetoableChangeListener = 14;
constexpr InterfaceKey kXPropertyAccessor = 24;
constexpr InterfaceKey kXPropertyCatalog = 25;
constexpr InterfaceKey kXConnection = 32;
constexpr InterfaceKey kXInstanceProvider = 33;
constexpr InterfaceKey kXInvoker = 34;
constexpr InterfaceKey kXNameLookup = 0x87;  // names of a table and what each stands for
constexpr InterfaceKey kXIndexAccess = 136;  // count and elements by index
// Keys handed out at run time start here, clear of the fixed ones.
constexpr InterfaceKey kFirstAssigned = 0x10000;
}  // namespace keys

// The key for an id: fixed for the binding's own ids, otherwise assigned on
// the first call and the same on every later call. Thread-safe.
InterfaceKey KeyOf(const InterfaceId& id);
// The id behind a key, for keys that KeyOf has handed out or fixed.
std::optional<InterfaceId> IdOf(InterfaceKey key);

}  // namespace binding
