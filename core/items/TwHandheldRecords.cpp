// Schemas of the handheld synchronisation records, own properties in handle
// order (a mapping's Category comes first although Uid is declared first).
#include "core/items/TwHandheldRecords.h"

#include <array>

namespace {

// Like the arrays below, this one has static storage, so it outlives every table that Properties()
// hands out.
constexpr std::array kSyncCategoryMappingProperties{
    TwStructMember<&TwSyncCategoryMapping::Category>(u"Category", &GetUStringType),
    TwStructMember<&TwSyncCategoryMapping::Uid>(u"Uid", &GetUInt16Type),
};
// Uid and HHUid share one type, so swapping their members would still compile; each name must stay
// beside its own member.
constexpr std::array kSyncHHCategoryProperties{
    TwStructMember<&TwSyncHHCategory::Category>(u"Category", &GetUStringType),
    TwStructMember<&TwSyncHHCategory::Uid>(u"Uid", &GetUInt16Type),
    TwStructMember<&TwSyncHHCategory::HHUid>(u"HHUid", &GetUInt16Type),
};
// RecId is 32 bits wide, unlike the 16-bit category ids above, so it needs its own type getter.
constexpr std::array kSyncMetaInfoProperties{
    TwStructMember<&TwSyncMetaInfo::RecState>(u"RecState", &GetUInt16Type),
    TwStructMember<&TwSyncMetaInfo::RecId>(u"RecId", &GetUInt32Type),
    TwStructMember<&TwSyncMetaInfo::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwSyncMetaInfo::Archived>(u"Archived", &GetBoolType),
};
// Holds only what TwSyncPrefs itself declares; the record state, ids and archive flag belong to
// its base, TwSyncMetaInfo, and must not be repeated here. The last row is a list whose elements
// are described by the category mapping table.
constexpr std::array kSyncPrefsProperties{
    TwStructMember<&TwSyncPrefs::SyncEvents>(u"SyncEvents", &GetBoolType),
    TwStructMember<&TwSyncPrefs::SyncTasks>(u"SyncTasks", &GetBoolType),
    TwStructMember<&TwSyncPrefs::SyncAddressBook>(u"SyncAddressBook", &GetBoolType),
    TwStructMember<&TwSyncPrefs::DontSyncPrivate>(u"DontSyncPrivate", &GetBoolType),
    TwStructMember<&TwSyncPrefs::ServerPathUid>(u"ServerPathUid", &GetUStringType),
    TwStructMember<&TwSyncPrefs::CalendarUid>(u"CalendarUid", &GetUStringType),
    TwStructMember<&TwSyncPrefs::SyncAction>(u"SyncAction", &GetUInt16Type),
    TwStructMember<&TwSyncPrefs::TodoCategoryMap>(u"TodoCategoryMap", &TwStructSequenceType<TwSyncCategoryMapping>),
};
// The one property is a list; what each element holds is described by the handheld category table
// above.
constexpr std::array kSyncPilotInfoProperties{
    TwStructMember<&TwSyncPilotInfo::HHTodoCategories>(u"HHTodoCategories", &TwStructSequenceType<TwSyncHHCategory>),
};

}  // namespace

TwStructTable<TwSyncCategoryMapping> TwSyncCategoryMapping::Properties() {
    return kSyncCategoryMappingProperties;
}
TwStructTable<TwSyncHHCategory> TwSyncHHCategory::Properties() {
    return kSyncHHCategoryProperties;
}
TwStructTable<TwSyncMetaInfo> TwSyncMetaInfo::Properties() { return kSyncMetaInfoProperties; }
// A property added to the settings struct becomes part of its schema only through a row in this
// array.
TwStructTable<TwSyncPrefs> TwSyncPrefs::Properties() { return kSyncPrefsProperties; }
TwStructTable<TwSyncPilotInfo> TwSyncPilotInfo::Properties() { return kSyncPilotInfoProperties; }
