/*
 * Holds the behaviour behind a stored list layout: its property table, its default columns, the
 * lookup of a column by field and the completion of older layouts. A kind's defaults go in through
 * SetDefaults, while a copied configuration goes through AssignByName, which may append one more
 * column afterwards. Both take a new column's position from the count before the append, so
 * position and index agree. FindColumn serves the check in AssignByName as well as the header of
 * the entry column.
 */
#include "client/options/TwBrowserConfig.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr double kParticipantsWidth = 60.0;

}  // namespace

TwStructTable<TwBrowserConfig> TwBrowserConfig::Properties() {
    // The array has static storage, so anything that refers to it stays valid after the return.
    static constexpr std::array kProperties{
        TwStructMember<&TwBrowserConfig::SortInfos>(u"SortInfos", &TwStructSequenceType<TwSortInfx>),
        TwStructMember<&TwBrowserConfig::ThreadInfos>(u"ThreadInfos", &TwStructSequenceType<TwSortInfx>),
        TwStructMember<&TwBrowserConfig::OpenGroups>(u"OpenGroups", &TwStructSequenceType<TwOpenGroupInfo>),
        TwStructMember<&TwBrowserConfig::CreateField>(u"CreateField", &GetUStringType),
        TwStructMember<&TwBrowserConfig::Columns>(u"Columns", &TwStructSequenceType<TwBrowserColumnConfig>),
        TwStructMember<&TwBrowserConfig::AutoSize>(u"AutoSize", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwBrowserConfig::StaticDescriptor() { return GetRegisteredOptionClass<TwBrowserConfig>(); }

void TwBrowserConfig::AssignByName(const TwObject& other) {
    // The copy has to come first: the search for the participants column below must see the
    // columns just taken over, not those held before.
    TwObject::AssignByName(other);
    // Older task and event layouts predate the participants column; each
    // kind compares with its own current version.
    const TwObjectClass* cls = GetClass();
    const uint32_t otherVersion = other.GetClass()->GetVersion();
    const TwObjectClass* task = GetTwTaskBrowserConfigClass();
    const TwObjectClass* event = GetTwEventBrowserConfigClass();
    // The kind is taken from this object and the version from the source. An object of neither
    // kind leaves this false, so its columns stay exactly as copied.
    const bool older = (cls->IsDerivedFrom(task) && otherVersion < task->GetVersion()) ||
                       (cls->IsDerivedFrom(event) && otherVersion < event->GetVersion());
    if (!older || FindColumn(binding::UString(kParticipantsField)) != nullptr) return;
    // Read before the append, so it is the new column's index: with 7 columns present, the new one
    // gets Position 7.
    const uint16_t count = Columns.Count();
    TwBrowserColumnConfig* column = Columns.Append();
    if (column == nullptr) return;  // the list is full
    column->Position = count;
    column->Field = binding::UString(kParticipantsField);
    column->DisplayType = TwColumnDisplay::kEditText;
    column->Width = kParticipantsWidth;
    column->Hidden = 1;
}

binding::UString TwBrowserConfig::GetColumnHeaderText(const TwBrowserColumnConfig& column,
                                                      const TwResourcePairTable* names) const {
    return column.GetHeaderText(names);
}

binding::UString TwBrowserConfig::GetCreateFieldHeader(const TwResourcePairTable* names) const {
    const TwBrowserColumnConfig* column = FindColumn(CreateField);
    // GetColumnHeaderText is virtual, so a derived configuration that overrides it changes this
    // title too.
    return column != nullptr ? GetColumnHeaderText(*column, names) : binding::UString();
}

const TwBrowserColumnConfig* TwBrowserConfig::FindColumn(const binding::UString& field) const {
    // The counter runs from the count down to 1 and is used less one, so the unsigned value never
    // wraps and an empty list skips the loop. With the field at indexes 2 and 5, index 5 is
    // returned.
    for (uint16_t i = Columns.Count(); i > 0; --i) {
        const TwBrowserColumnConfig* column = Columns.At(i - 1);
        if (column->Field == field) return column;
    }
    return nullptr;
}

void TwBrowserConfig::SetDefaults(const char16_t* createField, const char16_t* sortKey,
                                  std::span<const TwBrowserColumnDefault> columns) {
    CreateField = binding::UString(createField);
    // If no key can be appended, only the sort key is missing; the columns are still filled in.
    if (TwSortInfx* key = SortInfos.Append()) {
        key->PropertyName = binding::UString(sortKey);
        key->Ascending = 1;
    }
    for (const TwBrowserColumnDefault& row : columns) {
        const uint16_t position = Columns.Count();
        TwBrowserColumnConfig* column = Columns.Append();
        // Columns appended before this point stay, so a list that fills up keeps the leading part
        // of the table.
        if (column == nullptr) return;
        column->Position = position;
        column->Field = binding::UString(row.field);
        column->Header = row.header;
        column->Width = row.width;
        column->DisplayType = row.displayType;
        // Two flags set a property and two take one away. Flags of 6 (hidden and not sortable)
        // give Fixed 0, Hidden 1, Sortable 0 and Groupable 1; flags of 0 give a visible column
        // that can be sorted and grouped.
        column->Fixed = (row.flags & TwBrowserColumnDefault::kFixed) != 0;
        column->Hidden = (row.flags & TwBrowserColumnDefault::kHidden) != 0;
        column->Sortable = (row.flags & TwBrowserColumnDefault::kNotSortable) == 0;
        column->Groupable = (row.flags & TwBrowserColumnDefault::kNotGroupable) == 0;
    }
}
