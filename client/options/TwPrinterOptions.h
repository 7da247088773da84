// The options of a print: the file printed to (absent when the printer
// prints on paper), the copy count, collation and sorting.
#pragma once

#include <cstdint>

#include "core/values/TwOptionalMember.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwPrinterOptions : TwStruct<TwPrinterOptions> {
    static constexpr const char16_t* kClassName = u"TwPrinterOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPrinterOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    int16_t CopyCount = 0;
    TwOptionalUString FileName;
    uint8_t Collate = 0;  // "BOOL"
    uint8_t Sort = 0;     // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwPrinterOptionsClass() { return TwPrinterOptions::Class(); }
