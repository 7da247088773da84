// The handheld synchronisation settings: what is synchronised, with which
// calendar, and how to-do categories map to category names.
#pragma once

#include <cstdint>

#include "core/items/TwSyncCategoryMapping.h"
#include "core/items/TwSyncMetaInfo.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwSyncPrefs : TwStruct<TwSyncPrefs, TwSyncMetaInfo> {
    static constexpr const char16_t* kClassName = u"TwSyncPrefs";
    static constexpr uint32_t kClassVersion = 199805271;
    static TwStructTable<TwSyncPrefs> Properties();

    uint8_t SyncEvents = 1;       // "BOOL"
    uint8_t SyncTasks = 1;        // "BOOL"
    uint8_t SyncAddressBook = 1;  // "BOOL"
    uint8_t DontSyncPrivate = 0;  // "BOOL"
    binding::UString ServerPathUid;
    binding::UString CalendarUid;
    uint16_t SyncAction = 1;  // the synchronisation program's own code
    TwStructList<TwSyncCategoryMapping> TodoCategoryMap;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncPrefsClass() { return TwSyncPrefs::Class(); }
