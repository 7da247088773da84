// The one table that makes every built-in descriptor when the library loads.
// Registration order is the order of the table's members, whoever touches a
// getter first; the table is never destroyed (see Builtins).
#include "core/values/TwBuiltinTypes.h"

#include "core/values/TwAnyType.h"
#include "core/values/TwBoolType.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwDateTimeType.h"
#include "core/values/TwDateType.h"
#include "core/values/TwDoubleType.h"
#include "core/values/TwDurationType.h"
#include "core/values/TwInt16Type.h"
#include "core/values/TwInt32Type.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwSplitUStringType.h"
#include "core/values/TwStringType.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwTimeType.h"
#include "core/values/TwUInt16Type.h"
#include "core/values/TwUInt32Type.h"
#include "core/values/TwUStringType.h"
#include "core/values/TwVoidType.h"
#include "platform/binding/immortal.h"

// Members are constructed top to bottom; were the table destroyed, it would
// go bottom to top, each destructor also removing its derived types.
// Constructors in this table must not call the getters below (the table is
// still being built): object classes resolve their property types in
// EnsureInitialized.

namespace {

struct TwBuiltinTypes {
    TwVoidType voidType;
    TwBoolType boolType;
    TwInt16Type int16Type;
    TwUInt16Type uint16Type;
    TwUInt32Type uint32Type;
    TwInt32Type int32Type;
    TwDoubleType doubleType;
    TwTimeType timeType;
    TwDateType dateType;
    TwStringType stringType;
    TwDurationType durationType;
    TwStructClass<TwPropertyName> propertyNameClass;
    TwStructClass<TwPropertyInfx> propertyInfxClass;
    TwStructClass<TwPropertyQuery> propertyQueryClass;
    TwStructClass<TwPropertySetQuery> propertySetQueryClass;
    TwStructClass<TwPropertyValue> propertyValueClass;
    TwStructClass<TwPropertySetUpdate> propertySetUpdateClass;
    TwStructClass<TwContainerObject> containerObjectClass;
    TwAnyType anyType;
    TwUStringType ustringType;
    TwSplitUStringType splitUStringType;
    TwDateTimeType dateTimeType;
    TwStructClass<TwSortInfx> sortInfxClass;
    TwStructClass<TwCursorDescriptor> cursorDescriptorClass;
};

TwBuiltinTypes& Builtins() {
    // Never destroyed: a thread still running at exit may use them.
    static binding::detail::Immortal<TwBuiltinTypes> types;
    return *types.get();
}

// Builds the table and initialises its classes while the library loads, so
// the registry holds every built-in name before any caller looks one up and
// no two threads race to a class's first use.
[[maybe_unused]] const bool g_builtinsLoaded = [] {
    Builtins();
    for (auto getter : {&GetTwPropertyNameClass, &GetTwPropertyInfxClass, &GetTwPropertyQueryClass,
                        &GetTwPropertySetQueryClass, &GetTwPropertyValueClass, &GetTwPropertySetUpdateClass,
                        &GetTwContainerObjectClass, &GetTwSortInfxClass, &GetTwCursorDescriptorClass})
        getter();
    return true;
}();

}  // namespace

TwNamedObject* GetVoidType() { return &Builtins().voidType; }
TwNamedObject* GetBoolType() { return &Builtins().boolType; }
TwNamedObject* GetInt16Type() { return &Builtins().int16Type; }
TwNamedObject* GetUInt16Type() { return &Builtins().uint16Type; }
TwNamedObject* GetUInt32Type() { return &Builtins().uint32Type; }
TwNamedObject* GetInt32Type() { return &Builtins().int32Type; }
TwNamedObject* GetDoubleType() { return &Builtins().doubleType; }
TwNamedObject* GetTimeType() { return &Builtins().timeType; }
TwNamedObject* GetDateType() { return &Builtins().dateType; }
TwNamedObject* GetStringType() { return &Builtins().stringType; }
TwNamedObject* GetDurationType() { return &Builtins().durationType; }
TwNamedObject* GetAnyType() { return &Builtins().anyType; }
TwNamedObject* GetUStringType() { return &Builtins().ustringType; }
TwNamedObject* GetSplitUStringType() { return &Builtins().splitUStringType; }
TwNamedObject* GetDateTimeType() { return &Builtins().dateTimeType; }

TwObjectClass* GetBuiltinPropertyNameClass() { return &Builtins().propertyNameClass; }
TwObjectClass* GetBuiltinPropertyInfxClass() { return &Builtins().propertyInfxClass; }
TwObjectClass* GetBuiltinPropertyQueryClass() { return &Builtins().propertyQueryClass; }
TwObjectClass* GetBuiltinPropertySetQueryClass() { return &Builtins().propertySetQueryClass; }
TwObjectClass* GetBuiltinPropertyValueClass() { return &Builtins().propertyValueClass; }
TwObjectClass* GetBuiltinPropertySetUpdateClass() { return &Builtins().propertySetUpdateClass; }
TwObjectClass* GetBuiltinContainerObjectClass() { return &Builtins().containerObjectClass; }
TwObjectClass* GetBuiltinSortInfxClass() { return &Builtins().sortInfxClass; }
TwObjectClass* GetBuiltinCursorDescriptorClass() { return &Builtins().cursorDescriptorClass; }
