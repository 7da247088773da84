// The layout of a list browser: columns, sort keys, grouping levels, opened
// groups, the property whose column carries the row for a new item, and
// automatic sizing. The four kinds (task, event, participant, users) fill in
// their default columns; task and event configurations stored by an older
// version gain the "Participants" column when they are read.
#pragma once

#include <cstdint>
#include <span>

#include "client/options/TwBrowserColumnConfig.h"
#include "client/options/TwOpenGroupInfo.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

class TwResourcePairTable;

// One default column, as the kinds' tables state it (Position = its index).
struct TwBrowserColumnDefault {
    static constexpr uint8_t kFixed = 1;
    static constexpr uint8_t kHidden = 2;
    static constexpr uint8_t kNotSortable = 4;
    static constexpr uint8_t kNotGroupable = 8;

    const char16_t* field;
    uint16_t header;
    double width;
    uint16_t displayType;
    uint8_t flags;
};

struct TwBrowserConfig : TwStruct<TwBrowserConfig> {
    static constexpr const char16_t* kClassName = u"TwBrowserConfig";
    static constexpr uint32_t kClassVersion = 199807191;
    static TwStructTable<TwBrowserConfig> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr char16_t kParticipantsField[] = u"Participants";

    // Copies by name, then completes a task or event configuration copied
    // from an older class version with a hidden "Participants" column.
    void AssignByName(const TwObject& other) override;
    // The title of one column of this configuration.
    virtual binding::UString GetColumnHeaderText(const TwBrowserColumnConfig& column,
                                                 const TwResourcePairTable* names) const;
    // The title of the last column showing CreateField; empty when none does.
    binding::UString GetCreateFieldHeader(const TwResourcePairTable* names) const;
    // The last column showing field; null when none does.
    const TwBrowserColumnConfig* FindColumn(const binding::UString& field) const;

    TwSortInfxList SortInfos;
    TwSortInfxList ThreadInfos;
    TwOpenGroupInfoList OpenGroups;
    binding::UString CreateField;
    TwBrowserColumnConfigList Columns;
    uint8_t AutoSize = 1;  // "BOOL"

protected:
    // A kind's defaults: the entry column, one ascending sort key and the
    // columns in order.
    void SetDefaults(const char16_t* createField, const char16_t* sortKey,
                     std::span<const TwBrowserColumnDefault> columns);
};

// The initialised class descriptor.
inline TwObjectClass* GetTwBrowserConfigClass() { return TwBrowserConfig::Class(); }
