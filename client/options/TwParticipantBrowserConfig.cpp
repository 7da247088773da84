/*
 * Supplies the participant list's default columns and decides where a column title comes from. The
 * constructor hands the column table to SetDefaults; GetColumnHeaderText is asked later, with the
 * column and the name table.
 */
#include "client/options/TwParticipantBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/remote/TwResourcePairTable.h"

namespace {

using Column = TwBrowserColumnDefault;

// The calendar address is the longest text of a row: the widest share of
// the room goes to it.
constexpr std::array kColumns{
    Column{u"Name", 0, 70, TwColumnDisplay::kText, 0},
    Column{u"ResourceUid", 0, 150, TwColumnDisplay::kText, 0},
    Column{u"UpdateCalendar", 0, 18, TwColumnDisplay::kOwnDrawn, Column::kFixed},
    Column{u"State", 0, 60, TwColumnDisplay::kValueList, 0},
    Column{u"Notes", 0, 60, TwColumnDisplay::kText, Column::kHidden},
    Column{u"Address", 0, 60, TwColumnDisplay::kText, Column::kHidden},
};

constexpr char16_t kNameField[] = u"Name";

}  // namespace

TwParticipantBrowserConfig::TwParticipantBrowserConfig() { SetDefaults(u"Name", u"Name", kColumns); }

// Empty because the layout is held by the base class, which this class extends only in behaviour.
TwStructTable<TwParticipantBrowserConfig> TwParticipantBrowserConfig::Properties() { return {}; }

TwObjectClass* TwParticipantBrowserConfig::StaticDescriptor() {
    return GetRegisteredOptionClass<TwParticipantBrowserConfig>();
}

// The test is on the column's Field, not its position, so the rule still holds after columns are
// reordered. A column with the field "State" goes on to its own GetHeaderText.
binding::UString TwParticipantBrowserConfig::GetColumnHeaderText(const TwBrowserColumnConfig& column,
                                                                 const TwResourcePairTable* names) const {
    if (column.Field == binding::UString(kNameField))
        return TwBrowserColumnConfig::GetNameTableText(column.Field, names);
    return column.GetHeaderText(names);
}
