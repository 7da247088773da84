#include "client/options/TwPrinterOptions.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"

namespace {

using S = TwPrinterOptions;

TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

constexpr std::array kProperties{
    TwStructMember<&S::FileName>(u"FileName", &OptionalUString),
    TwStructMember<&S::CopyCount>(u"CopyCount", &GetInt16Type),
    TwStructMember<&S::Collate>(u"Collate", &GetBoolType),
    TwStructMember<&S::Sort>(u"Sort", &GetBoolType),
};

}  // namespace

TwStructTable<TwPrinterOptions> TwPrinterOptions::Properties() { return kProperties; }

TwObjectClass* TwPrinterOptions::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwPrinterOptions>(); }
