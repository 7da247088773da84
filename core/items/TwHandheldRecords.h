// What a handheld synchronisation program keeps: the state of one synchronised
// record, the synchronisation settings, the handheld's to-do categories and
// their mapping to category names. The core only registers these classes.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueType.h"
#include "platform/binding/ustring.h"

// Which handheld to-do category goes with which category name.
struct TwSyncCategoryMapping : TwStruct<TwSyncCategoryMapping> {
    static constexpr const char16_t* kClassName = u"TwSyncCategoryMapping";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncCategoryMapping> Properties();

    uint16_t Uid = 0;           // the handheld category
    binding::UString Category;  // the category name on the schedule side
};

// One category of the handheld.
struct TwSyncHHCategory : TwStruct<TwSyncHHCategory> {
    static constexpr const char16_t* kClassName = u"TwSyncHHCategory";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncHHCategory> Properties();

    binding::UString Category;
    uint16_t Uid = 0;
    uint16_t HHUid = 0;  // the handheld's own unique id
};

// The synchronisation state of one record.
struct TwSyncMetaInfo : TwStruct<TwSyncMetaInfo> {
    static constexpr const char16_t* kClassName = u"TwSyncMetaInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncMetaInfo> Properties();

    uint16_t RecState = 0;
    uint32_t RecId = 0;    // the record's id on the handheld
    binding::UString Uid;  // the schedule item it stands for
    uint8_t Archived = 0;  // "BOOL"
};

// The synchronisation settings.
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

// What the handheld reports.
struct TwSyncPilotInfo : TwStruct<TwSyncPilotInfo> {
    static constexpr const char16_t* kClassName = u"TwSyncPilotInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncPilotInfo> Properties();

    TwStructList<TwSyncHHCategory> HHTodoCategories;
};

// The initialised class descriptors.
inline TwObjectClass* GetTwSyncCategoryMappingClass() { return TwSyncCategoryMapping::Class(); }
inline TwObjectClass* GetTwSyncHHCategoryClass() { return TwSyncHHCategory::Class(); }
inline TwObjectClass* GetTwSyncMetaInfoClass() { return TwSyncMetaInfo::Class(); }
inline TwObjectClass* GetTwSyncPrefsClass() { return TwSyncPrefs::Class(); }
inline TwObjectClass* GetTwSyncPilotInfoClass() { return TwSyncPilotInfo::Class(); }
