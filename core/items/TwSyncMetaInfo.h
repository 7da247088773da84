// The synchronisation state of one handheld record and the schedule item it
// stands for.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwSyncMetaInfo : TwStruct<TwSyncMetaInfo> {
    static constexpr const char16_t* kClassName = u"TwSyncMetaInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncMetaInfo> Properties();

    uint16_t RecState = 0;
    uint32_t RecId = 0;    // the record's id on the handheld
    binding::UString Uid;  // the schedule item it stands for
    uint8_t Archived = 0;  // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncMetaInfoClass() { return TwSyncMetaInfo::Class(); }
