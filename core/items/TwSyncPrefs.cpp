/*
 * Describes the synchronisation settings by name, member and type getter. The table holds what
 * TwSyncPrefs itself adds, since the fields of its base TwSyncMetaInfo stand in that class's own
 * table. The uint8_t switches are listed as Bool, the category map as a sequence of structures.
 */
#include "core/items/TwSyncPrefs.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSyncPrefs> TwSyncPrefs::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncPrefs::SyncEvents>(u"SyncEvents", &GetBoolType),
        TwStructMember<&TwSyncPrefs::SyncTasks>(u"SyncTasks", &GetBoolType),
        TwStructMember<&TwSyncPrefs::SyncAddressBook>(u"SyncAddressBook", &GetBoolType),
        TwStructMember<&TwSyncPrefs::DontSyncPrivate>(u"DontSyncPrivate", &GetBoolType),
        TwStructMember<&TwSyncPrefs::ServerPathUid>(u"ServerPathUid", &GetUStringType),
        TwStructMember<&TwSyncPrefs::CalendarUid>(u"CalendarUid", &GetUStringType),
        TwStructMember<&TwSyncPrefs::SyncAction>(u"SyncAction", &GetUInt16Type),
        TwStructMember<&TwSyncPrefs::TodoCategoryMap>(u"TodoCategoryMap", &TwStructSequenceType<TwSyncCategoryMapping>),
    };
    return kProperties;
}
