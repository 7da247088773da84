// The known exchange property names: a constant table of 158 rows in a
// fixed order, each with an optional alias, the component names of a
// structured value and flags. Lookups match names without regard to ASCII
// case and take the first matching row.
#pragma once

#include <cstdint>
#include <string_view>

struct TwVPropertyInfo {
    const char* name;
    const char* alias;           // or null
    const char* const* fields;   // null-terminated component names, or null
    uint32_t flags;
};

class TwVPropertyTable {
public:
    // Names that open an object (VCALENDAR, VCARD, VEVENT, VTODO).
    static constexpr uint32_t kPropBegin = 1;
    // A property the writer never writes as a parameter (DATASIZE).
    static constexpr uint32_t kPropInternal = 2;
    static constexpr int kRowCount = 158;

    // The rows, ended by a row whose name is null.
    static const TwVPropertyInfo* Rows() noexcept;
    // The first row whose name matches, or null.
    static const TwVPropertyInfo* Find(std::string_view name) noexcept;
    // The interned alias of the row found, else its interned name, else
    // name itself interned; the caller owns the reference.
    static const char* Canonical(std::string_view name);
    // The text Canonical interns: the row's alias, else its name, else name.
    static std::string_view CanonicalText(std::string_view name) noexcept;
    // Canonical, and the row's field list (null when none or no row).
    static const char* CanonicalWithFields(std::string_view name, const char* const** fields);
    static bool HasFlag(std::string_view name, uint32_t flag) noexcept;
    // True when the property's value is one text: it has no components and
    // is no list whose items ";" separates (CATEGORIES:A;B, EXDATE, GEO).
    static bool HoldsOneText(std::string_view name) noexcept;
};
