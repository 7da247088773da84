// One column of a list browser: its title (a string resource, or the name
// table's display name of its property), property, place, width, cell kind
// and flags.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

class TwResourcePairTable;

// Cell kinds of DisplayType.
namespace TwColumnDisplay {
constexpr uint16_t kEditText = 1;
constexpr uint16_t kText = 2;
constexpr uint16_t kCheck = 3;
constexpr uint16_t kValueList = 4;
constexpr uint16_t kDate = 5;
constexpr uint16_t kCategories = 6;
constexpr uint16_t kPassword = 7;
constexpr uint16_t kMarker = 8;
constexpr uint16_t kOwnDrawn = 9;
constexpr uint16_t kDateTime = 10;
}  // namespace TwColumnDisplay

struct TwBrowserColumnConfig : TwStruct<TwBrowserColumnConfig> {
    static constexpr const char16_t* kClassName = u"TwBrowserColumnConfig";
    static constexpr uint32_t kClassVersion = 199812061;
    static TwStructTable<TwBrowserColumnConfig> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // The title: the string resource Header when it is not 0, else the
    // display name that names pairs with Field (searched last to first),
    // else "Not found".
    binding::UString GetHeaderText(const TwResourcePairTable* names) const;
    // The name table's display name of field, or "Not found" without a table.
    static binding::UString GetNameTableText(const binding::UString& field, const TwResourcePairTable* names);

    uint16_t Header = 0;  // string resource id; 0: from the name table
    binding::UString Field;
    uint16_t Position = 0;  // every creator sets it
    double Width = 30.0;
    uint16_t DisplayType = TwColumnDisplay::kEditText;
    uint16_t Alignment = 1;
    uint8_t Sortable = 1;   // "BOOL"
    uint8_t Groupable = 1;  // "BOOL"
    uint8_t Hidden = 0;     // "BOOL"
    uint8_t Fixed = 0;      // "BOOL"
};

using TwBrowserColumnConfigList = TwStructList<TwBrowserColumnConfig>;

// The initialised class descriptor.
inline TwObjectClass* GetTwBrowserColumnConfigClass() { return TwBrowserColumnConfig::Class(); }
