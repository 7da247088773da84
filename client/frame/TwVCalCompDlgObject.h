// The options of a vCalendar export, edited below the export's file list
// (form 335, whose check boxes bind these properties by name): which
// flavour of vCalendar to write, and whether the calendar's filter is
// dropped so every item goes out. Lives for one export; starts from the
// defaults each time.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwVCalCompDlgObject : TwStruct<TwVCalCompDlgObject> {
    static constexpr const char16_t* kClassName = u"TwVCalCompDlgObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwVCalCompDlgObject> Properties();

    static constexpr const char16_t* kNormal = u"VCalExportNormal";
    // The flavours carry the writer's mode they give.
    static constexpr const char16_t* kFlavour2 = u"VCalExportFlavour2";
    static constexpr const char16_t* kFlavour1 = u"VCalExportFlavour1";
    static constexpr const char16_t* kUseFilter = u"VCalExportUseFilter";

    uint8_t VCalExportNormal = 1;     // "BOOL"
    uint8_t VCalExportFlavour2 = 0;   // "BOOL"
    uint8_t VCalExportFlavour1 = 0;   // "BOOL"
    uint8_t VCalExportUseFilter = 0;  // "BOOL": set, the calendar's filter is not applied

    // The writer's mode: 1 when flavour 1 is set, else 2 when flavour 2 is,
    // else 0.
    uint8_t GetFlavourCode() const;
};

// The properties, in their order, on target.
void DefineTwVCalCompDlgObjectProperties(TwObjectClass* target);
// The class descriptor, initialised on first use.
inline TwObjectClass* GetTwVCalCompDlgObjectClass() { return TwVCalCompDlgObject::Class(); }
