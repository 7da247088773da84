/*
 * Describes the print options as a property table, with the file name as an optional string, and
 * gets their class object from the UI descriptor registry.
 */
#include "client/options/TwPrinterOptions.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"

namespace {

// A table entry takes a function without arguments, so this one supplies the string type to the
// optional type's getter.
TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

}  // namespace

TwStructTable<TwPrinterOptions> TwPrinterOptions::Properties() {
    using S = TwPrinterOptions;
    static constexpr std::array kProperties{
        TwStructMember<&S::FileName>(u"FileName", &OptionalUString),
        TwStructMember<&S::CopyCount>(u"CopyCount", &GetInt16Type),
        TwStructMember<&S::Collate>(u"Collate", &GetBoolType),
        TwStructMember<&S::Sort>(u"Sort", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwPrinterOptions::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwPrinterOptions>(); }
