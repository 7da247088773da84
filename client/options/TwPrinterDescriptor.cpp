/*
 * Ties the printer record's members to property names and value types, and gets the record's class
 * object from the UI descriptor registry.
 */
#include "client/options/TwPrinterDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "client/options/TwPrinterValueType.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPrinterDescriptor> TwPrinterDescriptor::Properties() {
    using S = TwPrinterDescriptor;
    // The entries hold the addresses of the type getters and call none of them, so the table can
    // be built at compile time.
    static constexpr std::array kProperties{
        TwStructMember<&S::Name>(u"Name", &GetUStringType),
        TwStructMember<&S::PaperOrientation>(u"PaperOrientation", &GetPaperOrientationType),
        TwStructMember<&S::PaperFormat>(u"PaperFormat", &GetPaperFormatType),
        TwStructMember<&S::PaperSize>(u"PaperSize", &GetSizeType),
    };
    return kProperties;
}

TwObjectClass* TwPrinterDescriptor::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwPrinterDescriptor>(); }
