#include "client/options/TwPrinterDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "client/options/TwPrinterValueType.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

using S = TwPrinterDescriptor;

constexpr std::array kProperties{
    TwStructMember<&S::Name>(u"Name", &GetUStringType),
    TwStructMember<&S::PaperOrientation>(u"PaperOrientation", &GetPaperOrientationType),
    TwStructMember<&S::PaperFormat>(u"PaperFormat", &GetPaperFormatType),
    TwStructMember<&S::PaperSize>(u"PaperSize", &GetSizeType),
};

}  // namespace

TwStructTable<TwPrinterDescriptor> TwPrinterDescriptor::Properties() { return kProperties; }

TwObjectClass* TwPrinterDescriptor::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwPrinterDescriptor>(); }
