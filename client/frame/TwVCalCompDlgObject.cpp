/*
 * Lists the export options as named properties and turns the flavour flags into the writer's mode.
 * The table from Properties pairs each name with its member and type.
 */
#include "client/frame/TwVCalCompDlgObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwVCalCompDlgObject> TwVCalCompDlgObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVCalCompDlgObject::VCalExportNormal>(kNormal, &GetBoolType),
        TwStructMember<&TwVCalCompDlgObject::VCalExportFlavour2>(kFlavour2, &GetBoolType),
        TwStructMember<&TwVCalCompDlgObject::VCalExportFlavour1>(kFlavour1, &GetBoolType),
        TwStructMember<&TwVCalCompDlgObject::VCalExportUseFilter>(kUseFilter, &GetBoolType),
    };
    return kProperties;
}

// Flavour 1 wins when both are set. VCalExportNormal is not read, so clearing all three flags also
// gives 0.
uint8_t TwVCalCompDlgObject::GetFlavourCode() const {
    if (VCalExportFlavour1 != 0) return 1;
    if (VCalExportFlavour2 != 0) return 2;
    return 0;
}

void DefineTwVCalCompDlgObjectProperties(TwObjectClass* target) {
    TwVCalCompDlgObject::StaticDescriptor()->DefineProperties(target);
}
