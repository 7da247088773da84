// What the desktop reads of an explorer node: the registered class
// "TwExplorerContentProperties", one per node. Handles follow the table's
// order (HasFolder first), which the desktop's readers rely on; NewChild
// and DeleteMe carry the text of a child being added or removed.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/explorer_content.h"

struct TwExplorerContentProperties : TwStruct<TwExplorerContentProperties> {
    static constexpr const char16_t* kClassName = u"TwExplorerContentProperties";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwExplorerContentProperties> Properties();

    TwExplorerContentProperties();

    uint8_t IsFolder = 0;              // "BOOL"
    uint8_t HasFolder = 0;             // "BOOL"
    int32_t MaskColor = 0xFF00FF;      // "INT32"
    binding::UString OwnURL;
    binding::UString Rename;           // the property a rename changes; empty: none
    TwValueList Sorting;               // []SortingInfo
    binding::UString TargetFrames;     // ";" then frame names joined by ";"
    binding::UString Title;
    desktop::ContentType ContentType;
    binding::UString DeleteMe;
    binding::UString NewChild;
    binding::UString MessageId{u"0"};  // sorts the node among its siblings
    binding::UString ViewDescription;  // "QuorvelIcon;" then the icon number
};

// The initialised class descriptor; registers "ContentType" and
// "SortingInfo" first.
TwObjectClass* GetTwExplorerContentPropertiesClass();
