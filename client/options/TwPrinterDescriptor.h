// The printer of a print: its name, the orientation and format of the paper
// (the GUI layer's codes) and the paper size in points.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/paper_types.h"

struct TwPrinterDescriptor : TwStruct<TwPrinterDescriptor> {
    static constexpr const char16_t* kClassName = u"TwPrinterDescriptor";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPrinterDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    binding::UString Name;
    int32_t PaperOrientation = 0;  // "PaperOrientation": portrait
    int32_t PaperFormat = 1;       // "PaperFormat": A4
    objmodel::Size PaperSize;      // "Size"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwPrinterDescriptorClass() { return TwPrinterDescriptor::Class(); }
